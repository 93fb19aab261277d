// SPDX-License-Identifier: GPL-2.0
// The microcontroller core on its own, driven through its registers the way
// the driver drives it, with a clock the test sets.
#include <gtest/gtest.h>

#include <ksim/ksim.h>

extern "C" {
#include "fp_uart.h"
#include <panel_core.h>
}

#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// "7f 05 00" as bytes
Bytes bytes(const std::string &text)
{
    // Reads two hex digits at every third character, so "7f 05 00" gives 0x7f, 0x05, 0x00. A last
    // character with no second digit after it is skipped because the loop needs i + 1 inside the
    // text.
    Bytes out;
    for (size_t i = 0; i + 1 < text.size(); i += 3)
        out.push_back(uint8_t(std::stoul(text.substr(i, 2), nullptr, 16)));
    return out;
}

Bytes frame(uint8_t cmd, const Bytes &payload, bool filler = false)
{
    // Starts PANEL_FRAME_MAX + 16 bytes long so the builder has room for any frame plus filler,
    // then shrinks to the length panel_frame_build returns.
    Bytes f(PANEL_FRAME_MAX + 16);
    f.resize(panel_frame_build(f.data(), cmd, payload.data(), unsigned(payload.size()), filler));
    return f;
}

// One core per test over a 256-byte line buffer. The ops callbacks record into the vectors below,
// and the clock callback returns now.
class Core : public ::testing::Test
{
  protected:
    panel_core c{};
    // Holds what arrives once the FIFO is full. Its 256 bytes are why the overrun test expects
    // PANEL_FIFO_SIZE + 256 bytes to survive.
    Bytes line = Bytes(256);
    // good and bad collect the frames the core took in from the driver, split by the ok flag. sent
    // collects what the core put on the line, including answers the driver never reads.
    std::vector<Bytes> sent, good, bad;
    // Starting at 1000 is why the first 30-unit delay in the delay test comes due at 1030.
    u64 now = 1000;
    int cleared = 0;

    static const panel_core_ops kOps;

    void SetUp() override
    {
        panel_core_init(&c, &kOps, this, line.data(), unsigned(line.size()));
        // Enables the receive interrupt. The masking test shows that writing 0 here stops
        // panel_core_irq_pending.
        panel_core_write(&c, UART_CTRL, UART_CTRL_RX_IRQ);
    }

    // The driver sends a frame (with filler) byte by byte.
    void send(uint8_t cmd, const Bytes &payload = {})
    {
        // Filler is on, so the core must skip the trailing 0x5a padding the way it would from the
        // driver.
        for (uint8_t b : frame(cmd, payload, true))
            panel_core_write(&c, UART_TXFIFO, b);
    }
    // Everything the FIFO gives until it reads empty.
    Bytes drain()
    {
        Bytes out;
        // Status is read again before every byte, so bytes held on the line are counted as they
        // move into the FIFO; the FIFO test drains all 100.
        while (!(panel_core_read(&c, UART_STATUS) & UART_ST_RX_EMPTY))
            out.push_back(uint8_t(panel_core_read(&c, UART_RXFIFO)));
        return out;
    }
    int cmd(const std::string &s)
    {
        // Copied because panel_core_command takes a writable char pointer.
        std::string buf = s;
        return panel_core_command(&c, buf.data());
    }
};

Core *self(void *ctx)
{
    return static_cast<Core *>(ctx);
}

// Positional, so the order must match panel_core_ops: received frame, transmitted bytes, clear, an
// unset slot, then the clock.
const panel_core_ops Core::kOps = {
    [](void *ctx, const u8 *f, unsigned n, bool ok) {
        (ok ? self(ctx)->good : self(ctx)->bad).emplace_back(f, f + n);
    },
    [](void *ctx, const u8 *b, unsigned n) { self(ctx)->sent.emplace_back(b, b + n); },
    [](void *ctx) { self(ctx)->cleared++; },
    nullptr,
    [](void *ctx) { return self(ctx)->now; },
};

// With filler, both examples come out sixteen bytes long, padded with 0x5a after the frame.
TEST(Frame, BuiltAsTheProtocolsExamplesShow)
{
    EXPECT_EQ(frame(0x05, {}, true), bytes("7f 05 00 05 0a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a"));
    EXPECT_EQ(frame(0x12, {0x01}, true), bytes("7f 12 01 01 14 39 5a 5a 5a 5a 5a 5a 5a 5a 5a 5a"));
    EXPECT_EQ(frame(0x32, {0x78, 0x56, 0x34, 0x12}), bytes("7f 32 04 78 56 34 12 4a 9c"));
    // the summed count is (length + 2) mod 256: nothing for 254, the command
    // alone for 255
    Bytes f = frame(0x44, Bytes(254, 0x11));
    EXPECT_EQ(Bytes(f.end() - 2, f.end()), bytes("00 00"));
    f = frame(0x44, Bytes(255, 0x11));
    EXPECT_EQ(Bytes(f.end() - 2, f.end()), bytes("44 44"));
}

