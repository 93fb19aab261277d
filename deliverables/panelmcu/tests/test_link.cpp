// SPDX-License-Identifier: GPL-2.0
// The link: frame format, receive state machine, interrupt ring, transfers
// with their retries and link reset, the receive handler of other modules.
#include "fp_fixture.hpp"

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

using fptest::FpFixture;
using ksim::Bytes;
using ksim::PanelModel;

namespace {

// Frames seen by the registered receive handler.
struct Received {
  // Each call of the registered handler adds one record under rx_m, and received() hands out a
  // copy of the whole list.
  uint8_t cmd;
  Bytes payload;
  size_t events_before; // input events already reported at the call
};

// rx_m guards rx_frames and rx_block. record_frame notifies rx_cv after each record, and
// release_handler notifies it when rx_block drops.
std::mutex rx_m;
std::condition_variable rx_cv;
std::vector<Received> rx_frames;
bool rx_block = false; // the handler waits while this is true
// Stays true for the whole handler call, including the time it is blocked on rx_block. It is
// atomic so wait_for can poll it without taking rx_m.
std::atomic<bool> rx_in_handler{false};

// Runs in the link's worker, so while it blocks no further frame is dispatched.
// FullRingLeavesBytesInTheFifo and UnregisterWaits use this stall on purpose.
void record_frame(u8 cmd, const u8 *data, int len) {
  std::unique_lock<std::mutex> l(rx_m);
  rx_in_handler = true;
  // ksim_input_count is read before the handler returns. A frame that is reported as input only
  // after the handler shows 0 here, as ReceiveHandlerRunsBeforeDispatch expects.
  rx_frames.push_back({cmd, Bytes(data, data + len), ksim_input_count()});
  rx_cv.notify_all();
  // The wait releases rx_m while blocked, so release_handler can take the lock and clear rx_block.
  // When rx_block is already false, the predicate holds and the call returns at once.
  rx_cv.wait(l, [] { return !rx_block; });
  rx_in_handler = false;
}

// Does nothing. It is only offered as a second registration, which must be refused while
// record_frame is registered.
void other_handler(u8, const u8 *, int) {}

// The tests read this control-register bit as the receive interrupt enable. It must be clear while
// the ring is full, and every control write of a link reset sets it.
constexpr uint32_t kCtrlRxIrq = 1u << 27;

// A handler that calls back into the link from the worker.
std::atomic<int> reentry_result{1};
std::atomic<uint64_t> reentry_ns{0};
// Acts only on 0x61, so any other frame passes without effect. It times the nested transfer, and a
// reply length of -1 accepts any reply length.
void transfer_from_handler(u8 cmd, const u8 *, int) {
  if (cmd != 0x61)
    return;
  uint64_t start = ksim_now_ns();
  // uart_transfer_cmd is called from inside the worker, which is the only place the awaited reply
  // could be dispatched.
  reentry_result = uart_transfer_cmd(0x05, nullptr, 0, nullptr, -1);
  reentry_ns = ksim_now_ns() - start;
}

std::atomic<int> self_unregister_calls{0};
// Counts its calls and unregisters from within the worker's own call. The test expects one call
// for two frames, so the second frame finds no handler and the unregister must not wait for the
// call it is made from.
void unregister_from_handler(u8, const u8 *, int) {
  self_unregister_calls++;
  fp_unregister_ble_recv_handler();
}

class Link : public FpFixture {
protected:
  // hz is set before FpFixture::SetUp, as LedBusyLink does. A 250 ms attempt at hz 100 is 25
  // ticks, and LedBusyLink's 500 ms at hz 50 is the same 25 ticks.
  void SetUp() override {
    // 250 ms per attempt: no time-out on a loaded machine unless meant
    hz = 100;
    FpFixture::SetUp();
    {
      // These globals outlive each test. They are reset under the lock before record_frame is
      // registered, so no stale record or block carries over.
      std::lock_guard<std::mutex> l(rx_m);
      rx_frames.clear();
      rx_block = false;
    }
    ASSERT_EQ(fp_register_ble_recv_handler(record_frame), 0);
    // Drops the probe's frames and log lines so that the counts in each test start from zero.
    clear_records();
  }
  void TearDown() override {
    // Must come before unregistering. The unregister waits for a handler call in progress, and a
    // record_frame still blocked on rx_block would hang TearDown.
    release_handler();
    fp_unregister_ble_recv_handler();
    FpFixture::TearDown();
  }
  void release_handler() {
    std::lock_guard<std::mutex> l(rx_m);
    rx_block = false;
    rx_cv.notify_all();
  }
  // settle() runs first so every frame already sent has been dispatched. The copy lets callers
  // read the list without holding rx_m.
  std::vector<Received> received() {
    settle();
    std::lock_guard<std::mutex> l(rx_m);
    return rx_frames;
  }
  static Bytes filled(size_t n, uint8_t v) { return Bytes(n, v); }
};

// Each frame goes out padded with 0x5a to 16 bytes, and fp_transmit_tlv returns the number of
// bytes written, filler included.
TEST_F(Link, FramesOnTheWireCarryChecksumAndFiller) {
  struct {
    uint8_t cmd;
    Bytes payload;
    Bytes wire;
  } cases[] = {
      {0x05, {}, {0x7f, 0x05, 0x00, 0x05, 0x0a}},
      {0x12, {0x01}, {0x7f, 0x12, 0x01, 0x01, 0x14, 0x39}},
      {0x32,
       {0x78, 0x56, 0x34, 0x12},
       {0x7f, 0x32, 0x04, 0x78, 0x56, 0x34, 0x12, 0x4a, 0x9c}},
  };
  for (auto &c : cases) {
    panel->clear_wire();
    Bytes expect = c.wire;
    expect.resize(16, 0x5a);
    EXPECT_EQ(fp_transmit_tlv(c.cmd, c.payload.data(), int(c.payload.size())),
              16);
    EXPECT_EQ(fptest::hex(panel->wire()), fptest::hex(expect));
  }
  // a frame of exactly 16 bytes gets no filler; 123 bytes fill the buffer
  panel->clear_wire();
  // A payload of 0 bytes gives a 5-byte frame, so 5 bytes of overhead. 11 payload bytes make
  // exactly 16, and 123 make 128.
  Bytes eleven(11, 0x01);
  EXPECT_EQ(fp_transmit_tlv(0x44, eleven.data(), 11), 16);
  Bytes full(123, 0x02);
  EXPECT_EQ(fp_transmit_tlv(0x44, full.data(), 123), 128);
  EXPECT_EQ(panel->frames(0x44).size(), 2u);
  EXPECT_EQ(panel->bad_frames(), 0u);
}

// 124 payload bytes plus 5 bytes of overhead give 129, one more than the 128 that 123 bytes
// filled. A negative length is refused as well.
TEST_F(Link, OversizedPayloadIsRefusedAndNothingSent) {
  Bytes big(124, 0x33);
  EXPECT_EQ(fp_transmit_tlv(0x44, big.data(), 124), -EINVAL);
  EXPECT_EQ(fp_transmit_tlv(0x44, big.data(), -1), -EINVAL);
  EXPECT_EQ(uart_transfer_cmd(0x44, big.data(), 200, nullptr, 0), -EINVAL);
  EXPECT_TRUE(panel->wire().empty());
  // The two refusals log different wording: "frame" from fp_transmit_tlv and "command" from
  // uart_transfer_cmd.
  EXPECT_EQ(log_count("fp: frame 44 with 124 payload bytes refused"), 1);
  EXPECT_TRUE(log_has("fp: command 44 with 200 payload bytes refused"));
}

TEST_F(Link, UnawaitedFramesDoNotWaitForATransfersReply) {
  // The rule drops every 0x05 reply (count -1), so the transfer thread times out on each attempt
  // and ends with -2.
  panel->add_rule({0x05, PanelModel::Action::Drop, -1, 0, {}});
  std::atomic<bool> done{false};
  std::thread t([&done] {
    u8 ver[2];
    EXPECT_EQ(fp_transfer_cmd(main_fp, 0x05, nullptr, 0, ver, 2), -2);
    done = true;
  });
  ASSERT_TRUE(fptest::wait_for([this] { return !panel->frames(0x05).empty(); }));
  u8 rgb[3] = {1, 2, 3};
  EXPECT_EQ(fp_transmit_tlv(0x87, rgb, 3), 16);
  EXPECT_FALSE(done.load()); // sent while the transfer still waits
  EXPECT_EQ(panel->frames(0x87).size(), 1u);
  t.join();
  EXPECT_EQ(panel->bad_frames(), 0u);
}

TEST_F(Link, ReceiverSkipsFillerAndNoiseBetweenFrames) {
  // Leading filler and noise without a 0x7f start byte are skipped. The bytes between the frames
  // likewise lack a start byte.
  Bytes stream{0x5a, 0x5a, 0x00, 0x13, 0xff};
  Bytes f1 = ksim::build_frame(0x44, {0x01, 0x02}, true);
  Bytes f2 = ksim::build_frame(0x45, {0x03});
  stream.insert(stream.end(), f1.begin(), f1.end());
  stream.insert(stream.end(), {0x26, 0x01, 0x5a});
  stream.insert(stream.end(), f2.begin(), f2.end());
  panel->send_raw(stream);
  auto r = received();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0].cmd, 0x44);
  EXPECT_EQ(fptest::hex(r[0].payload), "01 02");
  EXPECT_EQ(r[1].cmd, 0x45);
  EXPECT_EQ(fptest::hex(r[1].payload), "03");
  EXPECT_FALSE(log_has("wrong checksum"));
}

