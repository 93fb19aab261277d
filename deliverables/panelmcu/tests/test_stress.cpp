// SPDX-License-Identifier: GPL-2.0
// Concurrency: transfers, unawaited LED-style frames, receive-handler traffic
// and proc access from several threads while the panel floods key and
// infrared frames. Built and run under ThreadSanitizer as well.
#include "fp_fixture.hpp"

#include <atomic>

using fptest::FpFixture;
using ksim::Bytes;

namespace {

// Handler passed to fp_register_ble_recv_handler. It only counts the frames it receives.
std::atomic<int> ble_calls{0};
void count_frame(u8, const u8 *, int) { ble_calls++; }

class Stress : public FpFixture {
protected:
  void SetUp() override {
    hz = 100; // generous time-outs for the sanitizer's pace
    FpFixture::SetUp();
    // Turns the nec_ir entry on. The proc reader thread expects it to show "0x1" throughout.
    ASSERT_GT(proc_write("fp/nec_ir", "1"), 0);
    // 0x60 echoes its payload, as a BLE peer behind the panel would
    panel->set_responder(0x60, [](const ksim::Frame &f) {
      return std::optional<Bytes>(f.payload);
    });
    clear_records();
  }
};

TEST_F(Stress, EveryAnsweredTransferSucceedsAndNoFrameMixes) {
  using clock = std::chrono::steady_clock;
  const auto end = clock::now() + std::chrono::milliseconds(1500);
  std::atomic<int> failures{0}, transfers{0}, leds{0};
  std::atomic<bool> flooding{true};
  std::vector<std::thread> threads;

  // Thread 0 repeats version queries and expects the reply bytes 9 and 1. Thread 1 repeats clock
  // reads and expects the top byte of 1700000000, which is 0x65.
  for (int t = 0; t < 2; t++) {
    threads.emplace_back([&, t] {
      while (clock::now() < end) {
        u8 ver[2] = {0, 0};
        u8 tm[4] = {0};
        if (t == 0) {
          if (uart_transfer_cmd(0x05, nullptr, 0, ver, 2) || ver[0] != 9 ||
              ver[1] != 1)
            failures++;
        } else if (uart_transfer_cmd(0x30, nullptr, 0, tm, 4) ||
                   tm[3] != uint8_t(1700000000u >> 24)) {
          failures++;
        }
        transfers++;
      }
    });
  }
  threads.emplace_back([&] {
    for (uint8_t i = 0; clock::now() < end; i++) {
      u8 rgb[3] = {i, uint8_t(i + 1), uint8_t(i + 2)};
      // Each 3-byte send must return 16. Its count in leds is later compared with the 0x87 frames
      // the panel received.
      if (fp_transmit_tlv(0x87, rgb, 3) != 16)
        failures++;
      leds++;
      std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
  });
  threads.emplace_back([&] {
    for (uint8_t i = 1; clock::now() < end; i++) {
      // Unregisters only when its own registration returned 0.
      bool mine = fp_register_ble_recv_handler(count_frame) == 0;
      // The payload length cycles from 1 to 16, with every byte set to i. The 0x60 responder
      // echoes the payload, so back must equal out.
      Bytes out(size_t(i % 16 + 1), i), back(out.size());
      if (uart_transfer_cmd(0x60, out.data(), int(out.size()), back.data(),
                            int(back.size())) ||
          back != out)
        failures++;
      transfers++;
      if (mine)
        fp_unregister_ble_recv_handler();
    }
  });
  threads.emplace_back([&] {
    while (clock::now() < end) {
      if (proc_read("fp/nec_ir") != "0x1\n")
        failures++;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  int keys = 0;
  uint32_t last_ir = 0;
  std::thread flood([&] {
    // Alternates key down and up, and sends a new infrared code each round. last_ir keeps the
    // final code for the check after settle.
    for (uint32_t i = 0; flooding; i++) {
      panel->send_key(keys % 2 == 0);
      keys++;
      last_ir = 0x01000000u + i;
      panel->send_ir(0x00, last_ir);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  for (auto &t : threads)
    t.join();
  // The flood stops only after every worker has finished, so frames keep arriving during all
  // transfers. settle then lets pending frames be handled before anything is counted.
  flooding = false;
  flood.join();
  settle();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_GT(transfers.load(), 10);
  EXPECT_EQ(panel->bad_frames(), 0u) << "bytes of two frames mixed";
  EXPECT_EQ(panel->frames(0x87).size(), size_t(leds.load()));
  EXPECT_FALSE(log_has("wrong checksum"));
  EXPECT_EQ(log_count("fp: command retry"), 0);
  // every key frame gave one key event and its sync
  EXPECT_EQ(ksim_input_count(), size_t(2 * keys));
  auto codes = ir_codes();
  ASSERT_FALSE(codes.empty());
  EXPECT_EQ(codes.back(), last_ir);
}

} // namespace
