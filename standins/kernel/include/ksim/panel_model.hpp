// SPDX-License-Identifier: GPL-2.0
//
// ksim: the box's UART and the front-panel microcontroller behind it, for
// the driver's tests in user space.
//
// What the driver meets (registers, receive FIFO and overrun, the
// microcontroller's receiver, command table, fault rules, unsolicited key
// and infrared frames) is the shared microcontroller core
// (standins/microcontroller/core), the same one fpsim runs inside a test
// guest's kernel. This class is its user-space host: it claims the register
// block at 0xFF804000, serialises the core behind a mutex, raises the
// driver's interrupt from a pump thread while the receive FIFO holds data
// and the receive interrupt is enabled, releases delayed answers on time,
// and records what the driver sent.
#pragma once

#include <ksim/ksim.h>

extern "C" {
#include <panel_core.h>
}

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace ksim
{

using Bytes = std::vector<uint8_t>;

struct Frame {
    uint8_t cmd = 0;
    Bytes payload;
};

// A frame on the wire: 7F, command, length, payload, two checksum bytes,
// and with filler 5A up to a multiple of 16.
Bytes build_frame(uint8_t cmd, const Bytes &payload, bool filler = false);
// The two checksum bytes over command, length and payload.
std::pair<uint8_t, uint8_t> frame_checksum(uint8_t cmd, const Bytes &payload);

class PanelModel
{
  public:
    static constexpr uint64_t kUartPhys = 0xFF804000;
    static constexpr uint64_t kMuxPhys = 0xFF800000;
    static constexpr uint64_t kGpioPhys = 0xFF634400;
    static constexpr size_t kRxFifo = PANEL_FIFO_SIZE;

    // In the order of the core's enum panel_action.
    enum class Action { Drop, Delay, Corrupt, Missize, Before, After, Split };
    // Every rule that matches an answer applies to it; a drop wins.
    struct Rule {
        uint8_t cmd = 0; // 0: any command that gets an answer
        Action action = Action::Drop;
        int count = 1; // answers it applies to; -1 for all
        int param = 0; // Delay: milliseconds; Missize: extra data bytes (<0 fewer)
        Bytes inject;  // Before/After/Split: bytes put before/after/into it
    };
    // Answer data for a command; nullopt: no answer.
    using Responder = std::function<std::optional<Bytes>(const Frame &)>;

    explicit PanelModel(unsigned irq = 42);
    ~PanelModel();
    PanelModel(const PanelModel &) = delete;
    PanelModel &operator=(const PanelModel &) = delete;

    // -- what the driver sent --
    Bytes wire() const;                // every byte written to the TX FIFO
    std::vector<Frame> frames() const; // frames decoded with a good checksum
    std::vector<Frame> frames(uint8_t cmd) const;
    size_t bad_frames() const; // frames the panel could not decode
    void clear_wire();
    // Both directions in order, one line a frame or unit: "> 7f 05 ..." from
    // the driver, "! ..." from the driver with a bad check, "< ..." from the
    // panel. The same as fpsim's /proc/fpsim/wire.
    std::vector<std::string> transcript() const;

    // -- answers --
    // Throws for more than PANEL_INJECT_MAX bytes to inject, a bad action or
    // more than PANEL_RULES_MAX rules in force.
    void add_rule(const Rule &rule);
    void clear_rules();
    void set_answering(bool on);
    void set_responder(uint8_t cmd, Responder fn);
    // One command of the core's control language (as /proc/fpsim/control
    // takes it); 0 or -EINVAL.
    int command(const std::string &line);

    // -- state behind the command table --
    struct State : panel_state {
        State() : panel_state() { panel_state_default(this); }
    };
    // state().rtc is the clock as it reads now.
    State state() const;
    void set_state(const State &s);
    // The panel's clock runs on from the last time it was set, in whole
    // seconds of the host's steady clock, also while the box is off (off by
    // default: the clock then reads what it was set to).
    void run_clock(bool on);

    // -- unsolicited traffic --
    void send_frame(uint8_t cmd, const Bytes &payload);
    void send_raw(const Bytes &bytes);
    void send_key(bool pressed);
    void send_ir(uint8_t kind, uint32_t code);
    // The next n bytes to be received are lost and the overrun flag is set.
    void overrun(size_t lost);
    // The next n status reads show the transmit FIFO full.
    void tx_busy(int polls);

    // -- flow --
    // True once nothing waits to be received and the RX FIFO is empty.
    bool wait_drained(std::chrono::milliseconds limit);
    size_t rx_fifo_level() const;
    size_t pending() const;
    uint32_t control() const;

  private:
    struct Unit {
        char dir; // '>' from the driver, '!' bad, '<' from the panel
        Bytes bytes;
    };
    static const panel_core_ops kOps;
    static uint32_t mmio_read(void *ctx, uint64_t off);
    static void mmio_write(void *ctx, uint64_t off, uint32_t v);
    static void on_received(void *ctx, const u8 *frame, unsigned len, bool good);
    static void on_sent(void *ctx, const u8 *bytes, unsigned len);
    static void on_cleared(void *ctx);
    static int on_respond(void *ctx, u8 cmd, const u8 *payload, unsigned len, u8 *data);
    static u64 on_now_ms(void *ctx);
    void pump();

    unsigned irq_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;

    // the core and the line to its UART (bytes sent, not yet in the FIFO)
    Bytes line_;
    panel_core core_;
    std::map<uint8_t, Responder> responders_;

    // records
    Bytes wire_;
    std::vector<Frame> frames_;
    std::vector<Unit> units_;

    std::thread pump_;
};

} // namespace ksim