TEST_F(Link, SecondStartByteLosesTheFrame) {
  // 7F 7F: the second 7F is consumed, so 05 00 05 0A is noise
  panel->send_raw({0x7f, 0x7f, 0x05, 0x00, 0x05, 0x0a});
  EXPECT_TRUE(received().empty());
  // a command byte of 00 also aborts the frame
  panel->send_raw({0x7f, 0x00, 0x05, 0x00, 0x05, 0x0a});
  EXPECT_TRUE(received().empty());
  panel->send_frame(0x05, {});
  auto r = received();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].cmd, 0x05);
}

// The 255-byte frame is dropped. The 0x47 frame after it still arrives, so the receiver is back at
// the start state.
TEST_F(Link, FrameLengthsZeroAnd254CompleteAnd255IsDropped) {
  panel->send_frame(0x44, {});
  Bytes p254(254);
  for (size_t i = 0; i < p254.size(); i++)
    p254[i] = uint8_t(i == 0 ? 0x11 : i); // 0x7f inside data is plain data
  panel->send_frame(0x45, p254);
  panel->send_frame(0x46, filled(255, 0x11));
  panel->send_frame(0x47, {0x09});
  auto r = received();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].cmd, 0x44);
  EXPECT_TRUE(r[0].payload.empty());
  EXPECT_EQ(r[1].cmd, 0x45);
  EXPECT_EQ(r[1].payload, p254);
  // the receiver is still sound after both long frames
  EXPECT_EQ(r[2].cmd, 0x47);
  EXPECT_EQ(fptest::hex(r[2].payload), "09");
  EXPECT_FALSE(log_has("wrong checksum"));
}

