// SPDX-License-Identifier: GPL-2.0
#include <ksim/panel_model.hpp>

extern "C" {
#include "fp_uart.h"
}

#include <algorithm>
#include <stdexcept>

namespace ksim
{

namespace
{
using Clock = std::chrono::steady_clock;

// Large enough that no test's flood is lost on its way to the FIFO.
constexpr size_t kLineSize = 1 << 20;

// Renders a unit as its direction character followed by each byte in two-digit hex, so '<' with
// {0x02, 0x1f} gives "< 02 1f".
std::string hex_line(char dir, const Bytes &b)
{
    std::string s(1, dir);
    // Room for a space, two hex digits and the terminator.
    char buf[4];
    for (uint8_t x : b) {
        snprintf(buf, sizeof(buf), " %02x", x);
        s += buf;
    }
    return s;
}
} // namespace

// Builds the whole frame and returns its last two bytes.
std::pair<uint8_t, uint8_t> frame_checksum(uint8_t cmd, const Bytes &payload)
{
    Bytes f = build_frame(cmd, payload);
    return {f[f.size() - 2], f[f.size() - 1]};
}

Bytes build_frame(uint8_t cmd, const Bytes &payload, bool filler)
{
    // Room for PANEL_FRAME_MAX plus 16 bytes; f then shrinks to the length panel_frame_build
    // reports.
    Bytes f(PANEL_FRAME_MAX + 16);
    f.resize(panel_frame_build(f.data(), cmd, payload.data(), unsigned(payload.size()), filler));
    return f;
}

// The core calls these back with this as ctx; the initializer is positional, so its order must
// follow the fields of panel_core_ops.
const panel_core_ops PanelModel::kOps = {
    &PanelModel::on_received, &PanelModel::on_sent,   &PanelModel::on_cleared,
    &PanelModel::on_respond,  &PanelModel::on_now_ms,
};

// line_ is handed to panel_core_init by pointer and size.
PanelModel::PanelModel(unsigned irq) : irq_(irq), line_(kLineSize), core_()
{
    panel_core_init(&core_, &kOps, this, line_.data(), unsigned(line_.size()));
    // Every access within the 0x1000 bytes at kUartPhys goes to mmio_read or mmio_write with this
    // as ctx.
    ksim_mmio_ops ops{&PanelModel::mmio_read, &PanelModel::mmio_write, this};
    ksim_mmio_register(kUartPhys, 0x1000, &ops);
    // The pump thread starts last, once the core and the register window are set up.
    pump_ = std::thread([this] { pump(); });
}

PanelModel::~PanelModel()
{
    {
        // stop_ is set under m_ so the pump cannot miss it between its predicate check and its
        // wait.
        std::lock_guard<std::mutex> l(m_);
        stop_ = true;
    }
    cv_.notify_all();
    pump_.join();
    ksim_mmio_unregister(kUartPhys);
}

// -- the core's hooks, run with m_ held --

void PanelModel::on_received(void *ctx, const u8 *frame, unsigned len, bool good)
{
    auto *self = static_cast<PanelModel *>(ctx);
    // Every received unit is logged, good as '>' and bad as '!'; only good ones become frames.
    self->units_.push_back({good ? '>' : '!', Bytes(frame, frame + len)});
    // In a good frame byte 1 is the command and byte 2 the payload length, with the payload
    // starting at byte 3.
    if (good)
        self->frames_.push_back({frame[1], Bytes(frame + 3, frame + 3 + frame[2])});
}

void PanelModel::on_sent(void *ctx, const u8 *bytes, unsigned len)
{
    static_cast<PanelModel *>(ctx)->units_.push_back({'<', Bytes(bytes, bytes + len)});
}

void PanelModel::on_cleared(void *ctx)
{
    auto *self = static_cast<PanelModel *>(ctx);
    // Called by the core and by clear_wire; wire bytes, frames and the transcript are dropped
    // together.
    self->wire_.clear();
    self->frames_.clear();
    self->units_.clear();
}

int PanelModel::on_respond(void *ctx, u8 cmd, const u8 *payload, unsigned len, u8 *data)
{
    auto *self = static_cast<PanelModel *>(ctx);
    // A command without a responder falls back to the core's rule table.
    auto r = self->responders_.find(cmd);
    if (r == self->responders_.end())
        return PANEL_USE_TABLE;
    auto answer = r->second(Frame{cmd, Bytes(payload, payload + len)});
    // A responder that returns no value suppresses the answer.
    if (!answer)
        return PANEL_NO_ANSWER;
    // Longer answers are cut to 254 bytes, so a 300-byte answer yields 254.
    size_t n = std::min<size_t>(answer->size(), 254);
    std::copy_n(answer->begin(), n, data);
    return int(n);
}

u64 PanelModel::on_now_ms(void *)
{
    // Milliseconds on steady_clock, the clock pump uses to turn next back into a wake time.
    return u64(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
}

// -- the register block --

uint32_t PanelModel::mmio_read(void *ctx, uint64_t off)
{
    auto *self = static_cast<PanelModel *>(ctx);
    std::lock_guard<std::mutex> l(self->m_);
    uint32_t v = panel_core_read(&self->core_, unsigned(off));
    // A read that empties the FIFO wakes wait_drained and the pump.
    if (!self->core_.fifo_count)
        self->cv_.notify_all();
    return v;
}

void PanelModel::mmio_write(void *ctx, uint64_t off, uint32_t v)
{
    auto *self = static_cast<PanelModel *>(ctx);
    {
        std::lock_guard<std::mutex> l(self->m_);
        // Bytes written to the transmit register are recorded before the core sees them.
        if (off == UART_TXFIFO)
            self->wire_.push_back(uint8_t(v));
        panel_core_write(&self->core_, unsigned(off), v);
    }
    // Notified after m_ is released, so woken waiters can take it at once.
    self->cv_.notify_all();
}

// Raises the interrupt while the FIFO holds data and puts delayed answers
// on the line when they are due.
void PanelModel::pump()
{
    std::unique_lock<std::mutex> l(m_);
    while (!stop_) {
        u64 next = 0;
        // Due delayed answers move onto the line; held reports that others are still waiting, with
        // next as the due time in ms.
        bool held = panel_core_release(&core_, on_now_ms(nullptr), &next);
        if (panel_core_irq_pending(&core_)) {
            // m_ is not held across ksim_irq_raise; mmio_read and mmio_write both take m_.
            l.unlock();
            ksim_irq_raise(irq_);
            l.lock();
        }
        cv_.notify_all();
        // While busy the loop polls every 1 ms, or sooner when a held answer falls due.
        auto wake = Clock::now() + std::chrono::milliseconds(1);
        if (held)
            wake = std::min(wake, Clock::time_point(std::chrono::milliseconds(next)));
        bool busy = core_.fifo_count || core_.line_count;
        if (busy || held)
            cv_.wait_until(l, wake);
        else
            cv_.wait(l, [this] {
                // When idle it sleeps until stopped or until work arrives: line data, a delayed
                // answer, or FIFO data with an interrupt pending.
                return stop_ || core_.line_count || panel_core_delayed(&core_) ||
                       (core_.fifo_count && panel_core_irq_pending(&core_));
            });
    }
}

// -- what the driver sent --

Bytes PanelModel::wire() const
{
    std::lock_guard<std::mutex> l(m_);
    return wire_;
}

std::vector<Frame> PanelModel::frames() const
{
    std::lock_guard<std::mutex> l(m_);
    return frames_;
}

std::vector<Frame> PanelModel::frames(uint8_t cmd) const
{
    std::vector<Frame> out;
    // Filters a snapshot, so frames arriving meanwhile are not included.
    for (auto &f : frames())
        if (f.cmd == cmd)
            out.push_back(f);
    return out;
}

size_t PanelModel::bad_frames() const
{
    std::lock_guard<std::mutex> l(m_);
    return core_.bad_frames;
}

void PanelModel::clear_wire()
{
    std::lock_guard<std::mutex> l(m_);
    // Also resets the bad-frame count, which on_cleared leaves alone.
    on_cleared(this);
    core_.bad_frames = 0;
}

std::vector<std::string> PanelModel::transcript() const
{
    std::lock_guard<std::mutex> l(m_);
    std::vector<std::string> out;
    for (auto &u : units_)
        out.push_back(hex_line(u.dir, u.bytes));
    return out;
}

// -- answers --

void PanelModel::add_rule(const Rule &rule)
{
    panel_rule r{};
    r.cmd = rule.cmd;
    r.action = u8(rule.action);
    r.count = rule.count;
    r.param = rule.param;
    // Checked before m_ is taken, so an oversized rule throws without touching the core.
    if (rule.inject.size() > PANEL_INJECT_MAX)
        throw std::invalid_argument("panel model: more bytes to inject than a rule holds");
    r.ninject = unsigned(rule.inject.size());
    std::copy_n(rule.inject.begin(), r.ninject, r.inject);
    std::lock_guard<std::mutex> l(m_);
    // A nonzero return from the core is reported as std::length_error.
    if (panel_core_add_rule(&core_, &r))
        throw std::length_error("panel model: rule refused (bad action or too many rules)");
}

void PanelModel::clear_rules()
{
    std::lock_guard<std::mutex> l(m_);
    panel_core_clear_rules(&core_);
}

void PanelModel::set_answering(bool on)
{
    std::lock_guard<std::mutex> l(m_);
    core_.silent = !on;
}

void PanelModel::set_responder(uint8_t cmd, Responder fn)
{
    std::lock_guard<std::mutex> l(m_);
    // An empty function removes the responder, returning cmd to the rule table.
    if (fn)
        responders_[cmd] = std::move(fn);
    else
        responders_.erase(cmd);
}

int PanelModel::command(const std::string &line)
{
    // The core gets a NUL-terminated copy of the line.
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    int ret;
    {
        std::lock_guard<std::mutex> l(m_);
        ret = panel_core_command(&core_, buf.data());
    }
    cv_.notify_all();
    return ret;
}

PanelModel::State PanelModel::state() const
{
    std::lock_guard<std::mutex> l(m_);
    State s;
    // The panel_state base is copied from the core, and rtc is filled from panel_core_rtc.
    static_cast<panel_state &>(s) = core_.st;
    s.rtc = panel_core_rtc(&core_);
    return s;
}

void PanelModel::set_state(const State &s)
{
    std::lock_guard<std::mutex> l(m_);
    // Assigns only the panel_state part; rtc then goes through panel_core_set_rtc.
    core_.st = s;
    panel_core_set_rtc(&core_, s.rtc);
}

void PanelModel::run_clock(bool on)
{
    std::lock_guard<std::mutex> l(m_);
    panel_core_run_clock(&core_, on);
}

// -- unsolicited traffic --

void PanelModel::send_frame(uint8_t cmd, const Bytes &payload)
{
    {
        std::lock_guard<std::mutex> l(m_);
        panel_core_send_frame(&core_, cmd, payload.data(), unsigned(payload.size()));
    }
    cv_.notify_all();
}

void PanelModel::send_raw(const Bytes &bytes)
{
    {
        std::lock_guard<std::mutex> l(m_);
        panel_core_send_raw(&core_, bytes.data(), unsigned(bytes.size()));
    }
    cv_.notify_all();
}

void PanelModel::send_key(bool pressed)
{
    {
        std::lock_guard<std::mutex> l(m_);
        panel_core_send_key(&core_, pressed);
    }
    cv_.notify_all();
}

void PanelModel::send_ir(uint8_t kind, uint32_t code)
{
    {
        std::lock_guard<std::mutex> l(m_);
        panel_core_send_ir(&core_, kind, code);
    }
    cv_.notify_all();
}

void PanelModel::overrun(size_t lost)
{
    std::lock_guard<std::mutex> l(m_);
    core_.lose = unsigned(lost);
}

void PanelModel::tx_busy(int polls)
{
    std::lock_guard<std::mutex> l(m_);
    // Negative poll counts clamp to zero.
    core_.tx_busy = unsigned(std::max(polls, 0));
}

// -- flow --

bool PanelModel::wait_drained(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> l(m_);
    // Returns false if the core is still not idle after limit; notifications from reads, writes
    // and the pump make it recheck.
    return cv_.wait_for(l, limit, [this] { return panel_core_idle(&core_); });
}

size_t PanelModel::rx_fifo_level() const
{
    std::lock_guard<std::mutex> l(m_);
    return core_.fifo_count;
}

size_t PanelModel::pending() const
{
    std::lock_guard<std::mutex> l(m_);
    // Bytes on the line plus delayed answers still held.
    return core_.line_count + panel_core_delayed(&core_);
}

uint32_t PanelModel::control() const
{
    std::lock_guard<std::mutex> l(m_);
    return core_.ctrl;
}

} // namespace ksim
