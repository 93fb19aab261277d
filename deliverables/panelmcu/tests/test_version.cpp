// SPDX-License-Identifier: GPL-2.0
// "fp_version": the microcontroller's firmware version.
#include "test_svc_helpers.hpp"

using fptest::FpFixture;
using fptest::rule;
using ksim::PanelModel;

namespace {

class Version : public FpFixture {
protected:
  void SetUp() override {
    hz = 1000; // failing transfers give up after 4 x 25 ms
    FpFixture::SetUp();
  }
};

TEST_F(Version, ShowsMajorDotMinorAndAsksEachTime) {
  EXPECT_EQ(proc_read("fp/fp_version"), "1.9\n");
  auto s = panel->state();
  s.version_major = 2;
  s.version_minor = 10;
  panel->set_state(s);
  clear_records();
  EXPECT_EQ(proc_read("fp/fp_version"), "2.10\n");
  EXPECT_EQ(sent(0x05).size(), 1u);
}

TEST_F(Version, ShowsZeroWhenTheMicrocontrollerDoesNotAnswer) {
  panel->add_rule(rule(0x05, PanelModel::Action::Drop));
  EXPECT_EQ(proc_read("fp/fp_version"), "0.0\n");
  EXPECT_EQ(sent(0x05).size(), 4u + 1u); // probe's request and four tries
}

TEST_F(Version, ShowsZeroForAReplyOfTheWrongLength) {
  // one data byte instead of two: nothing of it is taken
  panel->add_rule(rule(0x05, PanelModel::Action::Missize, -1, -1));
  EXPECT_EQ(proc_read("fp/fp_version"), "0.0\n");
}

TEST_F(Version, RemoveTakesTheEntryAway) {
  remove();
  EXPECT_FALSE(ksim_proc_exists("fp/fp_version"));
}

} // namespace