TEST_F(Link, BadChecksumIsDumpedAndReceiverResynchronises) {
  // Wrong check bytes: the dump starts at the command byte and includes the received check bytes.
  // The next good frame is still taken.
  panel->send_raw({0x7f, 0x05, 0x02, 0xaa, 0xbb, 0x00, 0x00});
  panel->send_frame(0x44, {0x01});
  auto r = received();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].cmd, 0x44);
  EXPECT_EQ(log_count("fp wrong checksum... dump pkt: 05 02 aa bb 00 00"), 1);
  EXPECT_EQ(log_level("fp wrong checksum... dump pkt: 05 02 aa bb 00 00"),
            KSIM_LOGLEVEL_DEFAULT);
}

TEST_F(Link, OverrunIsReportedClearedAndTheLinkRecovers) {
  // The 0x26 frame sent next loses its first three bytes. The receiver sees only its tail, which
  // has no start byte.
  panel->overrun(3); // 7F 26 01 lost, the rest is noise
  panel->send_frame(0x26, {0x01});
  settle();
  EXPECT_EQ(log_count("UART OVERRUN"), 1);
  EXPECT_TRUE(received().empty());
  // control bit 24 was set and cleared again
  std::vector<ksim_mmio_write> w(4096);
  // The count is clamped to the buffer size before resizing, so w holds only entries that
  // ksim_mmio_writes filled.
  w.resize(std::min<size_t>(ksim_mmio_writes(w.data(), w.size()), w.size()));
  std::vector<uint32_t> ctrl;
  for (auto &x : w)
    if (x.addr == PanelModel::kUartPhys + 0x08)
      ctrl.push_back(x.value);
  // Exactly two writes to control offset 0x08: one with bit 24 set, then one with it clear and the
  // receive interrupt bit kept on.
  ASSERT_EQ(ctrl.size(), 2u);
  EXPECT_TRUE(ctrl[0] & (1u << 24));
  EXPECT_FALSE(ctrl[1] & (1u << 24));
  EXPECT_TRUE(ctrl[1] & (1u << 27));
  panel->send_frame(0x44, {0x02});
  ASSERT_EQ(received().size(), 1u);
  u8 ver[2];
  EXPECT_EQ(fp_transfer_cmd(main_fp, 0x05, nullptr, 0, ver, 2), 0);
}

