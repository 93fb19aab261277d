// SPDX-License-Identifier: GPL-2.0
//
// Test fixture for the front-panel driver running on the simulated kernel
// (ksim) and microcontroller (ksim::PanelModel).
//
// SetUp() loads basemod and panelmcu, adds the platform device (IRQ 42,
// compatible "quorvane, panelmcu") so that probe runs against the panel
// model, and waits until probe's traffic has settled. TearDown() removes the
// device, unloads both modules and checks that every allocation, thread and
// mapping was released, and that nothing slept in atomic context.
//
// To change what probe meets, set the members below in the test's own
// SetUp() before calling FpFixture::SetUp():
//   hz             tick rate (a transfer attempt waits 25 jiffies)
//   model_id       basemod's model number (<0: no identity store)
//   panel_state    the microcontroller's clock, flags, version ...
//   probe_on_setup false: call probe() yourself (e.g. after ksim_fault_set)
//   with_irq       false: the device has no IRQ resource
//
// Observing: panel->frames()/wire() (what the driver sent), log lines
// (exact text without the newline, with their level), input events, proc
// values (proc_read("fp/led_color")), codes given to the infrared sink.
// Acting: panel->send_key()/send_ir()/send_frame()/add_rule(), proc_write(),
// settle() (waits until everything sent by the panel has been consumed).
#pragma once

#include <gtest/gtest.h>

#include <ksim/ksim.h>
#include <ksim/panel_model.hpp>

extern "C" {
#include "fp.h"
}

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fptest {

constexpr unsigned kIrq = 42;

inline std::string hex(const ksim::Bytes &b) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < b.size(); i++) {
    snprintf(buf, sizeof(buf), i ? " %02x" : "%02x", b[i]);
    s += buf;
  }
  return s;
}

