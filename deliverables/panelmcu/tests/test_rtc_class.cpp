// SPDX-License-Identifier: GPL-2.0
// The clock as an RTC class device (what hwclock and rtcwake use), with
// the wake-up time as its alarm.
#include "test_svc_helpers.hpp"

extern "C" {
#include <ksim/rtc.h>
}

using fptest::FpFixture;
using fptest::hex;
using fptest::le32;
using fptest::rule;
using fptest::sent_cmds;
using ksim::PanelModel;

namespace {

using Cmds = std::vector<uint8_t>;

// Takes the calendar year and a month from 1 and converts them to the struct's years since 1900
// and months from 0. All other fields stay zero.
rtc_time tm_of(int y, int mon, int d, int h, int min, int s) {
  rtc_time tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mon - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = min;
  tm.tm_sec = s;
  return tm;
}

// Formats the fields in calendar form with the weekday. One string comparison then checks the
// date, the time and the weekday that the conversion filled in.
std::string str(const rtc_time &tm) {
  char buf[64];
  snprintf(buf, sizeof(buf), "%04d-%02d-%02d %02d:%02d:%02d wday %d",
           tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
           tm.tm_min, tm.tm_sec, tm.tm_wday);
  return buf;
}

// The base fixture probes in SetUp, so rtc0 exists. set edits the panel model's state, as in the
// proc clock tests.
class RtcClass : public FpFixture {
protected:
  void set(const std::function<void(PanelModel::State &)> &change) {
    auto s = panel->state();
    change(s);
    panel->set_state(s);
  }
};

TEST_F(RtcClass, ProbeRegistersAWakeupCapableClock) {
  EXPECT_EQ(ksim_rtc_count(), 1);
  char name[32];
  ASSERT_EQ(ksim_rtc_driver_name("rtc0", name, sizeof(name)), 0);
  EXPECT_STREQ(name, "panelmcu");
  EXPECT_TRUE(ksim_rtc_may_wakeup("rtc0")) << "rtcwake refuses the clock";
}

TEST_F(RtcClass, ReadTimeIsTheMicrocontrollersClock) {
  rtc_time tm{};
  ASSERT_EQ(ksim_rtc_read_time("rtc0", &tm), 0);
  // 1700000000 is 2023-11-14 22:13:20 UTC, a Tuesday (wday 2).
  EXPECT_EQ(str(tm), "2023-11-14 22:13:20 wday 2");
  set([](auto &s) { s.rtc_valid = 0; });
  clear_records();
  // A clock flagged invalid fails with -EINVAL after only the flag query 0x31.
  EXPECT_EQ(ksim_rtc_read_time("rtc0", &tm), -EINVAL);
  EXPECT_EQ(sent_cmds(*panel), (Cmds{0x31}));
}

TEST_F(RtcClass, SetTimeWritesTimeAndFlagLikeTheProcEntry) {
  set([](auto &s) { s.rtc_valid = 0; });
  clear_records();
  rtc_time tm = tm_of(2024, 2, 29, 12, 0, 0);
  ASSERT_EQ(ksim_rtc_set_time("rtc0", &tm), 0);
  EXPECT_EQ(sent_cmds(*panel), (Cmds{0x32, 0x33}));
  // 2024-02-29 12:00:00 UTC is 1709208000 seconds, sent least significant byte first. The leap day
  // also exercises the calendar conversion.
  EXPECT_EQ(sent(0x32).at(0), le32(1709208000));
  EXPECT_EQ(proc_read("fp/rtc"), "1709208000\n");
}

TEST_F(RtcClass, TimesOutsideThe32BitSecondsAreRefused) {
  clear_records();
  // 2106-02-07 06:28:15 is 0xffffffff seconds, the last one that 32 bits hold. One second later is
  // refused with -ERANGE before any frame goes out.
  rtc_time last = tm_of(2106, 2, 7, 6, 28, 15);
  ASSERT_EQ(ksim_rtc_set_time("rtc0", &last), 0);
  EXPECT_EQ(sent(0x32).at(0), le32(0xffffffffu));
  clear_records();
  rtc_time beyond = tm_of(2106, 2, 7, 6, 28, 16);
  EXPECT_EQ(ksim_rtc_set_time("rtc0", &beyond), -ERANGE);
  EXPECT_TRUE(panel->frames().empty());
}

TEST_F(RtcClass, AlarmIsTheWakeupTime) {
  rtc_wkalrm a{};
  a.enabled = 1;
  // 2023-11-15 06:00:00 is 1700028000. Reading the alarm back gives it as a Wednesday (wday 3),
  // enabled.
  a.time = tm_of(2023, 11, 15, 6, 0, 0);
  clear_records();
  ASSERT_EQ(ksim_rtc_set_alarm("rtc0", &a), 0);
  EXPECT_EQ(sent_cmds(*panel), (Cmds{0x3a, 0x3b}));
  EXPECT_EQ(hex(sent(0x3b).at(0)), "01");
  EXPECT_EQ(proc_read("fp/wakeup_time"), "1700028000\n");

  rtc_wkalrm r{};
  ASSERT_EQ(ksim_rtc_read_alarm("rtc0", &r), 0);
  EXPECT_EQ(r.enabled, 1);
  EXPECT_EQ(str(r.time), "2023-11-15 06:00:00 wday 3");
}

TEST_F(RtcClass, DisablingTheAlarmClearsTheWakeupFlag) {
  set([](auto &s) {
    s.wakeup = 1700028000;
    s.wakeup_valid = 1;
  });
  rtc_wkalrm a{};
  // A disabled alarm sends only flag 00 on 0x3b and leaves the stored time unwritten. The proc
  // entry then shows 0.
  a.enabled = 0;
  a.time = tm_of(2023, 11, 15, 6, 0, 0);
  clear_records();
  ASSERT_EQ(ksim_rtc_set_alarm("rtc0", &a), 0);
  EXPECT_EQ(sent_cmds(*panel), (Cmds{0x3b}));
  EXPECT_EQ(hex(sent(0x3b).at(0)), "00");
  EXPECT_EQ(proc_read("fp/wakeup_time"), "0\n");
  rtc_wkalrm r{};
  ASSERT_EQ(ksim_rtc_read_alarm("rtc0", &r), 0);
  EXPECT_EQ(r.enabled, 0);
}

TEST_F(RtcClass, UpdateInterruptIsNotEmulatedWithTheWakeupTime) {
  set([](auto &s) {
    s.wakeup = 1700028000;
    s.wakeup_valid = 1;
  });
  clear_records();
  // Enabling the update interrupt fails with -EINVAL and sends no frame, so the wake-up time stays
  // 1700028000.
  EXPECT_EQ(ksim_rtc_update_irq_enable("rtc0", true), -EINVAL);
  EXPECT_TRUE(panel->frames().empty()) << "hwclock moved the wake-up time";
  EXPECT_EQ(panel->state().wakeup, 1700028000u);
}

TEST_F(RtcClass, RemoveUnregistersAndProbeRegistersAgain) {
  remove();
  EXPECT_EQ(ksim_rtc_count(), 0);
  rtc_time tm{};
  // After remove, rtc0 is gone and reads fail with -ENODEV. A fresh probe registers exactly one
  // device again.
  EXPECT_EQ(ksim_rtc_read_time("rtc0", &tm), -ENODEV);
  ASSERT_EQ(probe(), 0);
  EXPECT_EQ(ksim_rtc_count(), 1);
  EXPECT_EQ(ksim_rtc_read_time("rtc0", &tm), 0);
}

class RtcClassFailing : public RtcClass {
protected:
  void SetUp() override {
    hz = 1000;
    RtcClass::SetUp();
  }
};

TEST_F(RtcClassFailing, LostRepliesAreIoErrors) {
  // Each dropped reply becomes -EIO: the time read (0x30), the time write (0x32, logged once) and
  // the alarm read (0x39).
  panel->add_rule(rule(0x30, PanelModel::Action::Drop));
  rtc_time tm{};
  EXPECT_EQ(ksim_rtc_read_time("rtc0", &tm), -EIO);
  panel->clear_rules();
  panel->add_rule(rule(0x32, PanelModel::Action::Drop));
  tm = tm_of(2024, 1, 1, 0, 0, 0);
  EXPECT_EQ(ksim_rtc_set_time("rtc0", &tm), -EIO);
  EXPECT_EQ(log_count("time xfer failed"), 1);
  panel->clear_rules();
  panel->add_rule(rule(0x39, PanelModel::Action::Drop));
  rtc_wkalrm a{};
  EXPECT_EQ(ksim_rtc_read_alarm("rtc0", &a), -EIO);
}

// The stand-in's calendar is what the tests above rely on.
TEST(RtcCalendar, ConvertsBothWays) {
  // The values are the epoch, 2000-03-01, 2024-02-29 noon and the last 32-bit second. Each must
  // give a valid tm that converts back to the same count.
  for (int64_t t : {int64_t(0), int64_t(951868800), int64_t(1709208000),
                    int64_t(4294967295)}) {
    rtc_time tm{};
    rtc_time64_to_tm(t, &tm);
    EXPECT_EQ(rtc_valid_tm(&tm), 0) << t;
    EXPECT_EQ(rtc_tm_to_time64(&tm), t);
  }
  rtc_time tm{};
  rtc_time64_to_tm(951868800, &tm);
  EXPECT_EQ(str(tm), "2000-03-01 00:00:00 wday 3");
  // 2023 is no leap year, so February 29 is refused. 2000 is divisible by 400, so its February 29
  // is valid.
  rtc_time feb29 = tm_of(2023, 2, 29, 0, 0, 0);
  EXPECT_EQ(rtc_valid_tm(&feb29), -EINVAL);
  rtc_time leap = tm_of(2000, 2, 29, 23, 59, 59);
  EXPECT_EQ(rtc_valid_tm(&leap), 0);
}

// What user space first sees is the finished device: no update interrupt
// (the core would emulate it with the wake-up time), the 32-bit range.
TEST_F(RtcClass, DeviceIsCompleteWhenItBecomesVisible) {
  // These are the features as they stood at registration, so they show what was set before user
  // space could see the device.
  long features = ksim_rtc_features_at_register("rtc0");
  ASSERT_GE(features, 0);
  EXPECT_FALSE(features & (1L << RTC_FEATURE_UPDATE_INTERRUPT));
  EXPECT_TRUE(features & (1L << RTC_FEATURE_ALARM));
  time64_t min = -1;
  u64 max = 0;
  ASSERT_EQ(ksim_rtc_range("rtc0", &min, &max), 0);
  // The range is 0 to 0xffffffff, the same limit that produced -ERANGE above.
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 0xffffffffull);
}

