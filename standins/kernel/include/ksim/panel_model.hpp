// SPDX-License-Identifier: GPL-2.0
//
// ksim: the box's UART (register level) and, behind it, a model of the
// front-panel microcontroller.
//
// The UART claims the register block at 0xFF804000: transmit FIFO (0x00),
// receive FIFO (0x04), control (0x08: bit 23 receive FIFO reset, bit 24
// clear error, bit 27 receive interrupt enable), status (0x0C: bit 20
// receive FIFO empty, bit 21 transmit FIFO full, bit 24 overrun) and the
// threshold register (0x10). A pump thread moves bytes the microcontroller
// sends into the receive FIFO (64 bytes) and raises the interrupt while the
// FIFO holds data and the interrupt is enabled.
//
// The microcontroller decodes every frame the driver writes, records it,
// and answers the command table (version, clock, wake-up, power-on reason,
// power-off, settings; LED frames are recorded, not answered). Rules change
// its answers: drop, delay, corrupt, mis-size, or put another frame before
// or into the middle of the answer.
#pragma once

#include <ksim/ksim.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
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
    static constexpr size_t kRxFifo = 64;

    enum class Action { Drop, Delay, Corrupt, Missize, Before, After, Split };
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

    // -- answers --
    void add_rule(const Rule &rule);
    void clear_rules();
    void set_answering(bool on);
    void set_responder(uint8_t cmd, Responder fn);

    // -- state behind the command table --
    struct State {
        uint8_t version_minor = 9, version_major = 1;
        uint32_t rtc = 1700000000, wakeup = 0;
        uint8_t rtc_valid = 1, wakeup_valid = 0;
        uint8_t poweron_reason = 0;
        uint8_t nec_ir = 0, dvbt_5v = 0, phy_powered = 0, backlight = 0xff;
        bool powered_off = false;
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
    void send_key(bool pressed) { send_frame(0x26, {uint8_t(pressed ? 1 : 0)}); }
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
    static uint32_t mmio_read(void *ctx, uint64_t off);
    static void mmio_write(void *ctx, uint64_t off, uint32_t v);
    uint32_t read_reg(uint64_t off);
    void write_reg(uint64_t off, uint32_t v);
    void tx_byte(uint8_t b);
    void on_frame(const Frame &f);
    std::optional<Bytes> answer(const Frame &f);
    void queue_locked(const Bytes &bytes);
    void pump();

    unsigned irq_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::thread pump_;

    // UART
    uint32_t ctrl_ = 0, thresh_ = 0;
    bool overrun_flag_ = false;
    size_t lose_ = 0;
    int tx_busy_ = 0;
    std::deque<uint8_t> rx_fifo_;
    std::deque<uint8_t> pending_;
    std::multimap<std::chrono::steady_clock::time_point, Bytes> scheduled_;

    // panel side
    State st_;
    bool clock_runs_ = false;
    std::chrono::steady_clock::time_point rtc_set_at_ = std::chrono::steady_clock::now();
    uint32_t rtc_now() const;
    bool answering_ = true;
    std::vector<Rule> rules_;
    std::map<uint8_t, Responder> responders_;
    Bytes wire_;
    std::vector<Frame> frames_;
    size_t bad_ = 0;
    int ps_ = 0; // parser state
    Frame cur_;
    unsigned need_ = 0;
    uint8_t s1_ = 0;
};

} // namespace ksim
