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

// Filled in by old_hook: how often it ran and how many frames the panel had received by then, so a
// test can tell whether it ran after the driver's last command.
std::atomic<int> old_hook_calls{0};
std::atomic<size_t> frames_at_old_hook{0};
PanelModel *panel_seen_by_old_hook = nullptr;

void old_hook() {
  frames_at_old_hook = panel_seen_by_old_hook->frames().size();
  old_hook_calls++;
}

void other_hook() {}

// Thread body for pthread_create: the argument is the hook itself, cast back to a function pointer
// and called.
void *run_hook(void *arg) {
  reinterpret_cast<void (*)(void)>(arg)();
  return nullptr;
}

class Power : public FpFixture {
protected:
  // After the fixture's own teardown, checks that pm_power_off is what the test expects (nullptr
  // unless the test set another), then clears it so no hook carries into the next test.
  void TearDown() override {
    FpFixture::TearDown();
    EXPECT_EQ(pm_power_off, expected_hook_after_remove) << "hook not restored";
    pm_power_off = nullptr;
  }

  // Runs the installed hook on a thread of its own. It never returns: the
  // simulated halt at its end ends the thread.
  void power_off() {
    int halts = ksim_halt_count();
    void (*hook)(void) = pm_power_off;
    ASSERT_NE(hook, nullptr);
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, nullptr, run_hook,
                             reinterpret_cast<void *>(hook)),
              0);
    // A rise in the halt count shows the hook ran to its end; only then is the thread, already
    // ended by the halt, joined.
    ASSERT_TRUE(
        fptest::wait_for([&] { return ksim_halt_count() > halts; }, 20000));
    pthread_join(t, nullptr);
  }

  Cmds power_off_cmds() {
    // Only frames sent during power-off are returned.
    clear_records();
    power_off();
    return sent_cmds(*panel);
  }

  void (*expected_hook_after_remove)(void) = nullptr;
};

template <int Model> class PowerModel : public Power {
protected:
  void SetUp() override {
    // Set before Power::SetUp, which runs the fixture with it; with -1, getMID() reads 0, as
    // NoStoreMeansModelZero checks.
    model_id = Model;
    Power::SetUp();
  }
};
using Model24 = PowerModel<24>;
using Model25 = PowerModel<25>;
using Model26 = PowerModel<26>;
using NoIdentity = PowerModel<-1>;

const Cmds kClockWrite = {0x31, 0x32, 0x33};

// Prepends the clock write that every power-off here starts with: seq({0x51, 0x52}) is {0x31,
// 0x32, 0x33, 0x51, 0x52}.
Cmds seq(Cmds tail) {
  Cmds c = kClockWrite;
  c.insert(c.end(), tail.begin(), tail.end());
  return c;
}

TEST_F(Model25, PowerOffSavesTheClockThenSwitchesBacklightAndPhyOff) {
  // The panel's clock must be at least this wall time after power-off, so the time saved comes
  // from the kernel's clock.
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
  // Model 26 has the phy entry yet sends no backlight level, though its power-off still sends 0x8f
  // and 0x8e.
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
  // Switching the store's model after load changes behaviour at once: this Model24 fixture then
  // sends a backlight frame and model 25's power-off.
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
  // Out-of-range values are refused, but the write still reports bytes taken; the stored value
  // stays 0.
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
  // The stored 1 goes out as the 0x8e payload at power-off.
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
  // 0x33 never goes out: the clock write stops at its failed 0x32 and logs once, yet 0x51 and what
  // follows still run.
  EXPECT_EQ(log_count("set time failed"), 1);
}

// A hook installed before the driver's.
class PowerChained : public Power {
protected:
  void SetUp() override {
    // No probe in the base SetUp, so old_hook is in place before the driver's probe installs its
    // own.
    probe_on_setup = false;
    Power::SetUp();
    old_hook_calls = 0;
    panel_seen_by_old_hook = panel.get();
    pm_power_off = old_hook;
    ASSERT_EQ(probe(), 0);
  }
};

TEST_F(PowerChained, TheOldHookRunsAfterThePowerOffCommand) {
  EXPECT_NE(pm_power_off, old_hook);
  power_off();
  EXPECT_EQ(old_hook_calls, 1);
  auto cmds = sent_cmds(*panel);
  ASSERT_FALSE(cmds.empty());
  EXPECT_EQ(cmds.back(), 0x52);
  // Equal counts mean old_hook saw every frame, 0x52 included: it ran after the driver's last
  // command.
  EXPECT_EQ(frames_at_old_hook, cmds.size());
  expected_hook_after_remove = old_hook;
}

TEST_F(PowerChained, RemoveRestoresTheOldHookWhenStillOurs) {
  remove();
  EXPECT_EQ(pm_power_off, old_hook);
  expected_hook_after_remove = old_hook;
}

TEST_F(PowerChained, RemoveLeavesAHookInstalledAfterOurs) {
  // A hook installed after the driver's is no longer the driver's, so removal leaves it in place.
  pm_power_off = other_hook;
  remove();
  EXPECT_EQ(pm_power_off, other_hook);
  expected_hook_after_remove = other_hook;
}

} // namespace
