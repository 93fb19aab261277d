// SPDX-License-Identifier: GPL-2.0
// Module load, probe and remove, with every failure path of probe.
#include "test_svc_helpers.hpp"

extern "C" {
#include <ksim/rtc.h>
}

#include <atomic>
#include <thread>

using fptest::FpFixture;

namespace {

class Probe : public FpFixture {
protected:
  void SetUp() override {
    probe_on_setup = false;
    FpFixture::SetUp();
  }
  // After a failed probe nothing of the device may be left.
  void expect_nothing_left() {
    EXPECT_EQ(main_fp, nullptr);
    EXPECT_EQ(ksim_threads_running(), 0);
    EXPECT_FALSE(ksim_irq_requested(fptest::kIrq));
    EXPECT_FALSE(ksim_proc_exists("fp"));
    EXPECT_FALSE(ksim_input_registered("quorvane front panel"));
  }
};

TEST_F(Probe, ProbeSetsUpInOrderAndRemoveUndoesIt) {
  ksim_mmio_poke(0xff800014, 0x12345678);
  ASSERT_EQ(probe(), 0);
  EXPECT_EQ(log_count("fp_init"), 1);
  auto seq = log_only({"fp_init", "fp_probe", "muxval 12342278"});
  EXPECT_EQ(seq, (std::vector<std::string>{"fp_init", "fp_probe",
                                           "muxval 12342278"}));
  EXPECT_EQ(ksim_mmio_peek(0xff800014), 0x12342278u);
  EXPECT_NE(main_fp, nullptr);
  EXPECT_EQ(main_fp->irq, fptest::kIrq);
  EXPECT_EQ(ksim_threads_running(), 1);
  EXPECT_TRUE(ksim_irq_requested(fptest::kIrq));
  EXPECT_TRUE(ksim_proc_exists("fp"));
  EXPECT_TRUE(ksim_input_registered("quorvane front panel"));
  // the UART is set up: threshold, receive interrupt on
  EXPECT_TRUE(panel->control() & (1u << 27));
  // the version query is the last thing probe sends
  auto f = panel->frames();
  ASSERT_FALSE(f.empty());
  EXPECT_EQ(f.back().cmd, 0x05);
  EXPECT_EQ(sent(0x05).size(), 1u);

  remove();
  EXPECT_EQ(log_count("fp_remove"), 1);
  expect_nothing_left();
  ksim_module_unload("panelmcu");
  EXPECT_EQ(log_count("fp_exit"), 1);
  ASSERT_EQ(ksim_module_load("panelmcu"), 0); // TearDown unloads again
}

// The UART stays mapped from the first probe to module exit, across
// unbind and bind; module exit releases it.
TEST_F(Probe, ModuleExitReleasesTheUartMapping) {
  ASSERT_EQ(probe(), 0);
  EXPECT_EQ(ksim_mmio_mapped(), 1);
  remove();
  ASSERT_EQ(probe(), 0);
  EXPECT_EQ(ksim_mmio_mapped(), 1) << "one mapping for the module's life";
  remove();
  EXPECT_EQ(ksim_mmio_mapped(), 1);
  ksim_module_unload("panelmcu");
  EXPECT_EQ(ksim_mmio_mapped(), 0);
  ASSERT_EQ(ksim_module_load("panelmcu"), 0); // TearDown unloads again
  ASSERT_EQ(probe(), 0);
  EXPECT_EQ(proc_read("fp/fp_version"), "1.9\n") << "mapped again";
}

TEST_F(Probe, RecordAllocationFailure) {
  ksim_fault_set(KSIM_FAULT_KMALLOC, 1);
  EXPECT_EQ(probe(), -14);
  EXPECT_EQ(log_count("fp_probe"), 1);
  expect_nothing_left();
}

TEST_F(Probe, MissingIrqResource) {
  with_irq = false;
  EXPECT_EQ(probe(), -14);
  EXPECT_EQ(log_count("fp irq not found"), 1);
  expect_nothing_left();
}

TEST_F(Probe, WorkerCreationFailure) {
  ksim_fault_set(KSIM_FAULT_KTHREAD, 1);
  EXPECT_EQ(probe(), -14);
  EXPECT_EQ(log_count("fp: cannot start fp_work"), 1);
  expect_nothing_left();
}

TEST_F(Probe, RingAllocationFailureStopsTheWorker) {
  ksim_fault_set(KSIM_FAULT_KMALLOC, 2); // record first, ring second
  EXPECT_EQ(probe(), -14);
  EXPECT_EQ(log_count("fp: no memory for the receive ring"), 1);
  expect_nothing_left();
}

TEST_F(Probe, IrqRequestFailureStopsTheWorkerAndFreesTheRing) {
  ksim_fault_set(KSIM_FAULT_IRQ, 1);
  EXPECT_EQ(probe(), -14);
  EXPECT_EQ(log_count("setup irq failed"), 1);
  expect_nothing_left();
  // the device can be probed again afterwards
  remove();
  EXPECT_EQ(probe(), 0);
  EXPECT_NE(main_fp, nullptr);
}

TEST_F(Probe, InputRegistrationFailureDoesNotFailProbe) {
  ksim_fault_set(KSIM_FAULT_INPUT_REGISTER, 1);
  ASSERT_EQ(probe(), 0);
  EXPECT_EQ(log_count("register frontpanel input device failed!"), 1);
  EXPECT_FALSE(ksim_input_registered("quorvane front panel"));
  panel->send_key(true);
  settle();
  EXPECT_EQ(ksim_input_count(), 0u);
  clear_records();
  ksim_fault_set(KSIM_FAULT_INPUT_ALLOC, 1);
  remove();
  ASSERT_EQ(probe(), 0);
  EXPECT_EQ(log_count("register frontpanel input device failed!"), 1);
}

TEST_F(Probe, SilentPanelDoesNotFailProbe) {
  panel->set_answering(false);
  ASSERT_EQ(probe(), 0);
  EXPECT_GE(log_count("fp_write_cmd(5) timeout..."), 4);
  EXPECT_FALSE(ksim_proc_exists("fp/nec_ir"));
  EXPECT_EQ(uart_transfer_cmd(0x05, nullptr, 0, nullptr, -1), -2);
}

TEST_F(Probe, TransfersWithoutADeviceFailCleanly) {
  EXPECT_EQ(uart_transfer_cmd(0x05, nullptr, 0, nullptr, -1), -ENODEV);
  EXPECT_EQ(fp_set_dvbt_5v_onoff(1), -ENODEV);
}

// The worker leaves only when kthread_stop() asks: a thread function that
// returns on its own is gone before kthread_stop() reaches it.
TEST_F(Probe, RepeatedBindAndUnbindStopTheWorkerOnlyThroughKthreadStop) {
  for (int i = 0; i < 8; i++) {
    ASSERT_EQ(probe(), 0);
    remove();
    ASSERT_EQ(ksim_context_violations(), 0) << "cycle " << i;
  }
  EXPECT_EQ(ksim_threads_running(), 0);
}

// Unbinding while calls are in flight: an exported transfer, proc reads
// and RTC reads keep running against slow replies; none may touch the
// record after it is freed (AddressSanitizer watches), and each ends with
// a result.
TEST_F(Probe, UnbindWhileCallsAreInFlight) {
  ASSERT_EQ(probe(), 0);
  // every reply takes a while, so calls are caught mid-transfer
  panel->add_rule(fptest::rule(0, ksim::PanelModel::Action::Delay, -1, 20));
  std::atomic<bool> stop{false};
  std::atomic<int> calls{0};
  std::vector<std::thread> users;
  users.emplace_back([&] {
    while (!stop) {
      uart_transfer_cmd(0x05, nullptr, 0, nullptr, -1);
      calls++;
    }
  });
  users.emplace_back([&] {
    while (!stop) {
      fp_set_dvbt_5v_onoff(1);
      calls++;
    }
  });
  users.emplace_back([&] {
    char buf[64];
    while (!stop) {
      ksim_proc_read("fp/rtc", buf, sizeof(buf));
      calls++;
    }
  });
  users.emplace_back([&] {
    while (!stop) {
      rtc_time tm{};
      ksim_rtc_read_time("rtc0", &tm);
      calls++;
    }
  });
  ASSERT_TRUE(fptest::wait_for([&] { return calls > 4; }));
  remove();
  int after = calls;
  // calls that start now fail at once
  EXPECT_EQ(uart_transfer_cmd(0x05, nullptr, 0, nullptr, -1), -ENODEV);
  stop = true;
  for (auto &t : users)
    t.join();
  EXPECT_GE(calls, after);
}

} // namespace
