// SPDX-License-Identifier: GPL-2.0
// Front-panel key and infrared input, and the "nec_ir" entry.
#include "fp_fixture.hpp"

using fptest::FpFixture;
using ksim::Bytes;

namespace {

struct Ev {
  unsigned type, code;
  int value;
  bool operator==(const Ev &o) const {
    return type == o.type && code == o.code && value == o.value;
  }
};

std::ostream &operator<<(std::ostream &os, const Ev &e) {
  return os << "{" << e.type << "," << e.code << "," << e.value << "}";
}

const Ev kPress{EV_KEY, KEY_POWER, 1}, kRelease{EV_KEY, KEY_POWER, 0},
    kSync{EV_SYN, SYN_REPORT, 0};

class Keys : public FpFixture {
protected:
  void SetUp() override {
    FpFixture::SetUp();
    clear_records();
  }
  std::vector<Ev> evs() {
    settle();
    std::vector<Ev> out;
    for (auto &e : events()) {
      EXPECT_STREQ(e.device, "quorvane front panel");
      out.push_back({e.type, e.code, e.value});
    }
    return out;
  }
};

TEST_F(Keys, PressPressReleaseEachWithItsSync) {
  EXPECT_TRUE(ksim_input_registered("quorvane front panel"));
  panel->send_key(true);
  panel->send_key(true);
  panel->send_key(false);
  EXPECT_EQ(evs(), (std::vector<Ev>{kPress, kSync, kPress, kSync, kRelease,
                                    kSync}));
  // released: a second release reports nothing
  panel->send_key(false);
  EXPECT_EQ(evs().size(), 6u);
}

TEST_F(Keys, ReleaseWithNothingHeldReportsNothing) {
  panel->send_key(false);
  EXPECT_TRUE(evs().empty());
  // a key message without its state byte is ignored
  panel->send_frame(0x26, {});
  EXPECT_TRUE(evs().empty());
}

TEST_F(Keys, UnknownCodesAreReportedAtErrorLevel) {
  // the worker is idle; the key path is driven directly
  for (int code : {0, 1, 2, 4, 6, 256, 260}) {
    fp_keys_handle_code(code);
    std::string msg = "rc: unknown key code " + std::to_string(code);
    EXPECT_EQ(log_count(msg), 1) << msg;
    EXPECT_EQ(log_level(msg), 3);
  }
  EXPECT_TRUE(evs().empty());
  // only the low byte indexes the table: 259 is the power key
  fp_keys_handle_code(259);
  fp_keys_handle_code(7);
  EXPECT_EQ(evs(), (std::vector<Ev>{kPress, kSync, kRelease, kSync}));
}

// A key frame that the worker takes while unbind unregisters the input
// device must not reach the device: once unregistered it may be freed. The
// frame is sent from inside the unregistration and the test waits until
// the worker has dispatched it.
TEST_F(Keys, KeyDuringUnbindNeverReachesTheUnregisteredDevice) {
  struct Ctx {
    ksim::PanelModel *panel;
    fp_link *fp;
    bool dispatched;
  } ctx{panel.get(), main_fp, false};
  ksim_input_on_unregister(
      [](const char *, void *arg) {
        auto *c = static_cast<Ctx *>(arg);
        c->panel->send_key(true);
        c->dispatched = fptest::wait_for([c] {
          return c->panel->pending() == 0 && c->panel->rx_fifo_level() == 0 &&
                 __atomic_load_n(&c->fp->rx_tail, __ATOMIC_ACQUIRE) ==
                     __atomic_load_n(&c->fp->rx_head, __ATOMIC_ACQUIRE);
        });
      },
      &ctx);
  remove();
  ksim_input_on_unregister(nullptr, nullptr);
  EXPECT_TRUE(ctx.dispatched) << "the worker did not take the frame";
  EXPECT_FALSE(log_has("input_event on a device not registered"));
  EXPECT_TRUE(events().empty());
}

class Infrared : public Keys {
protected:
  void enable(const char *v) {
    ASSERT_GT(proc_write("fp/nec_ir", v), 0);
  }
};

TEST_F(Infrared, EntryWriteSwitchesTheDecoder) {
  ASSERT_TRUE(ksim_proc_exists("fp/nec_ir"));
  enable("1\n");
  EXPECT_EQ(log_count("fp: enabled NEC ir decoder"), 1);
  EXPECT_EQ(panel->state().nec_ir, 1);
  EXPECT_EQ(main_fp->nec_ir_enabled, 1u);
  enable("0");
  EXPECT_EQ(log_count("fp: disabled NEC ir decoder"), 1);
  auto f = sent(0x12);
  ASSERT_EQ(f.size(), 2u);
  EXPECT_EQ(fptest::hex(f[0]), "01");
  EXPECT_EQ(fptest::hex(f[1]), "00");
  // only the low byte is sent
  enable("0x100");
  EXPECT_EQ(fptest::hex(sent(0x12).at(2)), "00");
  EXPECT_EQ(log_count("fp: disabled NEC ir decoder"), 2);
  EXPECT_EQ(proc_write("fp/nec_ir", "on"), -EINVAL);
  EXPECT_EQ(sent(0x12).size(), 3u);
}

TEST_F(Infrared, CodesReachTheDecoderByKind) {
  enable("1");
  panel->send_ir(0x83, 0x00000000);
  panel->send_ir(0x00, 0x12345678);
  panel->send_ir(0x83, 0x00ff0040);
  panel->send_ir(0x83, 0xffffffff);
  settle();
  EXPECT_EQ(ir_codes(),
            (std::vector<uint32_t>{0x4040, 0x12345678, 0x00ff4000, 0xffffffbf}));
  EXPECT_TRUE(evs().empty());
}

TEST_F(Infrared, GateOffOrShortPayloadIsIgnored) {
  panel->send_ir(0x00, 0x11111111); // decoder gate off after probe
  settle();
  EXPECT_TRUE(ir_codes().empty());
  enable("1");
  panel->send_frame(0x13, {0x83});
  settle();
  EXPECT_TRUE(ir_codes().empty());
  // 2 to 4 bytes: missing code bytes count as 0
  panel->send_frame(0x13, {0x00, 0xab});
  panel->send_frame(0x13, {0x00, 0xab, 0xcd, 0xef});
  settle();
  EXPECT_EQ(ir_codes(), (std::vector<uint32_t>{0xab000000, 0xabcdef00}));
}

// "nec_ir" exists only for firmware above 1.8 (major > 1 or minor > 8).
class NecIrByVersion : public FpFixture,
                       public ::testing::WithParamInterface<
                           std::tuple<int, int, bool, bool>> {
protected:
  void SetUp() override {
    auto [major, minor, answer, present] = GetParam();
    panel_state.version_major = uint8_t(major);
    panel_state.version_minor = uint8_t(minor);
    answer_ = answer;
    probe_on_setup = false;
    FpFixture::SetUp();
    panel->set_answering(answer);
    ASSERT_EQ(probe(), 0);
  }
  bool answer_ = true;
};

TEST_P(NecIrByVersion, EntryFollowsTheVersion) {
  bool present = std::get<3>(GetParam());
  EXPECT_EQ(ksim_proc_exists("fp/nec_ir"), present);
  // not notified at creation: the decoder state is not sent at probe
  EXPECT_TRUE(sent(0x12).empty());
  remove(); // removes "nec_ir" whether or not it exists
  EXPECT_FALSE(ksim_proc_exists("fp/nec_ir"));
}

INSTANTIATE_TEST_SUITE_P(
    Versions, NecIrByVersion,
    ::testing::Values(std::make_tuple(1, 9, true, true),
                      std::make_tuple(1, 8, true, false),
                      std::make_tuple(2, 0, true, true),
                      std::make_tuple(0, 255, true, true),
                      std::make_tuple(1, 9, false, false)));

} // namespace
