/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ksim: locks, semaphores, wait queues, kernel threads, time.
 */
#ifndef KSIM_SYNC_H
#define KSIM_SYNC_H

#include <ksim/base.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Execution context. The interrupt handler (ksim_irq_raise), a held
 * spinlock and a section with interrupts disabled are atomic: a call that
 * may sleep made from there is a bug the kernel reports as "sleeping
 * function called from invalid context". ksim reports it the same way at
 * KERN_ERR and counts it (ksim_context_violations); test fixtures fail on
 * any. might_sleep() is called by every ksim call that can sleep.
 */
void ksim_might_sleep(const char *file, int line);
#define might_sleep() ksim_might_sleep(__FILE__, __LINE__)
void ksim_atomic_enter(void);
void ksim_atomic_exit(void);
bool in_atomic(void);
void local_irq_disable(void);
void local_irq_enable(void);
bool irqs_disabled(void);
#define local_irq_save(flags)         \
	do {                          \
		(flags) = irqs_disabled(); \
		local_irq_disable();  \
	} while (0)
#define local_irq_restore(flags)      \
	do {                          \
		if (!(flags))         \
			local_irq_enable(); \
	} while (0)
/* bugs of context (sleeping in atomic context, kthread misuse) so far */
int ksim_context_violations(void);
void ksim_context_violation(const char *fmt, ...) __printf(1, 2);

struct mutex {
	pthread_mutex_t m;
};

#define DEFINE_MUTEX(name) struct mutex name = { PTHREAD_MUTEX_INITIALIZER }
void ksim_mutex_init(struct mutex *lock);
#define mutex_init(lock) ksim_mutex_init(lock)
void mutex_destroy(struct mutex *lock);
void mutex_lock(struct mutex *lock);
void mutex_unlock(struct mutex *lock);
int mutex_trylock(struct mutex *lock);

typedef struct {
	pthread_mutex_t m;
} spinlock_t;

#define DEFINE_SPINLOCK(name) spinlock_t name = { PTHREAD_MUTEX_INITIALIZER }
void spin_lock_init(spinlock_t *lock);
void spin_lock(spinlock_t *lock);
void spin_unlock(spinlock_t *lock);
#define spin_lock_irq(l) spin_lock(l)
#define spin_unlock_irq(l) spin_unlock(l)
#define spin_lock_irqsave(l, flags) \
	do {                        \
		(flags) = 0;        \
		spin_lock(l);       \
	} while (0)
#define spin_unlock_irqrestore(l, flags) \
	do {                             \
		(void)(flags);           \
		spin_unlock(l);          \
	} while (0)

struct semaphore {
	pthread_mutex_t m;
	pthread_cond_t c;
	int count;
};

void sema_init(struct semaphore *sem, int val);
void down(struct semaphore *sem);
int down_interruptible(struct semaphore *sem);
int down_trylock(struct semaphore *sem);
void up(struct semaphore *sem);

/* jiffies at a tick rate the tests choose (ksim_set_hz) */
extern unsigned int ksim_hz;
#define HZ ksim_hz
unsigned long ksim_jiffies(void);
#ifndef __cplusplus
#define jiffies ksim_jiffies()
#endif
#define MAX_SCHEDULE_TIMEOUT ((long)(~0UL >> 1))
unsigned long msecs_to_jiffies(unsigned int ms);
unsigned int jiffies_to_msecs(unsigned long j);

typedef struct wait_queue_head {
	pthread_mutex_t m;
	pthread_cond_t c;
} wait_queue_head_t;

void init_waitqueue_head(wait_queue_head_t *wq);
void wake_up(wait_queue_head_t *wq);
#define wake_up_all(wq) wake_up(wq)
#define wake_up_interruptible(wq) wake_up(wq)
void ksim_wait_lock(wait_queue_head_t *wq);
void ksim_wait_unlock(wait_queue_head_t *wq);
/* sleeps until woken or the deadline (ns, monotonic); 0 on time-out */
int ksim_wait_sleep(wait_queue_head_t *wq, u64 deadline_ns);
u64 ksim_now_ns(void);
u64 ksim_jiffies_to_ns(long j);

/*
 * Like the kernel's: the condition is evaluated with the queue's lock held,
 * so a waker that changes it and then calls wake_up() is never missed.
 * Returns 0 on time-out with the condition false, else the jiffies left
 * (at least 1).
 */
