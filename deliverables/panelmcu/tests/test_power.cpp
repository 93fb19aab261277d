// SPDX-License-Identifier: GPL-2.0
// Power-off hook, LCD backlight, "phy_powered" and the model number.
#include "test_svc_helpers.hpp"

#include <atomic>
#include <pthread.h>

using fptest::FpFixture;
using fptest::hex;
using fptest::rule;
using fptest::sent_cmds;
using ksim::PanelModel;

namespace {

using Cmds = std::vector<uint8_t>;

void *run_power_off(void *) { ksim_kernel_power_off(); }

class Power : public FpFixture {
protected:
  void TearDown() override {
    FpFixture::TearDown();
    EXPECT_EQ(ksim_sys_off_handlers(), 0) << "power-off handler left behind";
    EXPECT_EQ(pm_power_off, nullptr);
    EXPECT_EQ(pm_power_off_prepare, nullptr);
    ksim_power_reset();
  }

  // Switches the box off as the kernel does, on a thread of its own: it
  // never returns, the simulated halt at its end ends the thread.
  void power_off() {
    int halts = ksim_halt_count();
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, nullptr, run_power_off, nullptr), 0);
    ASSERT_TRUE(
        fptest::wait_for([&] { return ksim_halt_count() > halts; }, 20000));
    pthread_join(t, nullptr);
    // interrupts flow again, so that remove finds a working link
    ksim_power_reset();
  }

  Cmds power_off_cmds() {
    clear_records();
    power_off();
    return sent_cmds(*panel);
  }
};

template <int Model> class PowerModel : public Power {
protected:
  void SetUp() override {
    model_id = Model;
    Power::SetUp();
  }
};
using Model24 = PowerModel<24>;
using Model25 = PowerModel<25>;
using Model26 = PowerModel<26>;
using NoIdentity = PowerModel<-1>;

const Cmds kClockWrite = {0x31, 0x32, 0x33};

Cmds seq(Cmds tail) {
  Cmds c = kClockWrite;
  c.insert(c.end(), tail.begin(), tail.end());
  return c;
}

TEST_F(Model25, PowerOffSavesTheClockThenSwitchesBacklightAndPhyOff) {
  ksim_set_wallclock(1700000100);
  EXPECT_EQ(power_off_cmds(), seq({0x51, 0x8f, 0x8e, 0x52}));
  EXPECT_EQ(hex(sent(0x8f).at(0)), "00");
  EXPECT_EQ(hex(sent(0x8e).at(0)), "00");
  EXPECT_GE(panel->state().rtc, 1700000100u);
  EXPECT_TRUE(panel->state().powered_off);
  EXPECT_EQ(log_count("fp_power_off"), 1);
}

TEST_F(Model26, HasPhyAndBacklightOffButNoBacklightLevel) {
  EXPECT_TRUE(ksim_proc_exists("fp/phy_powered"));
  clear_records();
  fp_set_lcd_backlight(0x40);
  EXPECT_TRUE(panel->frames().empty());
  EXPECT_EQ(power_off_cmds(), seq({0x51, 0x8f, 0x8e, 0x52}));
}

TEST_F(Model24, PowerOffIsClockClearAndOff) {
  EXPECT_FALSE(ksim_proc_exists("fp/phy_powered"));
  EXPECT_EQ(power_off_cmds(), seq({0x51, 0x52}));
}

TEST_F(NoIdentity, NoStoreMeansModelZero) {
  EXPECT_EQ(getMID(), 0);
  EXPECT_FALSE(ksim_proc_exists("fp/phy_powered"));
  fp_set_lcd_backlight(1);
  EXPECT_EQ(power_off_cmds(), seq({0x51, 0x52}));
}

TEST_F(Model25, BacklightLevelIsSent) {
  EXPECT_EQ(getMID(), 25);
  clear_records();
  fp_set_lcd_backlight(0x40);
  fp_set_lcd_backlight(0xff);
  EXPECT_EQ(sent_cmds(*panel), (Cmds{0x8f, 0x8f}));
  EXPECT_EQ(hex(sent(0x8f).at(1)), "ff");
  EXPECT_EQ(panel->state().backlight, 0xff);
}