TEST_F(Link, FullRingLeavesBytesInTheFifoAndLosesNothing) {
  {
    std::lock_guard<std::mutex> l(rx_m);
    rx_block = true; // stalls the worker in the first frame's handler
  }
  panel->send_frame(0x44, {0x00});
  ASSERT_TRUE(fptest::wait_for([] { return rx_in_handler.load(); }));
  // 0x45 with one payload byte makes a 6-byte frame, so 3000 frames are 18000 bytes. The ring can
  // take only part of them while the handler is stalled.
  const int n = 3000; // 18000 bytes: more than the 16 KiB ring holds
  Bytes flood;
  for (int i = 0; i < n; i++) {
    Bytes f = ksim::build_frame(0x45, {uint8_t(i)});
    flood.insert(flood.end(), f.begin(), f.end());
  }
  panel->send_raw(flood);
  // the handler stops at one free slot and the FIFO stays full
  ASSERT_TRUE(fptest::wait_for([this] {
    return panel->rx_fifo_level() == PanelModel::kRxFifo;
  }));
  fp_link *fp = main_fp;
  ASSERT_TRUE(fptest::wait_for([fp] {
    int head = __atomic_load_n(&fp->rx_head, __ATOMIC_ACQUIRE);
    int tail = __atomic_load_n(&fp->rx_tail, __ATOMIC_ACQUIRE);
    // One slot is always kept free, so a full ring reads as 0 free. With head 100 and tail 101,
    // (101-100-1) & (size-1) = 0. The mask needs FP_RX_BUF_SIZE to be a power of two.
    return ((tail - head - 1) & (FP_RX_BUF_SIZE - 1)) == 0;
  }));
  EXPECT_GT(panel->pending(), 0u);
  // masked while the ring is full: it would fire again at once for ever
  EXPECT_TRUE(fptest::wait_for(
      [this] { return !(panel->control() & kCtrlRxIrq); }, 1000));
  release_handler();
  auto r = received();
  EXPECT_TRUE(panel->control() & kCtrlRxIrq) << "left masked";
  // n + 1 counts the blocked 0x44 frame plus every flood frame, in order. Bytes that waited in the
  // FIFO while the ring was full are not lost.
  ASSERT_EQ(r.size(), size_t(n + 1));
  for (int i = 0; i < n; i++)
    ASSERT_EQ(r[size_t(i + 1)].payload, Bytes{uint8_t(i)}) << i;
  EXPECT_FALSE(log_has("wrong checksum"));
}

TEST_F(Link, ReplyWrappingPastTheRingEndIsNotHeldBack) {
  fp_link *fp = main_fp;
  int head = __atomic_load_n(&fp->rx_head, __ATOMIC_ACQUIRE);
  // noise up to 3 bytes before the end of the ring
  panel->send_raw(Bytes(size_t(FP_RX_BUF_SIZE - head - 3), 0x5a));
  settle();
  ASSERT_EQ(__atomic_load_n(&fp->rx_head, __ATOMIC_ACQUIRE),
            FP_RX_BUF_SIZE - 3);
  u8 ver[2] = {0, 0};
  EXPECT_EQ(fp_transfer_cmd(fp, 0x05, nullptr, 0, ver, 2), 0);
  EXPECT_EQ(ver[0], 9);
  EXPECT_EQ(ver[1], 1);
  EXPECT_EQ(log_count("fp_write_cmd(5) timeout..."), 0);
}