#define wait_event_timeout(wq, condition, timeout)                          \
	({                                                                  \
		long __t = (timeout);                                       \
		u64 __end = ksim_now_ns() + ksim_jiffies_to_ns(__t);        \
		long __ret = 0;                                             \
		might_sleep();                                              \
		ksim_wait_lock(&(wq));                                      \
		for (;;) {                                                  \
			if (condition) {                                    \
				u64 __now = ksim_now_ns();                  \
				__ret = __now < __end ?                     \
					(long)((__end - __now) * HZ /       \
					       1000000000ull) + 1 : 1;      \
				break;                                      \
			}                                                   \
			if (!ksim_wait_sleep(&(wq), __end)) {               \
				__ret = (condition) ? 1 : 0;                \
				break;                                      \
			}                                                   \
		}                                                           \
		ksim_wait_unlock(&(wq));                                    \
		__ret;                                                      \
	})
#define wait_event(wq, condition) \
	((void)wait_event_timeout(wq, condition, MAX_SCHEDULE_TIMEOUT / 2))

/* threads */
#define TASK_COMM_LEN 16
#define TASK_RUNNING 0
#define TASK_INTERRUPTIBLE 1
#define TASK_UNINTERRUPTIBLE 2
#define NUMA_NO_NODE (-1)

struct task_struct {
	char comm[TASK_COMM_LEN];
	pthread_t thread;
	int (*fn)(void *data);
	void *data;
	int should_stop;
	int started;
	int result;
	int exited; /* the thread function returned */
	int woken;  /* wake_up_process since the last set_current_state */
	bool kthread;
	struct semaphore *waiting_on; /* down_interruptible in progress */
	pthread_mutex_t m;
	pthread_cond_t c;
};

struct task_struct *ksim_current(void);
#ifndef __cplusplus
#define current ksim_current()
#endif
__printf(4, 5) struct task_struct *kthread_create_on_node(
	int (*fn)(void *data), void *data, int node, const char *namefmt, ...);
#define kthread_create(fn, data, ...) \
	kthread_create_on_node(fn, data, NUMA_NO_NODE, __VA_ARGS__)
int wake_up_process(struct task_struct *task);
bool kthread_should_stop(void);
int kthread_stop(struct task_struct *task);
void set_current_state(long state);
#define __set_current_state(state) set_current_state(state)
long schedule_timeout(long timeout);
long schedule_timeout_uninterruptible(long timeout);
void schedule(void);

/* delays */
void __const_udelay(unsigned long xloops);
void udelay(unsigned long us);
void mdelay(unsigned long ms);
void msleep(unsigned int ms);
void usleep_range(unsigned long min_us, unsigned long max_us);

/* wall clock */
struct timespec64 {
	time64_t tv_sec;
	long tv_nsec;
};

void ktime_get_real_ts64(struct timespec64 *ts);
int do_settimeofday64(const struct timespec64 *ts);
time64_t ktime_get_real_seconds(void);

/*
 * Power-off: the legacy hooks and the sys-off handler API of current
 * kernels. ksim_kernel_power_off() (ksim.h) runs them like
 * kernel_power_off() does.
 */
extern void (*pm_power_off)(void);
extern void (*pm_power_off_prepare)(void);

#define NOTIFY_DONE 0x0000
#define NOTIFY_OK 0x0001
#define NOTIFY_STOP_MASK 0x8000
#define NOTIFY_STOP (NOTIFY_OK | NOTIFY_STOP_MASK)

#define SYS_OFF_PRIO_PLATFORM (-256)
#define SYS_OFF_PRIO_LOW (-128)
#define SYS_OFF_PRIO_DEFAULT 0
#define SYS_OFF_PRIO_HIGH 192
#define SYS_OFF_PRIO_FIRMWARE 224

enum sys_off_mode {
	SYS_OFF_MODE_POWER_OFF_PREPARE,
	SYS_OFF_MODE_POWER_OFF,
	SYS_OFF_MODE_RESTART_PREPARE,
	SYS_OFF_MODE_RESTART,
};

struct sys_off_data {
	int mode;
	void *cb_data;
	const char *cmd;
};

struct sys_off_handler;
struct sys_off_handler *
register_sys_off_handler(enum sys_off_mode mode, int priority,
			 int (*callback)(struct sys_off_data *data),
			 void *cb_data);
void unregister_sys_off_handler(struct sys_off_handler *handler);

#ifdef __cplusplus
}
#endif

#endif /* KSIM_SYNC_H */
