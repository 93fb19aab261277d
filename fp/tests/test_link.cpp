// SPDX-License-Identifier: GPL-2.0
#include "fp_fixture.hpp"

using fptest::FpFixture;

// Setup's probe must send 0x05 (FP_CMD_VERSION) and log fp_probe once.
TEST_F(FpFixture, ProbeAsksForTheVersion) {
  auto v = sent(0x05);
  ASSERT_GE(v.size(), 1u);
  EXPECT_EQ(log_count("fp_probe"), 1);
}