TEST_F(Link, TransferCopiesTheReplyData) {
  u8 t[4] = {0};
  EXPECT_EQ(fp_transfer_cmd(main_fp, 0x30, nullptr, 0, t, 4), 0);
  // The four reply bytes are read little-endian and must equal the panel's clock.
  uint32_t v = uint32_t(t[0]) | uint32_t(t[1]) << 8 | uint32_t(t[2]) << 16 |
               uint32_t(t[3]) << 24;
  EXPECT_EQ(v, panel->state().rtc);
  // reply length 0 expects a reply of one payload byte and copies nothing
  u8 on = 1;
  EXPECT_EQ(fp_transfer_cmd(main_fp, 0x12, &on, 1, nullptr, 0), 0);
  EXPECT_EQ(panel->frames(0x12).size(), 1u);
  EXPECT_TRUE(log().empty()) << log()[0];
}

TEST_F(Link, WrongReplyLengthRetriesWithoutWaitingAndGivesMinusOne) {
  // Every 0x05 reply has the wrong length. Each attempt is retried at once without a reset, since
  // no time-out happens.
  panel->add_rule({0x05, PanelModel::Action::Missize, -1, 1, {}});
  u8 ver[2] = {0x55, 0x55};
  EXPECT_EQ(fp_transfer_cmd(main_fp, 0x05, nullptr, 0, ver, 2), -1);
  EXPECT_EQ(panel->frames(0x05).size(), 4u);
  // Expected 3 for a reply length of 2 follows the same rule by which reply length 0 expects one
  // payload byte: the reply length plus one.
  EXPECT_EQ(log_count("fp_write_cmd(5) wrong retlen 2 .. expected 3"), 4);
  EXPECT_EQ(log_count("fp: command retry"), 3);
  EXPECT_EQ(log_count("fp_write_cmd(5) timeout..."), 0);
  EXPECT_EQ(log_count("fp: com reset..."), 0);
  EXPECT_EQ(ver[0], 0x55); // nothing copied
}

TEST_F(Link, NoReplyGivesFourSendsOneResetAndMinusTwo) {
  panel->set_answering(false);
  ksim_mmio_clear_log();
  // A null buffer with a reply length of 2 still makes the transfer wait for a reply, so the four
  // silent attempts end in -2.
  EXPECT_EQ(uart_transfer_cmd(0x05, nullptr, 0, nullptr, 2), -2);
  EXPECT_EQ(panel->frames(0x05).size(), 4u);
  EXPECT_EQ(log_count("fp_write_cmd(5) timeout..."), 4);
  EXPECT_EQ(log_count("fp: com reset..."), 1);
  EXPECT_EQ(log_count("fp: command retry"), 3);
  // the order of messages: reset only after the first time-out
  auto seq = log_only({"fp_write_cmd(5) timeout...", "fp: com reset...",
                       "fp: command retry"});
  ASSERT_GE(seq.size(), 3u);
  EXPECT_EQ(seq[0], "fp_write_cmd(5) timeout...");
  EXPECT_EQ(seq[1], "fp: com reset...");
  EXPECT_EQ(seq[2], "fp: command retry");

  // the reset: GPIO line low (output, then enable), high again; UART
  // threshold, receive FIFO reset pulse, receive interrupt on
  std::vector<ksim_mmio_write> w(4096);
  w.resize(std::min<size_t>(ksim_mmio_writes(w.data(), w.size()), w.size()));
  std::vector<std::string> seen;
  char buf[64];
  for (auto &x : w) {
    // Data-register writes are the bytes of the four sent frames. Skipping them leaves only the
    // reset's register writes to compare.
    if (x.addr == PanelModel::kUartPhys)
      continue; // transmitted bytes
    snprintf(buf, sizeof(buf), "%llx=%x", (unsigned long long)x.addr, x.value);
    seen.push_back(buf);
  }
  // Bits 23 and 27 are removed from the final control value, so the expected writes depend only on
  // the other bits. The pulse write has both bits set, then two writes follow with only 27.
  uint32_t ctrl = panel->control() & ~((1u << 23) | (1u << 27));
  std::vector<std::string> expect = {"ff634484=0", "ff634480=0",
                                     "ff634484=100", "ff804010=1f01"};
  snprintf(buf, sizeof(buf), "ff804008=%x", ctrl | (1u << 23) | (1u << 27));
  expect.push_back(buf);
  snprintf(buf, sizeof(buf), "ff804008=%x", ctrl | (1u << 27));
  expect.push_back(buf);
  expect.push_back(buf);
  EXPECT_EQ(seen, expect);
  // Only the UART block stays mapped.
  EXPECT_EQ(ksim_mmio_mapped(), 1); // the GPIO block is unmapped again
}

