// SPDX-License-Identifier: GPL-2.0
// Power-off racing an unbind. Built twice: with the sys-off handlers of
// current kernels, and with the pm_power_off_prepare and pm_power_off hooks
// of kernels before 5.19, which nothing stops from running while the
// device goes away.
#include "test_svc_helpers.hpp"

#include <algorithm>
#include <pthread.h>

using fptest::FpFixture;
using fptest::rule;
using fptest::sent_cmds;
using ksim::PanelModel;

namespace {

using Cmds = std::vector<uint8_t>;

void *run_power_off(void *) { ksim_kernel_power_off(); }

class PowerUnbind : public FpFixture {
protected:
  void TearDown() override {
    FpFixture::TearDown();
    EXPECT_EQ(ksim_sys_off_handlers(), 0) << "power-off handler left behind";
    EXPECT_EQ(pm_power_off, nullptr);
    EXPECT_EQ(pm_power_off_prepare, nullptr);
    ksim_power_reset();
  }
};

// The prepare stage talks to the microcontroller with the device record;
// an unbind that comes meanwhile waits until the stage is done with it
// (AddressSanitizer watches the record). The stage's frames all go out.
TEST_F(PowerUnbind, UnbindDuringThePrepareStage) {
  // every answer comes late, so the unbind finds a transfer waiting
  panel->add_rule(rule(0, PanelModel::Action::Delay, -1, 30));
  clear_records();
  int halts = ksim_halt_count();
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, nullptr, run_power_off, nullptr), 0);
  ASSERT_TRUE(fptest::wait_for([&] { return !panel->frames().empty(); }));
  remove();
  EXPECT_EQ(main_fp, nullptr);
  ASSERT_TRUE(
      fptest::wait_for([&] { return ksim_halt_count() > halts; }, 20000));
  pthread_join(t, nullptr);
  ksim_power_reset();
  Cmds cmds = sent_cmds(*panel);
  // a late answer on a busy machine may cost a retry
  cmds.erase(std::unique(cmds.begin(), cmds.end()), cmds.end());
  Cmds prepare = {0x31, 0x32, 0x33, 0x51, 0x8f, 0x8e};
  ASSERT_GE(cmds.size(), prepare.size());
  EXPECT_EQ(Cmds(cmds.begin(), cmds.begin() + prepare.size()), prepare);
  EXPECT_EQ(log_count("fp_power_off"), 1);
}

// Once the device is gone the power-off has nothing to send and does not
// look for the record.
TEST_F(PowerUnbind, PowerOffAfterUnbindSendsNothing) {
  remove();
  clear_records();
  int halts = ksim_halt_count();
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, nullptr, run_power_off, nullptr), 0);
  ASSERT_TRUE(
      fptest::wait_for([&] { return ksim_halt_count() > halts; }, 20000));
  pthread_join(t, nullptr);
  ksim_power_reset();
  EXPECT_TRUE(panel->frames().empty());
}

} // namespace
