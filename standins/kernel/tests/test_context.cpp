// SPDX-License-Identifier: GPL-2.0
// ksim's model of kernel contexts, kernel threads and power-off: what the
// driver's tests rely on to catch sleeping in atomic context, a worker
// that returns on its own and a power-off handler in the wrong stage.
#include <gtest/gtest.h>

#include <ksim/ksim.h>

#include <atomic>
#include <pthread.h>
#include <string>
#include <vector>

namespace
{

// The interrupt line the tests request. The power-off test checks that it is no longer delivered.
constexpr unsigned kIrq = 7;
DEFINE_MUTEX(lock);

bool log_has(const std::string &part)
{
    ksim_log_line l;
    // Reads log lines by index until ksim_log_get reports none left, matching any substring.
    for (size_t i = 0; ksim_log_get(i, &l); i++)
        if (std::string(l.text).find(part) != std::string::npos)
            return true;
    return false;
}

irqreturn_t sleeping_handler(int, void *)
{
    // Taking a mutex may sleep, so running this as an interrupt handler should count one context
    // violation.
    mutex_lock(&lock);
    mutex_unlock(&lock);
    return IRQ_HANDLED;
}

class Context : public ::testing::Test
{
  protected:
    // Resets so each test's violation count starts at 0.
    void SetUp() override { ksim_reset(); }
};

TEST_F(Context, SleepingInTheInterruptHandlerIsReported)
{
    ASSERT_EQ(request_irq(kIrq, sleeping_handler, 0, "t", nullptr), 0);
    ksim_irq_raise(kIrq);
    free_irq(kIrq, nullptr);
    EXPECT_EQ(ksim_context_violations(), 1);
    EXPECT_TRUE(log_has("BUG: sleeping function called from invalid context"));
    // the same call in process context is fine
    sleeping_handler(0, nullptr);
    EXPECT_EQ(ksim_context_violations(), 1);
}

TEST_F(Context, InterruptsOffAndSpinlocksAreAtomic)
{
    unsigned long flags;
    local_irq_save(flags);
    // Even a zero-length sleep counts while interrupts are off.
    msleep(0);
    local_irq_restore(flags);
    EXPECT_EQ(ksim_context_violations(), 1);
    DEFINE_SPINLOCK(s);
    spin_lock(&s);
    might_sleep();
    spin_unlock(&s);
    EXPECT_EQ(ksim_context_violations(), 2);
    might_sleep();
    udelay(1); // busy-waits are allowed anywhere
    EXPECT_EQ(ksim_context_violations(), 2);
}

struct Waiter {
    semaphore sem;
    // Both start at 1 so that a value never overwritten differs from 0 and from -EINTR.
    std::atomic<int> first{1}, second{1};
};

int wait_then_stop(void *arg)
{
    auto *w = static_cast<Waiter *>(arg);
    // The semaphore starts at 0, so both downs block until kthread_stop interrupts them. The
    // second down shows the interruption still holds after the first.
    w->first = down_interruptible(&w->sem);
    w->second = down_interruptible(&w->sem);
    while (!kthread_should_stop())
        schedule();
    // kthread_stop must pass this value back.
    return 5;
}

TEST_F(Context, KthreadStopInterruptsInterruptibleWaits)
{
    Waiter w;
    sema_init(&w.sem, 0);
    task_struct *t = kthread_create(wait_then_stop, &w, "waiter");
    ASSERT_FALSE(IS_ERR(t));
    wake_up_process(t);
    EXPECT_EQ(kthread_stop(t), 5);
    EXPECT_EQ(w.first, -EINTR);
    EXPECT_EQ(w.second, -EINTR);
    EXPECT_EQ(ksim_context_violations(), 0);
}

int return_at_once(void *)
{
    return 0;
}

TEST_F(Context, AThreadThatReturnsOnItsOwnIsReported)
{
    task_struct *t = kthread_create(return_at_once, nullptr, "quitter");
    ASSERT_FALSE(IS_ERR(t));
    wake_up_process(t);
    // Waits until the thread has returned, so kthread_stop arrives too late and the early return
    // is reported.
    while (!__atomic_load_n(&t->exited, __ATOMIC_SEQ_CST))
        sched_yield();
    kthread_stop(t);
    EXPECT_EQ(ksim_context_violations(), 1);
    EXPECT_TRUE(log_has("kthread quitter returned before kthread_stop()"));
}

std::vector<std::string> order;
std::atomic<bool> final_irqs_off{false};

int prepare(sys_off_data *)
{
    order.push_back(irqs_disabled() ? "prepare/irqs-off" : "prepare");
    return NOTIFY_DONE;
}
int high(sys_off_data *)
{
    // Runs first among the power-off handlers, at firmware priority plus one, and records whether
    // interrupts were off by then.
    final_irqs_off = irqs_disabled();
    order.push_back("high");
    return NOTIFY_DONE;
}
int firmware(sys_off_data *)
{
    order.push_back("firmware");
    return NOTIFY_DONE;
}
void legacy()
{
    order.push_back("legacy");
}
void *power_off(void *)
{
    // Runs power-off on its own thread, which the test then joins.
    ksim_kernel_power_off();
}

TEST_F(Context, PowerOffRunsPrepareThenHandlersByPriority)
{
    order.clear();
    auto *h1 =
        register_sys_off_handler(SYS_OFF_MODE_POWER_OFF, SYS_OFF_PRIO_FIRMWARE, firmware, nullptr);
    auto *h2 =
        register_sys_off_handler(SYS_OFF_MODE_POWER_OFF, SYS_OFF_PRIO_FIRMWARE + 1, high, nullptr);
    auto *h3 = register_sys_off_handler(SYS_OFF_MODE_POWER_OFF_PREPARE, SYS_OFF_PRIO_DEFAULT,
                                        prepare, nullptr);
    pm_power_off = legacy;
    int halts = ksim_halt_count();
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, nullptr, power_off, nullptr), 0);
    pthread_join(t, nullptr);
    EXPECT_EQ(ksim_halt_count(), halts + 1);
    // The prepare stage runs first with interrupts still on, then the power-off handlers from
    // highest priority down, and the legacy pm_power_off last.
    EXPECT_EQ(order, (std::vector<std::string>{"prepare", "high", "firmware", "legacy"}));
    EXPECT_TRUE(final_irqs_off);
    EXPECT_TRUE(ksim_machine_off());
    EXPECT_EQ(ksim_irq_raise(kIrq), IRQ_NONE) << "interrupts still delivered";
    // Undoes everything so later tests see no handlers and a machine that is on.
    pm_power_off = nullptr;
    unregister_sys_off_handler(h1);
    unregister_sys_off_handler(h2);
    unregister_sys_off_handler(h3);
    EXPECT_EQ(ksim_sys_off_handlers(), 0);
    ksim_power_reset();
}

} // namespace