TEST_F(Link, AnyReplyLengthIsAcceptedWithReplyLenMinusOne) {
  // A reply length of -1 accepts the wrong-length reply on the first send and copies nothing.
  panel->add_rule({0x05, PanelModel::Action::Missize, 1, 5, {}});
  u8 buf[2] = {0x55, 0x55};
  EXPECT_EQ(fp_transfer_cmd(main_fp, 0x05, nullptr, 0, buf, -1), 0);
  EXPECT_EQ(buf[0], 0x55);
  EXPECT_EQ(panel->frames(0x05).size(), 1u);
}

TEST_F(Link, KeyAndInfraredCodesNeverCompleteATransfer) {
  for (uint8_t cmd : {uint8_t(0x13), uint8_t(0x26)}) {
    clear_records();
    // Although a reply frame comes back for 0x13 and 0x26, those codes still never complete the
    // transfer, which ends after four sends with -2. The responder is cleared for the next code.
    panel->set_responder(cmd, [](const ksim::Frame &) {
      return std::optional<Bytes>(Bytes{0x00});
    });
    EXPECT_EQ(uart_transfer_cmd(cmd, nullptr, 0, nullptr, -1), -2);
    EXPECT_EQ(panel->frames(cmd).size(), 4u);
    panel->set_responder(cmd, nullptr);
  }
}

TEST_F(Link, DroppedReplyIsRecoveredByTheRetry) {
  // Only the first reply is dropped (count 1). One time-out, one reset and one retry then succeed
  // on the second send.
  panel->add_rule({0x05, PanelModel::Action::Drop, 1, 0, {}});
  u8 ver[2] = {0, 0};
  EXPECT_EQ(fp_transfer_cmd(main_fp, 0x05, nullptr, 0, ver, 2), 0);
  EXPECT_EQ(panel->frames(0x05).size(), 2u);
  EXPECT_EQ(log_count("fp_write_cmd(5) timeout..."), 1);
  EXPECT_EQ(log_count("fp: com reset..."), 1);
  EXPECT_EQ(log_count("fp: command retry"), 1);
  EXPECT_EQ(ver[0], 9);
}

TEST_F(Link, LateReplyAfterATimeOutCompletesTheRetry) {
  // 350 ms exceeds the 250 ms attempt, so the first attempt times out and resets the link. The
  // transfer still returns 0.
  panel->add_rule({0x05, PanelModel::Action::Delay, 1, 350, {}});
  u8 ver[2] = {0, 0};
  EXPECT_EQ(fp_transfer_cmd(main_fp, 0x05, nullptr, 0, ver, 2), 0);
  EXPECT_EQ(log_count("fp: com reset..."), 1);
  EXPECT_EQ(ver[1], 1);
}

TEST_F(Link, CorruptedOrSplitReplyIsRetried) {
  panel->add_rule({0x05, PanelModel::Action::Corrupt, 1, 0, {}});
  u8 ver[2] = {0, 0};
  EXPECT_EQ(fp_transfer_cmd(main_fp, 0x05, nullptr, 0, ver, 2), 0);
  EXPECT_TRUE(log_has("fp wrong checksum... dump pkt: 05 03 00 09 01"));
  clear_records();
  // a key frame put into the middle of the reply garbles both
  panel->add_rule(
      {0x05, PanelModel::Action::Split, 1, 0, ksim::build_frame(0x26, {1})});
  EXPECT_EQ(fp_transfer_cmd(main_fp, 0x05, nullptr, 0, ver, 2), 0);
  EXPECT_EQ(log_count("fp: command retry"), 1);
  EXPECT_EQ(ver[0], 9);
}