// The RTC core turns its alarm off by itself (expired timer, RTC_AIE_OFF);
// a wake-up time written to "wakeup_time" is not its to clear. One armed
// through the RTC device is.
TEST_F(RtcClass, CoreAlarmOffLeavesAWakeupTimeSetThroughProc) {
  // A wake-up time written through proc was not armed through the RTC device. Turning the alarm
  // interrupt off therefore sends no 0x3b, and the flag stays 1.
  ASSERT_GT(proc_write("fp/wakeup_time", "1700028000"), 0);
  clear_records();
  EXPECT_EQ(ksim_rtc_alarm_irq_enable("rtc0", false), 0);
  EXPECT_TRUE(sent(0x3b).empty()) << "the user's wake-up flag was cleared";
  EXPECT_EQ(panel->state().wakeup_valid, 1);
  EXPECT_EQ(proc_read("fp/wakeup_time"), "1700028000\n");

  rtc_wkalrm a{};
  a.enabled = 1;
  a.time = tm_of(2030, 1, 1, 6, 0, 0);
  // Once the alarm is armed through set_alarm, the same off call clears the flag with a single
  // 0x3b carrying 00.
  ASSERT_EQ(ksim_rtc_set_alarm("rtc0", &a), 0);
  clear_records();
  EXPECT_EQ(ksim_rtc_alarm_irq_enable("rtc0", false), 0);
  ASSERT_EQ(sent(0x3b).size(), 1u);
  EXPECT_EQ(hex(sent(0x3b).at(0)), "00");
  EXPECT_EQ(panel->state().wakeup_valid, 0);
}

} // namespace
