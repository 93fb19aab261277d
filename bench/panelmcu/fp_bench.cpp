// SPDX-License-Identifier: GPL-2.0
// Workload for the front-panel link benchmark (bench/panelmcu/run): the driver
// on the simulated kernel and panel, either receiving a stream of frames
// or doing command transfers that the panel answers at once.
//
//   fp_bench bytes <frames>      <frames> frames of 16 bytes (cmd 0x44,
//                                11 payload bytes) through the interrupt
//                                handler, worker and state machine
//   fp_bench transfers <count>   <count> transfers of 0x05 (2 reply bytes)
#include <ksim/ksim.h>
#include <ksim/panel_model.hpp>

extern "C" {
#include "fp.h"
}

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

namespace
{

constexpr unsigned kIrq = 42;

bool consumed()
{
    fp_link *fp = main_fp;
    return __atomic_load_n(&fp->rx_head, __ATOMIC_ACQUIRE) ==
           __atomic_load_n(&fp->rx_tail, __ATOMIC_ACQUIRE);
}

void settle(ksim::PanelModel &panel)
{
    for (int stable = 0; stable < 3;) {
        bool idle = panel.wait_drained(std::chrono::milliseconds(100));
        ksim_irq_raise(kIrq);
        stable = idle && consumed() ? stable + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: fp_bench bytes|transfers <count>\n");
        return 2;
    }
    std::string mode = argv[1];
    long count = strtol(argv[2], nullptr, 10);
    ksim_reset();
    ksim_set_hz(20); // long time-outs: slow valgrind runs never retry
    auto panel = std::make_unique<ksim::PanelModel>(kIrq);
    resource res = {kIrq, kIrq, "fp", IORESOURCE_IRQ};
    platform_device pdev;
    memset(&pdev, 0, sizeof(pdev));
    pdev.name = "panelmcu";
    pdev.dev.of_compatible = "quorvane, panelmcu";
    pdev.num_resources = 1;
    pdev.resource = &res;
    if (ksim_module_load("basemod") || ksim_module_load("panelmcu") ||
        ksim_platform_device_add(&pdev)) {
        fprintf(stderr, "fp_bench: probe failed\n");
        return 1;
    }
    settle(*panel);

    int failed = 0;
    if (mode == "bytes") {
        ksim::Bytes stream;
        ksim::Bytes payload(11, 0x11);
        for (long i = 0; i < count; i++) {
            payload[0] = uint8_t(i);
            ksim::Bytes f = ksim::build_frame(0x44, payload);
            stream.insert(stream.end(), f.begin(), f.end());
        }
        panel->send_raw(stream);
        settle(*panel);
    } else if (mode == "transfers") {
        for (long i = 0; i < count; i++) {
            u8 ver[2];
            failed += fp_transfer_cmd(main_fp, 0x05, nullptr, 0, ver, 2) != 0;
        }
    } else {
        fprintf(stderr, "fp_bench: unknown mode %s\n", mode.c_str());
        return 2;
    }

    size_t retries = 0;
    ksim_log_line l;
    for (size_t i = 0; ksim_log_get(i, &l); i++)
        retries +=
            strstr(l.text, "retry") != nullptr || strstr(l.text, "wrong checksum") != nullptr;
    ksim_platform_device_del(&pdev);
    ksim_module_unload("panelmcu");
    ksim_module_unload("basemod");
    panel.reset();
    printf("fp_bench %s %ld failed %d retries %zu\n", mode.c_str(), count, failed, retries);
    return failed || retries ? 1 : 0;
}