// The 0x32 payload is little-endian, so 78 56 34 12 sets rtc to 0x12345678, and 0x30 reads it back
// after the 0x00 status byte. good[1] is the second of the four driver frames.
TEST_F(Core, AnswersWithAStatusByteThenTheData)
{
    send(0x05);
    EXPECT_EQ(drain(), frame(0x05, {0x00, 0x09, 0x01}));
    send(0x32, {0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(drain(), frame(0x32, {0x00}));
    EXPECT_EQ(c.st.rtc, 0x12345678u);
    send(0x30);
    EXPECT_EQ(drain(), frame(0x30, {0x00, 0x78, 0x56, 0x34, 0x12}));
    send(0x52);
    EXPECT_TRUE(c.st.powered_off);
    ASSERT_EQ(good.size(), 4u);
    EXPECT_EQ(good[1], frame(0x32, {0x78, 0x56, 0x34, 0x12}));
}

// Units look like milliseconds. Stopped, 5000 passes with no change. Running, 2999 adds only 2,
// since part seconds are dropped. After setting 256, another 1000 gives 257 (01 01 00 00).
// Stopping then holds 257.
TEST_F(Core, ARunningClockGoesOnFromItsLastSetting)
{
    panel_core_set_rtc(&c, 100);
    now += 5000;
    EXPECT_EQ(panel_core_rtc(&c), 100u) << "stopped by default";
    panel_core_run_clock(&c, true);
    now += 2999;
    EXPECT_EQ(panel_core_rtc(&c), 102u) << "whole seconds";
    send(0x32, {0x00, 0x01, 0x00, 0x00}); // 256
    drain();
    now += 1000;
    send(0x30);
    EXPECT_EQ(drain(), frame(0x30, {0x00, 0x01, 0x01, 0x00, 0x00}));
    panel_core_run_clock(&c, false);
    now += 9000;
    EXPECT_EQ(panel_core_rtc(&c), 257u);
}

// Four frames go in: an LED frame, 0x99, a 0x05 with its last byte flipped, and a bare 7f 00. Two
// are reported good, two bad, and none is answered.
TEST_F(Core, LedFramesAndBrokenFramesGetNoAnswer)
{
    send(0x87, {1, 2, 3});
    send(0x99);
    Bytes f = frame(0x05, {});
    f.back() ^= 1;
    for (uint8_t b : f)
        panel_core_write(&c, UART_TXFIFO, b);
    for (uint8_t b : {0x7f, 0x00})
        panel_core_write(&c, UART_TXFIFO, b);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(good.size(), 2u);
    EXPECT_EQ(bad.size(), 2u);
    EXPECT_EQ(c.bad_frames, 2u);
    EXPECT_TRUE(sent.empty());
}

// All three rules match the first 0x05. The drop spends only itself, so the length and checksum
// faults still reach the second answer as an extra 0xee byte and a flipped last byte.
TEST_F(Core, MatchingRulesCombineAndADropWins)
{
    ASSERT_EQ(cmd("wronglen 05 1"), 0);
    ASSERT_EQ(cmd("corrupt 05 1"), 0);
    ASSERT_EQ(cmd("drop 05 1"), 0);
    send(0x05);
    EXPECT_TRUE(drain().empty()) << "dropped";
    send(0x05);
    Bytes want = frame(0x05, {0x00, 0x09, 0x01, 0xee});
    want.back() ^= 1;
    EXPECT_EQ(drain(), want) << "one byte too many and a bad sum";
    send(0x05);
    EXPECT_EQ(drain(), frame(0x05, {0x00, 0x09, 0x01}));
    EXPECT_EQ(c.nrules, 0u) << "spent rules are gone";
}

// The second drop 05 replaces the count of 3 with 1, and drop 00 0 finds nothing to remove,
// leaving one rule. With drop 00 2, the 0x31 and the next 0x05 are dropped and the last is
// answered.
TEST_F(Core, RuleCommandsReplaceTheirRuleAndZeroRemovesIt)
{
    ASSERT_EQ(cmd("drop 05 3"), 0);
    ASSERT_EQ(cmd("drop 05 1"), 0);
    ASSERT_EQ(cmd("drop 00 0"), 0);
    EXPECT_EQ(c.nrules, 1u);
    send(0x05);
    send(0x05);
    EXPECT_EQ(sent.size(), 1u);
    ASSERT_EQ(cmd("drop 00 2"), 0); // 00: any command
    send(0x31);
    send(0x05);
    send(0x05);
    EXPECT_EQ(sent.size(), 2u);
}

TEST_F(Core, InjectedBytesGoBeforeAfterAndIntoTheAnswer)
{
    ASSERT_EQ(cmd("before 05 1 aa"), 0);
    ASSERT_EQ(cmd("after 05 1 bb cc"), 0);
    send(0x05);
    Bytes a = frame(0x05, {0x00, 0x09, 0x01});
    Bytes want{0xaa};
    want.insert(want.end(), a.begin(), a.end());
    want.insert(want.end(), {0xbb, 0xcc});
    EXPECT_EQ(drain(), want);
    ASSERT_EQ(cmd("split 05 1 dd"), 0);
    send(0x05);
    want = a;
    // The answer is 3 header + 3 payload + 2 sum = 8 bytes, so 0xdd lands at offset 4.
    want.insert(want.begin() + long(a.size() / 2), 0xdd);
    EXPECT_EQ(drain(), want);
}

TEST_F(Core, DelayedAnswersLeaveInOrderWhenDue)
{
    ASSERT_EQ(cmd("delay 05 30"), 0);
    send(0x05);
    now += 10;
    send(0x05);
    u64 next = 0;
    // At 1010 the answers are due at 1030 and 1040. Release reports that some are still held and
    // sets next to the earliest.
    EXPECT_TRUE(panel_core_release(&c, now, &next));
    EXPECT_EQ(next, 1030u);
    EXPECT_TRUE(drain().empty());
    EXPECT_FALSE(panel_core_idle(&c));
    ASSERT_EQ(cmd("delay 05 0"), 0);
    send(0x31);
    EXPECT_EQ(drain().size(), 7u) << "on time again";
    // By 1040 both are due. Release returns false with nothing left held, and the two answers
    // appear back to back.
    EXPECT_FALSE(panel_core_release(&c, 1040, &next));
    Bytes a = frame(0x05, {0x00, 0x09, 0x01});
    EXPECT_EQ(drain().size(), 2 * a.size());
    EXPECT_TRUE(panel_core_idle(&c));
}

TEST_F(Core, FifoHoldsSixtyFourBytesAndTheLineTheRest)
{
    Bytes b(100);
    for (size_t i = 0; i < b.size(); i++)
        b[i] = uint8_t(i);
    // The first PANEL_FIFO_SIZE bytes fill the FIFO and the other 100 - PANEL_FIFO_SIZE wait on
    // the line.
    panel_core_send_raw(&c, b.data(), unsigned(b.size()));
    EXPECT_EQ(c.fifo_count, unsigned(PANEL_FIFO_SIZE));
    EXPECT_EQ(c.line_count, 100u - PANEL_FIFO_SIZE);
    EXPECT_EQ(drain(), b) << "nothing lost while the driver reads";
    EXPECT_FALSE(panel_core_read(&c, UART_STATUS) & UART_ST_OVERRUN);
}

TEST_F(Core, OverrunLosesBytesUntilTheErrorIsCleared)
{
    // a full line loses what comes on top
    Bytes b(PANEL_FIFO_SIZE + 256 + 5, 0x5a);
    panel_core_send_raw(&c, b.data(), unsigned(b.size()));
    EXPECT_TRUE(panel_core_read(&c, UART_STATUS) & UART_ST_OVERRUN);
    EXPECT_EQ(drain().size(), size_t(PANEL_FIFO_SIZE + 256));
    // CLR_ERR is written together with RX_IRQ so the interrupt stays enabled, then written again
    // without it.
    panel_core_write(&c, UART_CTRL, UART_CTRL_RX_IRQ | UART_CTRL_CLR_ERR);
    panel_core_write(&c, UART_CTRL, UART_CTRL_RX_IRQ);
    EXPECT_FALSE(panel_core_read(&c, UART_STATUS) & UART_ST_OVERRUN);
    // an injected overrun: the key frame's first three bytes are gone
    ASSERT_EQ(cmd("overrun 3"), 0);
    ASSERT_EQ(cmd("key 1"), 0);
    EXPECT_TRUE(panel_core_irq_pending(&c));
    EXPECT_EQ(drain(), bytes("01 28 75"));
    EXPECT_EQ(sent.back(), bytes("7f 26 01 01 28 75")) << "sent whole";
}

TEST_F(Core, ReceiveResetEmptiesTheFifoAndMaskingStopsTheInterrupt)
{
    // The hex word is sent big-endian after the code: 12340078 becomes 12 34 00 78.
    ASSERT_EQ(cmd("ir 83 12340078"), 0);
    EXPECT_TRUE(panel_core_irq_pending(&c));
    panel_core_write(&c, UART_CTRL, 0);
    EXPECT_FALSE(panel_core_irq_pending(&c));
    panel_core_write(&c, UART_CTRL, UART_CTRL_RX_RESET);
    EXPECT_TRUE(drain().empty());
    EXPECT_EQ(sent[0], frame(0x13, {0x83, 0x12, 0x34, 0x00, 0x78}));
}

TEST_F(Core, ControlLanguageSetsStateAndRefusesMalformedCommands)
{
    EXPECT_EQ(cmd("version 2 3"), 0);
    EXPECT_EQ(cmd("clock 1700000100 0"), 0);
    EXPECT_EQ(cmd("wakeup 42 1"), 0);
    EXPECT_EQ(cmd("reason 0x08"), 0);
    EXPECT_EQ(cmd(" silent 1 \n"), 0);
    EXPECT_EQ(cmd("clear"), 0);
    EXPECT_EQ(c.st.version_major, 2);
    EXPECT_EQ(c.st.version_minor, 3);
    EXPECT_EQ(c.st.rtc, 1700000100u);
    EXPECT_EQ(c.st.rtc_valid, 0);
    EXPECT_EQ(c.st.wakeup, 42u);
    EXPECT_EQ(c.st.poweron_reason, 8);
    EXPECT_TRUE(c.silent);
    EXPECT_EQ(cleared, 1);
    send(0x05);
    EXPECT_TRUE(sent.empty()) << "silent";

    for (const char *bad : {"",
                            "bogus",
                            "drop",
                            "drop 05",
                            "drop 5g 1",
                            "drop 100 1",
                            "drop 05 x",
                            "key 2",
                            "key 1 1",
                            "ir 01",
                            "ir 01 123456789",
                            "raw",
                            "raw 100",
                            "raw 7f zz",
                            "version 1",
                            "version 256 0",
                            "silent 2",
                            "reason 256",
                            "clock 1 1 1",
                            "clear now",
                            "before 05 1",
                            "split 05 1 1ff"})
        EXPECT_EQ(cmd(bad), -EINVAL) << "'" << bad << "'";
    // Refused rule commands leave no rule behind.
    EXPECT_EQ(c.nrules, 0u);
    // 257 bytes is one over what raw accepts.
    std::string many = "raw";
    for (int i = 0; i < 257; i++)
        many += " 5a";
    EXPECT_EQ(cmd(many), -EINVAL);
}

TEST_F(Core, RulesAreBounded)
{
    panel_rule r{};
    r.cmd = 0x05;
    r.action = PANEL_MISSIZE;
    r.count = 2;
    // A huge positive size is capped at a payload of 255, making the 260-byte frame (3 + 255 + 2).
    // A huge negative one removes even the status byte.
    r.param = 0x7fffffff;
    ASSERT_EQ(panel_core_add_rule(&c, &r), 0);
    send(0x05);
    EXPECT_EQ(drain().size(), 255u + 5) << "the length byte's most";
    r.param = -0x7fffffff;
    ASSERT_EQ(panel_core_add_rule(&c, &r), 0);
    send(0x05);
    EXPECT_EQ(drain(), frame(0x05, {})) << "no status byte left";
    panel_core_clear_rules(&c);

    r.action = PANEL_DROP;
    r.count = 1;
    r.ninject = PANEL_INJECT_MAX + 1;
    EXPECT_EQ(panel_core_add_rule(&c, &r), -EINVAL);
    r.ninject = 0;
    // PANEL_SPLIT is the last accepted action.
    r.action = PANEL_SPLIT + 1;
    EXPECT_EQ(panel_core_add_rule(&c, &r), -EINVAL);
    r.action = PANEL_DROP;
    // PANEL_RULES_MAX identical rules are all accepted, and the next add returns -ENOSPC.
    for (int i = 0; i < PANEL_RULES_MAX; i++)
        ASSERT_EQ(panel_core_add_rule(&c, &r), 0);
    EXPECT_EQ(panel_core_add_rule(&c, &r), -ENOSPC);
}

} // namespace
