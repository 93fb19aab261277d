// SPDX-License-Identifier: GPL-2.0
// The front-panel LED: proc entries, colour/blink/fade frames, scaling.
#include "test_svc_helpers.hpp"

#include <atomic>

using fptest::FpFixture;
using fptest::hex;
using ksim::Bytes;

namespace {

class Led : public FpFixture {
protected:
  void TearDown() override {
    // the LED values are module-wide and outlive a device; put them back
    // for the next test's probe
    proc_write("fp/led_brightness", "0xff");
    proc_write("fp/led_color", "0xff");
    proc_write("fp/led_blink", "0x710ff");
    proc_write("fp/led_fade", "7");
    FpFixture::TearDown();
  }

  std::vector<uint8_t> led_cmds() const {
    std::vector<uint8_t> out;
    for (auto &f : panel->frames())
      if (f.cmd == 0x87 || f.cmd == 0x8a || f.cmd == 0x8b)
        out.push_back(f.cmd);
    return out;
  }

  std::string last(uint8_t cmd) const {
    auto v = sent(cmd);
    return v.empty() ? "<none>" : hex(v.back());
  }
};

TEST_F(Led, ProbeSendsColourColourBlinkFadeWithTheInitialValues) {
  EXPECT_EQ(led_cmds(), (std::vector<uint8_t>{0x87, 0x87, 0x8a, 0x8b}));
  auto colour = sent(0x87);
  ASSERT_EQ(colour.size(), 2u);
  EXPECT_EQ(hex(colour[0]), "00 00 ff");
  EXPECT_EQ(hex(colour[1]), "00 00 ff");
  EXPECT_EQ(last(0x8a), "00 00 ff b9 01 00 f0 03 00 ff");
  EXPECT_EQ(last(0x8b), "07");

  EXPECT_EQ(proc_read("fp/led_brightness"), "0xff\n");
  EXPECT_EQ(proc_read("fp/led_color"), "0xff\n");
  EXPECT_EQ(proc_read("fp/led_blink"), "0x710ff\n");
  EXPECT_EQ(proc_read("fp/led_fade"), "0x7\n");

  EXPECT_EQ(log_only({"led_brightness 0xff", "led_color 0x0000ff",
                      "led_blink 0x0710ff", "led_fade 0x7"}),
            (std::vector<std::string>{"led_brightness 0xff",
                                      "led_color 0x0000ff",
                                      "led_blink 0x0710ff", "led_fade 0x7"}));
  EXPECT_EQ(log_level("led_color 0x0000ff"), 6);
  EXPECT_EQ(log_level("led_fade 0x7"), 6);
}

TEST_F(Led, ColourIsScaledByBrightnessRoundedToNearest) {
  struct Case {
    const char *brightness, *colour, *want;
  } cases[] = {
      {"0", "0xffffff", "00 00 00"},
      {"128", "0xffffff", "80 80 80"},
      {"256", "0xff0000", "00 00 00"}, // 255 * 256 / 255 = 256: low byte
      {"255", "0x123456", "12 34 56"},
      {"128", "0x010203", "01 01 02"}, // 0.502 -> 1, 1.004 -> 1, 1.506 -> 2
      {"127", "0x010000", "00 00 00"}, // 0.498 -> 0
      {"-1", "0xff00ff", "ff 00 ff"},  // taken as -1: -255/255 = -1
  };
  for (auto &c : cases) {
    SCOPED_TRACE(std::string(c.brightness) + " x " + c.colour);
    ASSERT_GT(proc_write("fp/led_brightness", c.brightness), 0);
    panel->clear_wire();
    ASSERT_GT(proc_write("fp/led_color", c.colour), 0);
    EXPECT_EQ(last(0x87), c.want);
  }
}

TEST_F(Led, WritesSendOneFrameEachAndLogAtInfoLevel) {
  clear_records();
  ASSERT_GT(proc_write("fp/led_brightness", "64"), 0);
  EXPECT_EQ(led_cmds(), (std::vector<uint8_t>{0x87}));
  EXPECT_EQ(last(0x87), "00 00 40");
  EXPECT_EQ(log_level("led_brightness 0x40"), 6);

  clear_records();
  ASSERT_GT(proc_write("fp/led_color", "0xff8000"), 0);
  EXPECT_EQ(last(0x87), "40 20 00");
  EXPECT_EQ(log_level("led_color 0xff8000"), 6);

  // AA = 3, BB = 4, CC = 5; the colour keeps the current brightness
  clear_records();
  ASSERT_GT(proc_write("fp/led_blink", "0x030405"), 0);
  EXPECT_EQ(led_cmds(), (std::vector<uint8_t>{0x8a}));
  EXPECT_EQ(last(0x8a), "40 20 00 bd 00 00 fc 00 00 05");
  EXPECT_EQ(log_level("led_blink 0x030405"), 6);
  // 255 * 63 = 16065 = 0x3ec1; bits 24-31 are no part of the pattern
  ASSERT_GT(proc_write("fp/led_blink", "0xabffff00"), 0);
  EXPECT_EQ(last(0x8a), "40 20 00 c1 3e 00 c1 3e 00 00");

  // only the low byte of the fade value is sent
  clear_records();
  ASSERT_GT(proc_write("fp/led_fade", "0x1234"), 0);
  EXPECT_EQ(last(0x8b), "34");
  EXPECT_EQ(log_level("led_fade 0x1234"), 6);
  EXPECT_EQ(proc_read("fp/led_fade"), "0x1234\n");
}

TEST_F(Led, BrightnessChangeResendsColourButNotBlink) {
  ASSERT_GT(proc_write("fp/led_color", "0xffffff"), 0);
  ASSERT_GT(proc_write("fp/led_blink", "0x010101"), 0);
  EXPECT_EQ(last(0x8a), "ff ff ff 3f 00 00 3f 00 00 01");
  clear_records();
  ASSERT_GT(proc_write("fp/led_brightness", "0"), 0);
  EXPECT_EQ(led_cmds(), (std::vector<uint8_t>{0x87}));
  EXPECT_EQ(last(0x87), "00 00 00");
  // the blink pattern takes the new brightness only when written again
  ASSERT_GT(proc_write("fp/led_blink", "0x010101"), 0);
  EXPECT_EQ(last(0x8a), "00 00 00 3f 00 00 3f 00 00 01");
}

TEST_F(Led, SetColorScalesItsArguments) {
  ASSERT_GT(proc_write("fp/led_brightness", "128"), 0);
  clear_records();
  fp_leds_set_color(0xff, 0x02, 0x00);
  EXPECT_EQ(last(0x87), "80 01 00");
  // the entry keeps its own colour
  EXPECT_EQ(proc_read("fp/led_color"), "0xff\n");
}

// LED frames go out while a command transfer waits for its reply.
class LedBusyLink : public Led {
protected:
  void SetUp() override {
    hz = 50; // a reply is awaited 500 ms per attempt
    Led::SetUp();
  }
};

TEST_F(LedBusyLink, FramesDoNotWaitForATransferInProgress) {
  clear_records();
  panel->set_answering(false);
  std::atomic<bool> done{false};
  std::string version;
  std::thread reader([&] {
    version = proc_read("fp/fp_version");
    done = true;
  });
  ASSERT_TRUE(fptest::wait_for([&] { return !sent(0x05).empty(); }));
  ASSERT_GT(proc_write("fp/led_color", "0x00ff00"), 0);
  panel->set_answering(true);
  reader.join();
  EXPECT_EQ(version, "1.9\n");
  // the colour frame went out between the first and the repeated request
  auto cmds = fptest::sent_cmds(*panel);
  ASSERT_GE(cmds.size(), 3u);
  EXPECT_EQ(cmds[0], 0x05);
  EXPECT_EQ(cmds[1], 0x87) << "LED frame waited for the transfer";
  EXPECT_EQ(panel->bad_frames(), 0u);
}

TEST_F(Led, RemoveTakesTheEntriesAway) {
  remove();
  for (auto name : {"led_brightness", "led_color", "led_blink", "led_fade"})
    EXPECT_FALSE(ksim_proc_exists((std::string("fp/") + name).c_str()))
        << name;
  // probe again for TearDown's restoring writes
  ASSERT_EQ(probe(), 0);
  EXPECT_TRUE(ksim_proc_exists("fp/led_color"));
}

} // namespace
