// SPDX-License-Identifier: GPL-2.0
#include <ksim/panel_model.hpp>

namespace ksim
{

namespace
{
constexpr uint32_t kCtrlRxReset = 1u << 23;
constexpr uint32_t kCtrlClearErr = 1u << 24;
constexpr uint32_t kCtrlRxIrq = 1u << 27;
constexpr uint32_t kStRxEmpty = 1u << 20;
constexpr uint32_t kStTxFull = 1u << 21;
constexpr uint32_t kStOverrun = 1u << 24;

uint32_t le32(const Bytes &p)
{
    if (p.size() < 4)
        return 0;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

Bytes to_le32(uint32_t v)
{
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
} // namespace

std::pair<uint8_t, uint8_t> frame_checksum(uint8_t cmd, const Bytes &payload)
{
    Bytes body{cmd, uint8_t(payload.size())};
    body.insert(body.end(), payload.begin(), payload.end());
    uint8_t s1 = 0, s2 = 0;
    size_t n = (payload.size() + 2) % 256;
    for (size_t i = 0; i < n; i++) {
        s1 = uint8_t(s1 + body[i]);
        s2 = uint8_t(s2 + s1);
    }
    return {s1, s2};
}

Bytes build_frame(uint8_t cmd, const Bytes &payload, bool filler)
{
    Bytes f{0x7f, cmd, uint8_t(payload.size())};
    f.insert(f.end(), payload.begin(), payload.end());
    auto [s1, s2] = frame_checksum(cmd, payload);
    f.push_back(s1);
    f.push_back(s2);
    while (filler && f.size() % 16)
        f.push_back(0x5a);
    return f;
}

PanelModel::PanelModel(unsigned irq) : irq_(irq)
{
    ksim_mmio_ops ops{&PanelModel::mmio_read, &PanelModel::mmio_write, this};
    ksim_mmio_register(kUartPhys, 0x1000, &ops);
    pump_ = std::thread([this] { pump(); });
}

PanelModel::~PanelModel()
{
    {
        std::lock_guard<std::mutex> l(m_);
        stop_ = true;
    }
    cv_.notify_all();
    pump_.join();
    ksim_mmio_unregister(kUartPhys);
}

uint32_t PanelModel::mmio_read(void *ctx, uint64_t off)
{
    return static_cast<PanelModel *>(ctx)->read_reg(off);
}

void PanelModel::mmio_write(void *ctx, uint64_t off, uint32_t v)
{
    static_cast<PanelModel *>(ctx)->write_reg(off, v);
}

uint32_t PanelModel::read_reg(uint64_t off)
{
    std::lock_guard<std::mutex> l(m_);
    switch (off) {
    case 0x04: {
        if (rx_fifo_.empty())
            return 0;
        uint8_t b = rx_fifo_.front();
        rx_fifo_.pop_front();
        if (rx_fifo_.empty())
            cv_.notify_all();
        return b;
    }
    case 0x08:
        return ctrl_;
    case 0x0c: {
        uint32_t s = 0;
        if (rx_fifo_.empty())
            s |= kStRxEmpty;
        if (tx_busy_ > 0) {
            tx_busy_--;
            s |= kStTxFull;
        }
        if (overrun_flag_)
            s |= kStOverrun;
        return s;
    }
    case 0x10:
        return thresh_;
    default:
        return 0;
    }
}

void PanelModel::write_reg(uint64_t off, uint32_t v)
{
    std::unique_lock<std::mutex> l(m_);
    switch (off) {
    case 0x00:
        tx_byte(uint8_t(v));
        break;
    case 0x08: {
        uint32_t rising = v & ~ctrl_;
        ctrl_ = v;
        if (rising & kCtrlRxReset)
            rx_fifo_.clear();
        if (rising & kCtrlClearErr)
            overrun_flag_ = false;
        cv_.notify_all();
        break;
    }
    case 0x10:
        thresh_ = v;
        break;
    default:
        break;
    }
}

// Decodes the driver's frames like the panel's own receiver does.
void PanelModel::tx_byte(uint8_t b)
{
    wire_.push_back(b);
    switch (ps_) {
    case 0:
        if (b == 0x7f)
            ps_ = 1;
        break;
    case 1:
        if (b == 0x00 || b == 0x7f) {
            ps_ = 0;
            bad_++;
            break;
        }
        cur_ = Frame{b, {}};
        ps_ = 2;
        break;
    case 2:
        need_ = b;
        ps_ = need_ ? 3 : 4;
        break;
    case 3:
        cur_.payload.push_back(b);
        if (cur_.payload.size() == need_)
            ps_ = 4;
        break;
    case 4:
        s1_ = b;
        ps_ = 5;
        break;
    case 5: {
        ps_ = 0;
        auto [s1, s2] = frame_checksum(cur_.cmd, cur_.payload);
        if (s1 != s1_ || s2 != b) {
            bad_++;
            break;
        }
        frames_.push_back(cur_);
        on_frame(cur_);
        break;
    }
    }
}

std::optional<Bytes> PanelModel::answer(const Frame &f)
{
    const Bytes &p = f.payload;
    auto byte0 = [&p]() { return p.empty() ? uint8_t(0) : p[0]; };
    auto r = responders_.find(f.cmd);
    if (r != responders_.end())
        return r->second(f);
    switch (f.cmd) {
    case 0x05:
        return Bytes{st_.version_minor, st_.version_major};
    case 0x12:
        st_.nec_ir = byte0();
        return Bytes{};
    case 0x30:
        return to_le32(rtc_now());
    case 0x31:
        return Bytes{st_.rtc_valid};
    case 0x32:
        st_.rtc = le32(p);
        rtc_set_at_ = std::chrono::steady_clock::now();
        return Bytes{};
    case 0x33:
        st_.rtc_valid = byte0();
        return Bytes{};
    case 0x38:
        return to_le32(st_.wakeup);
    case 0x39:
        return Bytes{st_.wakeup_valid};
    case 0x3a:
        st_.wakeup = le32(p);
        return Bytes{};
    case 0x3b:
        st_.wakeup_valid = byte0();
        return Bytes{};
    case 0x50:
        return Bytes{st_.poweron_reason};
    case 0x51:
        st_.poweron_reason = 0;
        return Bytes{};
    case 0x52:
        st_.powered_off = true;
        return Bytes{};
    case 0x8d:
        st_.dvbt_5v = byte0();
        return Bytes{};
    case 0x8e:
        st_.phy_powered = byte0();
        return Bytes{};
    case 0x8f:
        st_.backlight = byte0();
        return Bytes{};
    default:
        return std::nullopt; // LED frames and unknown commands
    }
}

void PanelModel::on_frame(const Frame &f)
{
    auto data = answer(f);
    if (!data || !answering_)
        return;
    // the first payload byte of an answer is a status byte (0)
    Bytes payload{0};
    payload.insert(payload.end(), data->begin(), data->end());
    Bytes out;
    Bytes before, after;
    int delay_ms = 0;
    bool drop = false, corrupt = false;
    std::optional<Bytes> split;
    for (auto &rule : rules_) {
        if (rule.count == 0 || (rule.cmd && rule.cmd != f.cmd))
            continue;
        if (rule.count > 0)
            rule.count--;
        switch (rule.action) {
        case Action::Drop:
            drop = true;
            break;
        case Action::Delay:
            delay_ms = rule.param;
            break;
        case Action::Corrupt:
            corrupt = true;
            break;
        case Action::Missize:
            if (rule.param > 0)
                payload.insert(payload.end(), size_t(rule.param), 0xee);
            else
                payload.resize(size_t(std::max<long>(0, long(payload.size()) + rule.param)));
            break;
        case Action::Before:
            before.insert(before.end(), rule.inject.begin(), rule.inject.end());
            break;
        case Action::After:
            after.insert(after.end(), rule.inject.begin(), rule.inject.end());
            break;
        case Action::Split:
            split = rule.inject;
            break;
        }
        break; // one rule per answer
    }
    if (drop)
        return;
    out = build_frame(f.cmd, payload);
    if (corrupt)
        out.back() ^= 0x01;
    if (split)
        out.insert(out.begin() + long(out.size() / 2), split->begin(), split->end());
    before.insert(before.end(), out.begin(), out.end());
    before.insert(before.end(), after.begin(), after.end());
    if (delay_ms > 0) {
        scheduled_.emplace(std::chrono::steady_clock::now() + std::chrono::milliseconds(delay_ms),
                           before);
    } else {
        queue_locked(before);
    }
    cv_.notify_all();
}

void PanelModel::queue_locked(const Bytes &bytes)
{
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

void PanelModel::pump()
{
    std::unique_lock<std::mutex> l(m_);
    while (!stop_) {
        auto now = std::chrono::steady_clock::now();
        while (!scheduled_.empty() && scheduled_.begin()->first <= now) {
            queue_locked(scheduled_.begin()->second);
            scheduled_.erase(scheduled_.begin());
        }
        while (!pending_.empty() && rx_fifo_.size() < kRxFifo) {
            uint8_t b = pending_.front();
            pending_.pop_front();
            if (lose_) {
                lose_--;
                overrun_flag_ = true;
                continue;
            }
            rx_fifo_.push_back(b);
        }
        bool raise = (!rx_fifo_.empty() || overrun_flag_) && (ctrl_ & kCtrlRxIrq);
        if (raise) {
            l.unlock();
            ksim_irq_raise(irq_);
            l.lock();
        }
        cv_.notify_all();
        auto wake = std::chrono::steady_clock::now() + std::chrono::milliseconds(1);
        if (!scheduled_.empty())
            wake = std::min(wake, scheduled_.begin()->first);
        bool busy = !rx_fifo_.empty() || !pending_.empty();
        if (busy || !scheduled_.empty())
            cv_.wait_until(l, wake);
        else
            cv_.wait(l, [this] {
                return stop_ || !pending_.empty() || !scheduled_.empty() ||
                       (!rx_fifo_.empty() && (ctrl_ & kCtrlRxIrq));
            });
    }
}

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
    for (auto &f : frames())
        if (f.cmd == cmd)
            out.push_back(f);
    return out;
}

size_t PanelModel::bad_frames() const
{
    std::lock_guard<std::mutex> l(m_);
    return bad_;
}

void PanelModel::clear_wire()
{
    std::lock_guard<std::mutex> l(m_);
    wire_.clear();
    frames_.clear();
    bad_ = 0;
}

void PanelModel::add_rule(const Rule &rule)
{
    std::lock_guard<std::mutex> l(m_);
    rules_.push_back(rule);
}

void PanelModel::clear_rules()
{
    std::lock_guard<std::mutex> l(m_);
    rules_.clear();
}

void PanelModel::set_answering(bool on)
{
    std::lock_guard<std::mutex> l(m_);
    answering_ = on;
}

void PanelModel::set_responder(uint8_t cmd, Responder fn)
{
    std::lock_guard<std::mutex> l(m_);
    if (fn)
        responders_[cmd] = std::move(fn);
    else
        responders_.erase(cmd);
}

uint32_t PanelModel::rtc_now() const
{
    if (!clock_runs_)
        return st_.rtc;
    auto ran = std::chrono::steady_clock::now() - rtc_set_at_;
    return st_.rtc + uint32_t(std::chrono::duration_cast<std::chrono::seconds>(ran).count());
}

PanelModel::State PanelModel::state() const
{
    std::lock_guard<std::mutex> l(m_);
    State s = st_;
    s.rtc = rtc_now();
    return s;
}

void PanelModel::set_state(const State &s)
{
    std::lock_guard<std::mutex> l(m_);
    st_ = s;
    rtc_set_at_ = std::chrono::steady_clock::now();
}

void PanelModel::run_clock(bool on)
{
    std::lock_guard<std::mutex> l(m_);
    st_.rtc = rtc_now();
    rtc_set_at_ = std::chrono::steady_clock::now();
    clock_runs_ = on;
}

void PanelModel::send_frame(uint8_t cmd, const Bytes &payload)
{
    send_raw(build_frame(cmd, payload));
}

void PanelModel::send_raw(const Bytes &bytes)
{
    {
        std::lock_guard<std::mutex> l(m_);
        queue_locked(bytes);
    }
    cv_.notify_all();
}

void PanelModel::send_ir(uint8_t kind, uint32_t code)
{
    send_frame(0x13,
               {kind, uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)});
}

void PanelModel::overrun(size_t lost)
{
    std::lock_guard<std::mutex> l(m_);
    lose_ = lost;
}

void PanelModel::tx_busy(int polls)
{
    std::lock_guard<std::mutex> l(m_);
    tx_busy_ = polls;
}

bool PanelModel::wait_drained(std::chrono::milliseconds limit)
{
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(
        l, limit, [this] { return pending_.empty() && rx_fifo_.empty() && scheduled_.empty(); });
}

size_t PanelModel::rx_fifo_level() const
{
    std::lock_guard<std::mutex> l(m_);
    return rx_fifo_.size();
}

size_t PanelModel::pending() const
{
    std::lock_guard<std::mutex> l(m_);
    return pending_.size() + scheduled_.size();
}

uint32_t PanelModel::control() const
{
    std::lock_guard<std::mutex> l(m_);
    return ctrl_;
}

} // namespace ksim