TEST_F(Link, FramesAroundAReplyAreDispatchedToo) {
  panel->add_rule(
      {0x05, PanelModel::Action::Before, 1, 0, ksim::build_frame(0x26, {1})});
  panel->add_rule(
      {0x05, PanelModel::Action::After, 1, 0, ksim::build_frame(0x26, {0})});
  u8 ver[2] = {0, 0};
  EXPECT_EQ(fp_transfer_cmd(main_fp, 0x05, nullptr, 0, ver, 2), 0);
  EXPECT_EQ(fp_transfer_cmd(main_fp, 0x05, nullptr, 0, ver, 2), 0);
  settle();
  auto ev = events();
  // A key frame is reported as two input events, as ReceiveHandlerRunsBeforeDispatch shows. The
  // frames injected before and after the two replies therefore give four events, with values 1 and
  // 0 at 0 and 2.
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].value, 1);
  EXPECT_EQ(ev[2].value, 0);
  EXPECT_EQ(log_count("fp: command retry"), 0);
}

TEST_F(Link, NextFrameDoesNotChangeAReplyBeingCopied) {
  // every reply is followed at once by another frame of the same length
  panel->add_rule({0x30, PanelModel::Action::After, -1, 0,
                   ksim::build_frame(0x44, {0xde, 0xad, 0xbe, 0xef, 0x00})});
  // 100 rounds give the worker many chances to overwrite the reply buffer with the following 0x44
  // frame while the reply is still being copied.
  for (int i = 0; i < 100; i++) {
    u8 t[4] = {0};
    ASSERT_EQ(fp_transfer_cmd(main_fp, 0x30, nullptr, 0, t, 4), 0);
    uint32_t v = uint32_t(t[0]) | uint32_t(t[1]) << 8 |
                 uint32_t(t[2]) << 16 | uint32_t(t[3]) << 24;
    ASSERT_EQ(v, panel->state().rtc) << "attempt " << i;
  }
}

TEST_F(Link, ReceiveHandlerRunsBeforeDispatchAndStaysSingle) {
  panel->send_key(true);
  auto r = received();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].cmd, 0x26);
  EXPECT_EQ(r[0].events_before, 0u); // the key was reported after the call
  EXPECT_EQ(events().size(), 2u);

  // Only one handler can be registered. The second registration is refused with -1, and
  // record_frame keeps receiving.
  EXPECT_EQ(fp_register_ble_recv_handler(other_handler), -1);
  EXPECT_EQ(log_count("fp_ble_recv_handler already registered"), 1);
  panel->send_frame(0x60, {0x01, 0x02});
  EXPECT_EQ(received().size(), 2u); // the first handler stayed
  EXPECT_EQ(fp_ble_available(), 1);
}

TEST_F(Link, UnregisterWaitsForTheHandlerCallInProgress) {
  {
    std::lock_guard<std::mutex> l(rx_m);
    rx_block = true;
  }
  panel->send_frame(0x60, {0x01});
  ASSERT_TRUE(fptest::wait_for([] { return rx_in_handler.load(); }));
  std::atomic<bool> done{false};
  std::thread t([&done] {
    fp_unregister_ble_recv_handler();
    done = true;
  });
  // 50 ms is enough for the unregister to finish if it did not wait. done must still be false
  // while record_frame is blocked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  EXPECT_TRUE(rx_in_handler.load());
  release_handler();
  t.join();
  EXPECT_TRUE(done.load());
  EXPECT_FALSE(rx_in_handler.load());
  // no handler now: unregistering again says so
  fp_unregister_ble_recv_handler();
  EXPECT_EQ(log_count("fp_ble_recv_handler not registered"), 1);
  ASSERT_EQ(fp_register_ble_recv_handler(record_frame), 0);
}

TEST_F(Link, DvbtSupplyCommand) {
  EXPECT_EQ(fp_set_dvbt_5v_onoff(1), 0);
  EXPECT_EQ(panel->state().dvbt_5v, 1);
  EXPECT_EQ(fptest::hex(sent(0x8d).at(0)), "01");
}

