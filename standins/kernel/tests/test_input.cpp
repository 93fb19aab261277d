// SPDX-License-Identifier: GPL-2.0
// ksim's input events: the log that tests read, and the readers that
// follow the events as they come (the emulated box's front panel).
#include <gtest/gtest.h>

#include <ksim/ksim.h>

#include <poll.h>

#include <thread>
#include <vector>

namespace
{

class Input : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ksim_reset();
        dev_ = input_allocate_device();
        ASSERT_NE(dev_, nullptr);
        dev_->name = "panel";
        set_bit(EV_KEY, dev_->evbit);
        set_bit(KEY_POWER, dev_->keybit);
        ASSERT_EQ(input_register_device(dev_), 0);
    }
    void TearDown() override
    {
        for (auto *r : readers_)
            ksim_input_reader_close(r);
        input_unregister_device(dev_);
    }
    ksim_input_reader *open(size_t depth)
    {
        ksim_input_reader *r = ksim_input_reader_open(depth);
        if (r)
            readers_.push_back(r);
        return r;
    }
    // a press or release and its report
    void key(int value)
    {
        input_event(dev_, EV_KEY, KEY_POWER, value);
        input_event(dev_, EV_SYN, SYN_REPORT, 0);
    }
    static bool readable(ksim_input_reader *r)
    {
        pollfd p{ksim_input_reader_fd(r), POLLIN, 0};
        return poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
    }

    input_dev *dev_ = nullptr;
    std::vector<ksim_input_reader *> readers_;
};

// The log keeps the first 65536 events; a reader that takes its events as
// they come gets every one, however many came before.
TEST_F(Input, AReaderGetsEveryEventPastTheLogsSize)
{
    ksim_input_reader *r = open(64);
    ASSERT_NE(r, nullptr);
    size_t got = 0, presses = 0;
    ksim_input_event e;
    for (int i = 0; i < 40000; i++) {
        key(i & 1);
        while (ksim_input_reader_next(r, &e)) {
            got++;
            presses += e.type == EV_KEY && e.value == 1;
        }
    }
    EXPECT_EQ(got, 80000u);
    EXPECT_EQ(presses, 20000u);
    EXPECT_EQ(ksim_input_reader_dropped(r), 0u);
    EXPECT_EQ(ksim_input_count(), 65536u);
    EXPECT_EQ(ksim_input_log_dropped(), 80000u - 65536u);
    ksim_input_clear();
    EXPECT_EQ(ksim_input_log_dropped(), 0u);
}

// A reader that falls behind loses the newest events, never the oldest,
// and hears how many; once it has caught up, events reach it again.
TEST_F(Input, AFullQueueDropsAndCountsTheNewest)
{
    ksim_input_reader *r = open(4);
    ASSERT_NE(r, nullptr);
    EXPECT_FALSE(readable(r));
    for (int v = 0; v < 5; v++)
        input_event(dev_, EV_KEY, KEY_POWER, v % 2);
    EXPECT_TRUE(readable(r));
    std::vector<int> values;
    ksim_input_event e;
    while (ksim_input_reader_next(r, &e))
        values.push_back(e.value);
    EXPECT_EQ(values, (std::vector<int>{0, 1, 0, 1}));
    EXPECT_EQ(ksim_input_reader_dropped(r), 1u);
    EXPECT_EQ(ksim_input_reader_dropped(r), 0u) << "counted once";
    EXPECT_FALSE(readable(r)) << "nothing waits";
    key(1);
    EXPECT_TRUE(readable(r));
    ASSERT_TRUE(ksim_input_reader_next(r, &e));
    EXPECT_STREQ(e.device, "panel");
    EXPECT_EQ(e.code, unsigned(KEY_POWER));
    EXPECT_EQ(ksim_input_reader_dropped(r), 0u);
}

// Each reader has its own queue and sees only what came after its opening;
// events of a type the device does not have reach nobody.
TEST_F(Input, ReadersAreIndependent)
{
    EXPECT_EQ(ksim_input_reader_open(0), nullptr);
    key(1);
    ksim_input_reader *a = open(8), *b = open(1);
    key(0);
    input_event(dev_, EV_KEY, KEY_POWER + 1, 1);
    ksim_input_event e;
    int n = 0;
    while (ksim_input_reader_next(a, &e))
        n++;
    EXPECT_EQ(n, 2);
    ASSERT_TRUE(ksim_input_reader_next(b, &e));
    EXPECT_EQ(e.value, 0);
    EXPECT_FALSE(ksim_input_reader_next(b, &e));
    EXPECT_EQ(ksim_input_reader_dropped(b), 1u);
}

// Events from another thread wake a reader that waits in poll().
TEST_F(Input, AWaitingReaderIsWokenByTheNextEvent)
{
    ksim_input_reader *r = open(16);
    std::thread t([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        key(1);
    });
    pollfd p{ksim_input_reader_fd(r), POLLIN, 0};
    int ready = poll(&p, 1, 5000);
    t.join();
    EXPECT_EQ(ready, 1);
    ksim_input_event e;
    EXPECT_TRUE(ksim_input_reader_next(r, &e));
}

} // namespace