TEST_F(Model24, ModelNumberIsReadOnEveryUse) {
  basemod_sim_set_model_id(0);
  EXPECT_EQ(getMID(), 0) << "a store without the model tag";
  basemod_sim_set_model_id(25);
  EXPECT_EQ(getMID(), 25);
  clear_records();
  fp_set_lcd_backlight(3);
  EXPECT_EQ(sent_cmds(*panel), (Cmds{0x8f}));
  EXPECT_EQ(power_off_cmds(), seq({0x51, 0x8f, 0x8e, 0x52}));
}

TEST_F(Model25, PhyPoweredTakesOnlyZeroAndOne) {
  EXPECT_EQ(proc_read("fp/phy_powered"), "0");
  clear_records();
  ASSERT_GT(proc_write("fp/phy_powered", "2"), 0);
  EXPECT_EQ(proc_read("fp/phy_powered"), "0");
  ASSERT_GT(proc_write("fp/phy_powered", "-1"), 0);
  EXPECT_EQ(proc_read("fp/phy_powered"), "0");
  ASSERT_GT(proc_write("fp/phy_powered", "1"), 0);
  EXPECT_EQ(proc_read("fp/phy_powered"), "1");
  // nothing goes to the microcontroller before power-off
  EXPECT_TRUE(panel->frames().empty());
  // the messages end without a newline, so each continues the line before
  auto l = log();
  ASSERT_FALSE(l.empty());
  EXPECT_EQ(l.back(), "fp_power: phy_powered - INVALID VALUE: 2"
                      "fp_power: phy_powered - INVALID VALUE: -1"
                      "fp_power: phy_powered: 1");

  clear_records();
  power_off();
  EXPECT_EQ(hex(sent(0x8e).at(0)), "01");
  EXPECT_EQ(panel->state().phy_powered, 1);
  proc_write("fp/phy_powered", "0"); // module-wide: leave it as loaded
}

TEST_F(Model25, RemoveTakesThePhyEntryAndLeavesBacklightCallsHarmless) {
  remove();
  EXPECT_FALSE(ksim_proc_exists("fp/phy_powered"));
  clear_records();
  fp_set_lcd_backlight(7); // the device record is gone
  EXPECT_TRUE(panel->frames().empty());
}

class PowerFailing : public Model25 {
protected:
  void SetUp() override {
    hz = 1000;
    Model25::SetUp();
  }
};

TEST_F(PowerFailing, AFailedTransferDoesNotStopTheSequence) {
  panel->add_rule(rule(0x32, PanelModel::Action::Drop));
  panel->add_rule(rule(0x51, PanelModel::Action::Drop));
  auto cmds = power_off_cmds();
  // four tries of each failing command, then the rest of the sequence
  EXPECT_EQ(cmds, (Cmds{0x31, 0x32, 0x32, 0x32, 0x32, 0x51, 0x51, 0x51,
                        0x51, 0x8f, 0x8e, 0x52}));
  EXPECT_EQ(log_count("set time failed"), 1);
}

// A firmware power-off handler (ACPI, PSCI) registered before the driver.
class PowerFirmware : public Model25 {
protected:
  static inline std::atomic<int> calls{0};
  static inline std::atomic<size_t> frames_seen{0};
  static inline std::atomic<uint64_t> called_ns{0};
  static inline PanelModel *seen = nullptr;

  static int firmware_off(sys_off_data *) {
    frames_seen = seen->frames().size();
    called_ns = ksim_now_ns();
    calls++;
    ksim_halt(); // the firmware cuts the power
  }

  void SetUp() override {
    probe_on_setup = false;
    Model25::SetUp();
    calls = 0;
    seen = panel.get();
    firmware_ = register_sys_off_handler(SYS_OFF_MODE_POWER_OFF,
                                         SYS_OFF_PRIO_FIRMWARE, firmware_off,
                                         nullptr);
    ASSERT_EQ(probe(), 0);
  }

  void TearDown() override {
    unregister_sys_off_handler(firmware_);
    Model25::TearDown();
  }

  sys_off_handler *firmware_ = nullptr;
};