// A receive handler runs in the worker, which alone could dispatch the
// reply it would wait for: a transfer fails at once instead of timing out
// four times and resetting the link.
TEST_F(Link, HandlerCallingIntoTheLinkGetsEdeadlkAtOnce) {
  // record_frame is removed first, because a second registration would be refused with -1.
  fp_unregister_ble_recv_handler();
  ASSERT_EQ(fp_register_ble_recv_handler(transfer_from_handler), 0);
  // The atomic is global across tests, so it is set back to 1 here. The wait below watches for any
  // other value.
  reentry_result = 1;
  panel->send_frame(0x61, {0x01});
  ASSERT_TRUE(fptest::wait_for([] { return reentry_result != 1; }));
  EXPECT_EQ(reentry_result, -EDEADLK);
  // Well under a single 250 ms attempt, so no time-out and no reset took place.
  EXPECT_LT(reentry_ns, 50000000u);
  EXPECT_FALSE(log_has("fp: com reset"));
  // the link still works for everybody else
  EXPECT_EQ(uart_transfer_cmd(0x05, nullptr, 0, nullptr, -1), 0);
}

TEST_F(Link, HandlerMayUnregisterItself) {
  fp_unregister_ble_recv_handler();
  ASSERT_EQ(fp_register_ble_recv_handler(unregister_from_handler), 0);
  self_unregister_calls = 0;
  // The second frame arrives after the handler unregistered itself, so it reaches no handler.
  panel->send_frame(0x62, {0x01});
  panel->send_frame(0x62, {0x02});
  settle();
  EXPECT_EQ(self_unregister_calls, 1);
  EXPECT_EQ(uart_transfer_cmd(0x05, nullptr, 0, nullptr, -1), 0)
      << "the worker is stuck";
  ASSERT_EQ(fp_register_ble_recv_handler(record_frame), 0);
}

TEST_F(Link, InterruptWithNothingToReadIsReportedAsNotOurs) {
  settle();
  // A raised interrupt with no received bytes returns IRQ_NONE, and later frames are still
  // dispatched.
  EXPECT_EQ(ksim_irq_raise(fptest::kIrq), IRQ_NONE);
  panel->send_key(true);
  settle();
  EXPECT_EQ(events().size(), 2u);
}

// A wedged UART: the transmit FIFO never drains.
TEST_F(Link, StuckTransmitFifoGivesAnErrorNotAHang) {
  // The transmit FIFO stays busy for a very long count. The 20 s bound catches a hang, and the
  // transfer must end with -ETIMEDOUT without waiting for a reply.
  panel->tx_busy(1 << 30);
  auto res = std::async(std::launch::async, [] {
    return uart_transfer_cmd(0x05, nullptr, 0, nullptr, -1);
  });
  ASSERT_EQ(res.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "transfer hangs on a full transmit FIFO";
  EXPECT_EQ(res.get(), -ETIMEDOUT);
  EXPECT_TRUE(log_has("transmit FIFO stuck full"));
  EXPECT_FALSE(log_has("fp_write_cmd(5) timeout")) << "waited for a reply";
  panel->tx_busy(0);
  EXPECT_EQ(uart_transfer_cmd(0x05, nullptr, 0, nullptr, -1), 0);
}

// A half frame left from before a link reset must not swallow the reply
// that follows the reset.
TEST_F(Link, LinkResetRestartsTheReceiver) {
  fp_unregister_ble_recv_handler();
  // Announces 16 payload bytes but supplies one, leaving the receiver in the middle of a frame.
  panel->send_raw({0x7f, 0x31, 0x10, 0x01}); // 16 payload bytes announced
  settle();
  // Dropping the first 0x31 reply forces a time-out and a link reset. The reply to the retry must
  // then be parsed from the start state, not taken as the missing payload bytes.
  panel->add_rule([] {
    PanelModel::Rule r;
    r.cmd = 0x31;
    r.action = PanelModel::Action::Drop;
    r.count = 1;
    return r;
  }());
  uint8_t valid = 0;
  EXPECT_EQ(uart_transfer_cmd(0x31, nullptr, 0, &valid, 1), 0);
  EXPECT_EQ(valid, 1);
  EXPECT_EQ(panel->frames(0x31).size(), 2u) << "the reply after the reset "
                                               "was lost";
  EXPECT_EQ(log_count("fp: com reset..."), 1);
  EXPECT_EQ(log_count("fp: command retry"), 1);
  EXPECT_FALSE(log_has("wrong checksum"));
  ASSERT_EQ(fp_register_ble_recv_handler(record_frame), 0);
}

} // namespace
