// SPDX-License-Identifier: GPL-2.0
// Clock and wake-up entries, the power-on reason, the Linux wall clock.
#include "test_svc_helpers.hpp"

using fptest::FpFixture;
using fptest::hex;
using fptest::le32;
using fptest::rule;
using fptest::sent_cmds;
using ksim::PanelModel;

namespace {

using Action = PanelModel::Action;

// Reads the simulated kernel's real-time clock in seconds. The probe tests compare it with the
// microcontroller's clock and allow 30 seconds of slack for a slow run.
int64_t wallclock() { return ktime_get_real_seconds(); }

// The base fixture probes during SetUp unless a subclass clears probe_on_setup first, so these
// tests start with the proc entries already present.
class Rtc : public FpFixture {
protected:
  // Copies the panel model's state, lets the caller edit the copy and writes it back whole, so one
  // call can change several fields together.
  void set(const std::function<void(PanelModel::State &)> &change) {
    auto s = panel->state();
    change(s);
    panel->set_state(s);
  }
};

// Transfers that fail give up after four tries of 25 ms each.
class RtcFailing : public Rtc {
protected:
  void SetUp() override {
    // Set before the base SetUp, which probes the device, so this tick rate is in place before the
    // first transfer.
    hz = 1000;
    Rtc::SetUp();
  }
};

TEST_F(Rtc, ReadsAskForTheValidityFlagFirst) {
  set([](auto &s) {
    s.rtc = 1700000000;
    s.rtc_valid = 1;
    s.wakeup = 4000000000u; // beyond 2^31: shown unsigned
    s.wakeup_valid = 1;
  });
  clear_records();
  // The flag is valid, so the read asks for the flag (0x31) and then for the time (0x30).
  EXPECT_EQ(proc_read("fp/rtc"), "1700000000\n");
  EXPECT_EQ(sent_cmds(*panel), (std::vector<uint8_t>{0x31, 0x30}));
  clear_records();
  // The wake-up entry follows the same order with its own commands: flag 0x39, then time 0x38.
  EXPECT_EQ(proc_read("fp/wakeup_time"), "4000000000\n");
  EXPECT_EQ(sent_cmds(*panel), (std::vector<uint8_t>{0x39, 0x38}));
}

TEST_F(Rtc, TimesFlaggedInvalidReadAsZeroWithoutAskingForThem) {
  set([](auto &s) {
    s.rtc_valid = 0;
    s.wakeup = 1800000000;
    s.wakeup_valid = 0;
  });
  clear_records();
  // With both flags at 0, only the flag queries 0x31 and 0x39 go out, and each entry shows 0.
  EXPECT_EQ(proc_read("fp/rtc"), "0\n");
  EXPECT_EQ(proc_read("fp/wakeup_time"), "0\n");
  EXPECT_EQ(sent_cmds(*panel), (std::vector<uint8_t>{0x31, 0x39}));
}

TEST_F(Rtc, WritingTheClockSendsTimeThenValidFlag) {
  set([](auto &s) { s.rtc_valid = 0; });
  clear_records();
  ASSERT_GT(proc_write("fp/rtc", "1700000000"), 0);
  auto f = panel->frames();
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(f[0].cmd, 0x32);
  // 1700000000 is 0x6553F100, sent least significant byte first as 00 f1 53 65. The valid flag 01
  // follows in a separate frame.
  EXPECT_EQ(hex(f[0].payload), "00 f1 53 65");
  EXPECT_EQ(f[1].cmd, 0x33);
  EXPECT_EQ(hex(f[1].payload), "01");
  EXPECT_EQ(panel->state().rtc, 1700000000u);
  EXPECT_EQ(proc_read("fp/rtc"), "1700000000\n");
  // None of the three failure messages appears in the log after a write that succeeds.
  EXPECT_TRUE(log_only({"time xfer failed", "set valid failed",
                        "set time failed"})
                  .empty());
}

TEST_F(Rtc, WritingTheWakeupTimeUsesItsOwnCommands) {
  clear_records();
  // 4294967295 is the largest 32-bit value. It must reach the panel as ff ff ff ff and read back
  // unchanged.
  ASSERT_GT(proc_write("fp/wakeup_time", "4294967295"), 0);
  EXPECT_EQ(sent_cmds(*panel), (std::vector<uint8_t>{0x3a, 0x3b}));
  EXPECT_EQ(hex(sent(0x3a).at(0)), "ff ff ff ff");
  EXPECT_EQ(hex(sent(0x3b).at(0)), "01");
  EXPECT_EQ(proc_read("fp/wakeup_time"), "4294967295\n");
  // the clock itself was not touched
  EXPECT_EQ(panel->state().rtc, 1700000000u);
}

TEST_F(Rtc, PowerOnReasonEightIsATimerWakeup) {
  // Only a reason of exactly 8 reads as 1. 0x88 has the same bit set as 8 yet reads 0, so the
  // whole byte is compared.
  for (uint8_t reason : {8, 0, 7, 9, 0x88}) {
    set([reason](auto &s) { s.poweron_reason = reason; });
    EXPECT_EQ(proc_read("fp/was_timer_wakeup"), reason == 8 ? "1\n" : "0\n")
        << int(reason);
  }
}

TEST_F(Rtc, WritingZeroToWasTimerWakeupClearsThePowerOnFlags) {
  set([](auto &s) { s.poweron_reason = 8; });
  clear_records();
  // A nonzero write sends nothing and leaves the flag as it was. Only "0" sends 0x51, and it sends
  // it with an empty payload.
  ASSERT_GT(proc_write("fp/was_timer_wakeup", "5"), 0);
  EXPECT_TRUE(panel->frames().empty());
  EXPECT_EQ(proc_read("fp/was_timer_wakeup"), "1\n");
  clear_records();
  ASSERT_GT(proc_write("fp/was_timer_wakeup", "0"), 0);
  EXPECT_EQ(sent_cmds(*panel), (std::vector<uint8_t>{0x51}));
  EXPECT_TRUE(sent(0x51).at(0).empty());
  EXPECT_EQ(proc_read("fp/was_timer_wakeup"), "0\n");
}

TEST_F(Rtc, ProbeSetsTheWallClockFromTheMicrocontroller) {
  // The fixture's probe copied the microcontroller's clock, 1700000000, into the wall clock.
  EXPECT_GE(wallclock(), 1700000000);
  EXPECT_LE(wallclock(), 1700000000 + 30);
}

TEST_F(Rtc, LinuxTimeGoesIntoAValidClock) {
  ksim_set_wallclock(1650000000);
  clear_records();
  // The clock is flagged valid, so the flag is read (0x31) and then the time (0x32) and the flag
  // (0x33) are written.
  fp_set_rtc_to_linux_time(main_fp);
  EXPECT_EQ(sent_cmds(*panel), (std::vector<uint8_t>{0x31, 0x32, 0x33}));
  uint32_t t = panel->state().rtc;
  EXPECT_GE(t, 1650000000u);
  EXPECT_LE(t, 1650000000u + 30);
}

TEST_F(Rtc, LinuxTimeLeavesAnInvalidClockAlone) {
  set([](auto &s) { s.rtc_valid = 0; });
  clear_records();
  fp_set_rtc_to_linux_time(main_fp);
  // The clock is flagged invalid, so only the flag is read and nothing is written.
  EXPECT_EQ(sent_cmds(*panel), (std::vector<uint8_t>{0x31}));
}

TEST_F(Rtc, RemoveTakesTheEntriesAway) {
  remove();
  for (auto name : {"fp/rtc", "fp/wakeup_time", "fp/was_timer_wakeup"})
    EXPECT_FALSE(ksim_proc_exists(name)) << name;
}

TEST_F(RtcFailing, FailedReadsShowZero) {
  // Dropping every reply to 0x30 makes the time read fail after its tries. The entry shows 0
  // rather than an error.
  panel->add_rule(rule(0x30, Action::Drop));
  EXPECT_EQ(proc_read("fp/rtc"), "0\n");
  panel->clear_rules();
  // When the flag read fails instead, the entry also shows 0, and the time command is never sent.
  panel->add_rule(rule(0x31, Action::Drop));
  clear_records();
  EXPECT_EQ(proc_read("fp/rtc"), "0\n");
  EXPECT_TRUE(sent(0x30).empty()) << "time read after a failed flag read";
  panel->clear_rules();
  // Dropping 0x50 makes the power-on reason unreadable, so even reason 8 shows 0.
  panel->add_rule(rule(0x50, Action::Drop));
  set([](auto &s) { s.poweron_reason = 8; });
  EXPECT_EQ(proc_read("fp/was_timer_wakeup"), "0\n");
}

TEST_F(RtcFailing, FailedTimeWriteStopsBeforeTheFlag) {
  panel->add_rule(rule(0x32, Action::Drop));
  clear_records();
  ASSERT_GT(proc_write("fp/rtc", "1700000000"), 0);
  // The transfer failure is logged first and then the summary. "set valid failed" is absent
  // because 0x33 is never reached.
  EXPECT_EQ(log_only({"time xfer failed", "set valid failed",
                      "set time failed"}),
            (std::vector<std::string>{"time xfer failed", "set time failed"}));
  EXPECT_EQ(log_level("time xfer failed"), KSIM_LOGLEVEL_DEFAULT);
  EXPECT_TRUE(sent(0x33).empty());
}

TEST_F(RtcFailing, FailedFlagWriteIsReported) {
  panel->add_rule(rule(0x3b, Action::Drop));
  clear_records();
  // The time command 0x3a goes through once. Only the flag write 0x3b fails, and it is logged
  // before the summary.
  ASSERT_GT(proc_write("fp/wakeup_time", "1800000000"), 0);
  EXPECT_EQ(log_only({"time xfer failed", "set valid failed",
                      "set time failed"}),
            (std::vector<std::string>{"set valid failed", "set time failed"}));
  EXPECT_EQ(sent(0x3a).size(), 1u);
}

TEST_F(RtcFailing, LinuxTimeIsWrittenWhenTheFlagCannotBeRead) {
  // Unlike a clock read as invalid, a flag that cannot be read does not stop the write: 0x32 still
  // goes out.
  panel->add_rule(rule(0x31, Action::Drop));
  ksim_set_wallclock(1650000000);
  clear_records();
  fp_set_rtc_to_linux_time(main_fp);
  EXPECT_EQ(sent(0x32).size(), 1u);
  EXPECT_GE(panel->state().rtc, 1650000000u);
}

// Probe runs after the test has set up the microcontroller and the clock.
class RtcProbe : public Rtc {
protected:
  // With probe deferred, each test shapes the panel's state and rules first. The wall clock starts
  // from the known value 1234567890.
  void SetUp() override {
    hz = 1000;
    probe_on_setup = false;
    Rtc::SetUp();
    ksim_set_wallclock(1234567890);
  }
};

TEST_F(RtcProbe, AnInvalidClockLeavesTheWallClockAlone) {
  set([](auto &s) {
    s.rtc = 1600000000;
    s.rtc_valid = 0;
  });
  // With the flag invalid, probe never asks for the time, and the wall clock stays near
  // 1234567890.
  ASSERT_EQ(probe(), 0);
  EXPECT_TRUE(sent(0x30).empty());
  EXPECT_GE(wallclock(), 1234567890);
  EXPECT_LE(wallclock(), 1234567890 + 30);
}

TEST_F(RtcProbe, AFailedFlagReadStillSetsTheWallClock) {
  set([](auto &s) {
    s.rtc = 1600000000;
    s.rtc_valid = 0; // never seen: the flag's answers are lost
  });
  panel->add_rule(rule(0x31, Action::Drop));
  // The lost flag reply counts as a go-ahead. Probe reads the time once and sets the wall clock to
  // 1600000000, even though the model holds rtc_valid 0.
  ASSERT_EQ(probe(), 0);
  EXPECT_EQ(sent(0x30).size(), 1u);
  EXPECT_GE(wallclock(), 1600000000);
  EXPECT_LE(wallclock(), 1600000000 + 30);
}

TEST_F(RtcProbe, AFailedClockReadIsReportedAndProbeGoesOn) {
  panel->add_rule(rule(0x30, Action::Drop));
  // With 0x30 dropped, probe logs the error once, leaves the wall clock alone and still creates
  // the later entries.
  ASSERT_EQ(probe(), 0);
  EXPECT_EQ(log_count("error in get rtc time"), 1);
  EXPECT_LE(wallclock(), 1234567890 + 30);
  EXPECT_TRUE(ksim_proc_exists("fp/fp_version")) << "later set-ups ran";
}

} // namespace