// The driver goes before the firmware: otherwise the microcontroller
// never hears of the power-off (6.1 amd64 with ACPI), and the firmware
// gets its turn 100 ms after 0x52.
TEST_F(PowerFirmware, TheFirmwareRunsAfterThePowerOffCommand) {
  clear_records();
  uint64_t start = ksim_now_ns();
  power_off();
  EXPECT_EQ(calls, 1);
  auto cmds = sent_cmds(*panel);
  EXPECT_EQ(cmds, seq({0x51, 0x8f, 0x8e, 0x52}));
  EXPECT_EQ(frames_seen, cmds.size());
  EXPECT_GE(called_ns - start, 100000000u);
}

// The final stage runs with interrupts off: no lock may be waited for and
// nothing may sleep, so the reply is polled for. A silent microcontroller
// gets the link's four attempts, each the same frame, and then the next
// handler its turn.
TEST_F(PowerFirmware, FinalStageNeitherSleepsNorWaitsForTheLink) {
  clear_records();
  panel->add_rule(rule(0x52, PanelModel::Action::Drop, -1));
  power_off();
  EXPECT_EQ(sent_cmds(*panel), seq({0x51, 0x8f, 0x8e, 0x52, 0x52, 0x52, 0x52}));
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ksim_context_violations(), 0);
  EXPECT_FALSE(log_has("timeout"));
  EXPECT_EQ(log_count("fp: power-off command not acknowledged"), 1);
  // the frame itself is unchanged: 7F 52 00, its checksum, filler
  ksim::Bytes frame = ksim::build_frame(0x52, {}, true);
  ksim::Bytes w = panel->wire();
  ASSERT_GE(w.size(), 4 * frame.size());
  for (int i = 1; i <= 4; i++)
    EXPECT_EQ(hex(ksim::Bytes(w.end() - i * frame.size(),
                              w.end() - (i - 1) * frame.size())),
              "7f 52 00 52 a4 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a");
}

// An answer ends the retries: two lost answers make three sends.
TEST_F(PowerFirmware, FinalPowerOffCommandIsRepeatedUntilAnswered) {
  clear_records();
  panel->add_rule(rule(0x52, PanelModel::Action::Drop, 2));
  power_off();
  EXPECT_EQ(sent_cmds(*panel), seq({0x51, 0x8f, 0x8e, 0x52, 0x52, 0x52}));
  EXPECT_TRUE(panel->state().powered_off);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(ksim_context_violations(), 0);
  EXPECT_EQ(log_count("fp: power-off command not acknowledged"), 0);
}

// Frames of the panel that wait in the receive FIFO (a key, a wrong
// answer, a corrupted one) are no answer to 0x52.
TEST_F(PowerFirmware, OnlyAGoodAnswerOf0x52EndsTheRetries) {
  clear_records();
  PanelModel::Rule r = rule(0x52, PanelModel::Action::Before, 1);
  r.inject = ksim::build_frame(0x26, {1});
  ksim::Bytes bad = ksim::build_frame(0x52, {0});
  bad.back() ^= 1;
  r.inject.insert(r.inject.end(), bad.begin(), bad.end());
  ksim::Bytes other = ksim::build_frame(0x51, {0});
  r.inject.insert(r.inject.end(), other.begin(), other.end());
  panel->add_rule(rule(0x52, PanelModel::Action::Drop, 1));
  panel->add_rule(r);
  power_off();
  // first answer dropped; the second comes after a key, a corrupted 0x52
  // and a 0x51
  EXPECT_EQ(sent_cmds(*panel), seq({0x51, 0x8f, 0x8e, 0x52, 0x52}));
  EXPECT_EQ(log_count("fp: power-off command not acknowledged"), 0);
}

// After the prepare stage no frame starts, so none can be cut by 0x52.
TEST_F(PowerFirmware, FramesAfterThePrepareStageAreRefused) {
  power_off();
  EXPECT_EQ(fp_transmit_tlv(0x87, (const u8 *)"\1\2\3", 3), -ESHUTDOWN);
  EXPECT_EQ(uart_transfer_cmd(0x05, nullptr, 0, nullptr, -1), -ESHUTDOWN);
}

} // namespace