// Polls pred every millisecond for up to limit_ms.
inline bool wait_for(const std::function<bool()> &pred, int limit_ms = 3000) {
  auto end = std::chrono::steady_clock::now() +
             std::chrono::milliseconds(limit_ms);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class FpFixture : public ::testing::Test {
protected:
  unsigned hz = 250;
  int model_id = 25;
  bool probe_on_setup = true;
  bool with_irq = true;
  ksim::PanelModel::State panel_state;
  std::unique_ptr<ksim::PanelModel> panel;
  int probe_result = 0;

  void SetUp() override {
    ksim_reset();
    ksim_set_hz(hz);
    if (getenv("KSIM_LOG"))
      ksim_log_echo(true);
    allocs_before_ = ksim_alloc_outstanding();
    panel = std::make_unique<ksim::PanelModel>(kIrq);
    panel->set_state(panel_state);
    ASSERT_EQ(ksim_module_load("basemod"), 0);
    basemod_sim_set_model_id(model_id);
    ASSERT_EQ(ksim_module_load("panelmcu"), 0);
    if (probe_on_setup) {
      probe_result = probe();
      ASSERT_EQ(probe_result, 0);
    }
  }

  void TearDown() override {
    remove();
    ksim_module_unload("panelmcu");
    ksim_module_unload("basemod");
    panel.reset();
    EXPECT_EQ(ksim_alloc_outstanding(), allocs_before_) << "leaked kmalloc";
    EXPECT_EQ(ksim_threads_running(), 0) << "kernel thread left running";
    EXPECT_EQ(ksim_mmio_mapped(), 0) << "mapping left after module exit";
    EXPECT_FALSE(ksim_irq_requested(kIrq));
    EXPECT_EQ(ksim_context_violations(), 0)
        << "slept in atomic context, or a kthread returned on its own";
  }

  // Adds the device (runs probe) and waits for probe's traffic to settle.
  int probe() {
    pdev_.num_resources = with_irq ? 1 : 0;
    int ret = ksim_platform_device_add(&pdev_);
    added_ = true;
    if (ret == 0)
      settle();
    return ret;
  }

  void remove() {
    if (added_)
      ksim_platform_device_del(&pdev_);
    added_ = false;
  }

  // Waits until the panel has nothing left to send and the driver has
  // consumed everything it received.
  void settle(int limit_ms = 5000) {
    auto end = std::chrono::steady_clock::now() +
               std::chrono::milliseconds(limit_ms);
    int stable = 0;
    while (stable < 3 && std::chrono::steady_clock::now() < end) {
      bool idle = panel->wait_drained(std::chrono::milliseconds(50));
      // a handler still running finishes before this returns
      ksim_irq_raise(kIrq);
      fp_link *fp = main_fp;
      bool consumed = !fp || __atomic_load_n(&fp->rx_head, __ATOMIC_ACQUIRE) ==
                                 __atomic_load_n(&fp->rx_tail, __ATOMIC_ACQUIRE);
      stable = idle && consumed ? stable + 1 : 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  std::vector<ksim_log_line> log_lines() const {
    std::vector<ksim_log_line> out;
    ksim_log_line l;
    for (size_t i = 0; ksim_log_get(i, &l); i++)
      out.push_back(l);
    return out;
  }
  std::vector<std::string> log() const {
    std::vector<std::string> out;
    for (auto &l : log_lines())
      out.emplace_back(l.text);
    return out;
  }
  // Lines equal to text (without the newline).
  int log_count(const std::string &text) const {
    int n = 0;
    for (auto &l : log_lines())
      n += text == l.text;
    return n;
  }
  bool log_has(const std::string &part) const {
    for (auto &l : log_lines())
      if (std::string(l.text).find(part) != std::string::npos)
        return true;
    return false;
  }
  // Level of the first line equal to text; KSIM_LOGLEVEL_DEFAULT for the
  // default level, -100 when there is no such line.
  int log_level(const std::string &text) const {
    for (auto &l : log_lines())
      if (text == l.text)
        return l.level;
    return -100;
  }
  // Lines equal to one of texts, in log order (for checking sequences).
  std::vector<std::string> log_only(const std::vector<std::string> &texts) {
    std::vector<std::string> out;
    for (auto &l : log())
      for (auto &t : texts)
        if (l == t)
          out.push_back(l);
    return out;
  }

  std::vector<ksim_input_event> events() const {
    std::vector<ksim_input_event> out;
    ksim_input_event e;
    for (size_t i = 0; ksim_input_get(i, &e); i++)
      out.push_back(e);
    return out;
  }

  // Reads /proc/<path>; "<error -N>" when the read fails.
  std::string proc_read(const std::string &path) {
    char buf[4096];
    ssize_t n = ksim_proc_read(path.c_str(), buf, sizeof(buf));
    if (n < 0)
      return "<error " + std::to_string(n) + ">";
    return std::string(buf, size_t(n));
  }
  // Writes /proc/<path>; returns bytes written or -errno.
  ssize_t proc_write(const std::string &path, const std::string &value) {
    return ksim_proc_write(path.c_str(), value.data(), value.size());
  }

  std::vector<uint32_t> ir_codes() {
    uint32_t codes[64];
    int n = basemod_ir_history(codes, 64);
    return std::vector<uint32_t>(codes, codes + n);
  }

  // Payloads of the frames with this command that the driver sent.
  std::vector<ksim::Bytes> sent(uint8_t cmd) const {
    std::vector<ksim::Bytes> out;
    for (auto &f : panel->frames(cmd))
      out.push_back(f.payload);
    return out;
  }

  // Clears wire, log and input records (e.g. after probe).
  void clear_records() {
    panel->clear_wire();
    ksim_log_clear();
    ksim_input_clear();
    ksim_mmio_clear_log();
  }

private:
  static platform_device make_device(resource *res) {
    platform_device p;
    memset(&p, 0, sizeof(p));
    p.name = "panelmcu";
    p.id = -1;
    p.dev.of_compatible = "quorvane, panelmcu";
    p.num_resources = 1;
    p.resource = res;
    return p;
  }
  resource res_[1] = {{kIrq, kIrq, "fp", IORESOURCE_IRQ}};
  platform_device pdev_ = make_device(res_);
  bool added_ = false;
  long allocs_before_ = 0;
};

} // namespace fptest
