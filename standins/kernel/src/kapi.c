// SPDX-License-Identifier: GPL-2.0
/*
 * ksim: kernel API on POSIX threads (memory, log, locks, threads, time,
 * registers, interrupts, platform bus, input, proc files).
 */
#define _GNU_SOURCE
#include "internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <sched.h>

/* ---- faults and allocation accounting ---- */

static int fault_countdown[KSIM_FAULT_COUNT];
// Guards fault_countdown, whose entry per kind counts the calls left before that fault fires; zero
// or below leaves the kind disarmed.
static pthread_mutex_t fault_lock = PTHREAD_MUTEX_INITIALIZER;
// Net count of live kmalloc blocks: raised per successful kmalloc and lowered per non-NULL kfree,
// so it returns to its earlier value once every block is freed.
static long alloc_outstanding;
// Threads made by kthread_create_on_node and not yet reaped by kthread_stop.
static int threads_running;

void ksim_fault_set(enum ksim_fault kind, int nth)
{
	pthread_mutex_lock(&fault_lock);
	// nth = 1 fails the very next call, and nth = 3 lets two calls through and fails the third;
	// the fault then disarms itself.
	fault_countdown[kind] = nth;
	pthread_mutex_unlock(&fault_lock);
}

bool ksim_fault_hit(enum ksim_fault kind)
{
	bool hit = false;

	pthread_mutex_lock(&fault_lock);
	// The countdown stops at zero, so a fired fault stays off until set again; for example 2
	// becomes 1 (no hit), then 0 (hit).
	if (fault_countdown[kind] > 0 && --fault_countdown[kind] == 0)
		hit = true;
	pthread_mutex_unlock(&fault_lock);
	return hit;
}

void *kmalloc(size_t size, gfp_t flags)
{
	void *p;

	// Only GFP_KERNEL requests may sleep, so only they check the calling context; requests without
	// that bit are never reported.
	if (flags & GFP_KERNEL)
		might_sleep();
	// An injected failure returns NULL before malloc runs, leaving the outstanding count
	// untouched.
	if (ksim_fault_hit(KSIM_FAULT_KMALLOC))
		return NULL;
	// A zero-size request still gets a non-NULL block, because malloc(0) may return NULL and that
	// would look like a failure.
	p = malloc(size ? size : 1);
	if (p)
		__atomic_fetch_add(&alloc_outstanding, 1, __ATOMIC_SEQ_CST);
	return p;
}

void *kzalloc(size_t size, gfp_t flags)
{
	void *p = kmalloc(size, flags);

	if (p)
		memset(p, 0, size);
	return p;
}

void kfree(const void *p)
{
	// NULL is a no-op and must not lower the count, since kmalloc never counted it.
	if (!p)
		return;
	__atomic_fetch_sub(&alloc_outstanding, 1, __ATOMIC_SEQ_CST);
	free((void *)p);
}

long ksim_alloc_outstanding(void)
{
	return __atomic_load_n(&alloc_outstanding, __ATOMIC_SEQ_CST);
}

int ksim_threads_running(void)
{
	return __atomic_load_n(&threads_running, __ATOMIC_SEQ_CST);
}

// Copies at most size - 1 characters and terminates dst whenever size is nonzero; returns the
// length copied, or -E2BIG on truncation. Example: size 4 and src "hello": strnlen gives 4, so
// "hel" is stored and -E2BIG returned.
ssize_t strscpy(char *dst, const char *src, size_t size)
{
	size_t n;

	if (!size)
		return -E2BIG;
	// strnlen stops at size, so src need not be terminated within its first size bytes.
	n = strnlen(src, size);
	if (n == size) {
		memcpy(dst, src, size - 1);
		dst[size - 1] = 0;
		return -E2BIG;
	}
	memcpy(dst, src, n + 1);
	return (ssize_t)n;
}

int scnprintf(char *buf, size_t size, const char *fmt, ...)
{
	va_list ap;
	int n;

	if (!size)
		return 0;
	va_start(ap, fmt);
	n = vsnprintf(buf, size, fmt, ap);
	va_end(ap);
	if (n < 0)
		return 0;
	// vsnprintf reports the length it wanted; this clamps the result to what was stored. Example:
	// size 8 and 12 characters wanted gives 7.
	return (size_t)n >= size ? (int)size - 1 : n;
}

/* ---- printk log ---- */

#define LOG_MAX 8192

static pthread_mutex_t log_lock = PTHREAD_MUTEX_INITIALIZER;
// Storage is allocated on the first append; log_first indexes the oldest line and log_n counts the
// lines held, at most LOG_MAX.
static struct ksim_log_line *log_lines; /* ring of the newest LOG_MAX */
static size_t log_first, log_n;
static bool log_open; /* last line still waits for its newline */
// When set, each completed line is also printed to stderr with its level.
static bool log_echo;

static struct ksim_log_line *log_at(size_t i)
{
	// Maps the i-th oldest line to its slot, wrapping at LOG_MAX; for example log_first 8190 and i
	// 5 give slot 3.
	return &log_lines[(log_first + i) % LOG_MAX];
}

static void log_append(int level, bool cont, const char *text)
{
	// Each pass consumes one newline-terminated piece of text, or its unterminated tail.
	while (*text) {
		const char *nl = strchr(text, '\n');
		size_t n = nl ? (size_t)(nl - text) : strlen(text);
		struct ksim_log_line *l;
		size_t have;

		if (!log_lines)
			log_lines = calloc(LOG_MAX, sizeof(*log_lines));
		// A new line starts unless this continues a still-open line; the log_n test covers a
		// continuation that arrives in an empty log.
		if (!(cont && log_open) || log_n == 0) {
			// When the ring is full, the oldest line is dropped so the ring keeps the newest
			// LOG_MAX.
			if (log_n == LOG_MAX) {
				log_first = (log_first + 1) % LOG_MAX;
				log_n--;
			}
			l = log_at(log_n++);
			l->level = level;
			l->text[0] = 0;
		} else {
			l = log_at(log_n - 1);
		}
		have = strlen(l->text);
		// Text beyond the fixed line buffer is dropped rather than wrapped onto a new line; the
		// rest of the piece up to its newline is still consumed.
		if (have + n >= sizeof(l->text))
			n = sizeof(l->text) - 1 - have;
		memcpy(l->text + have, text, n);
		l->text[have + n] = 0;
		// A piece without a newline leaves the line open for the next printk to extend.
		log_open = !nl;
		if (nl && log_echo)
			fprintf(stderr, "[%d] %s\n", l->level, l->text);
		text += (nl ? (size_t)(nl - text) + 1 : strlen(text));
		// Only the first piece can continue the open line; every later piece follows a newline and
		// starts a fresh line.
		cont = false;
	}
}

int vprintk(const char *fmt, va_list args)
{
	char buf[2048];
	const char *p = buf;
	int level = KSIM_LOGLEVEL_DEFAULT;
	bool cont = false;
	int n;

	// n is the full formatted length even when buf truncated it, and it is what printk returns.
	n = vsnprintf(buf, sizeof(buf), fmt, args);
	// Strips leading level markers: a digit sets the level, 'c' marks a continuation, and any
	// other pair is skipped. For example "\0013\001cfoo" leaves level 3, cont set and text "foo".
	while (p[0] == '\001' && p[1]) {
		if (p[1] >= '0' && p[1] <= '7')
			level = p[1] - '0';
		else if (p[1] == 'c')
			cont = true;
		p += 2;
	}
	pthread_mutex_lock(&log_lock);
	/* a line without a level continues an unfinished one */
	if (level == KSIM_LOGLEVEL_DEFAULT && log_open)
		cont = true;
	// A continuation takes the level of the line it extends, overriding any marker; a message with
	// an explicit non-default level still starts a new line even when the last one is open.
	if (cont && log_n)
		level = log_at(log_n - 1)->level;
	log_append(level, cont, p);
	pthread_mutex_unlock(&log_lock);
	return n;
}

int printk(const char *fmt, ...)
{
	va_list ap;
	int n;

	va_start(ap, fmt);
	n = vprintk(fmt, ap);
	va_end(ap);
	return n;
}

size_t ksim_log_count(void)
{
	size_t n;

	pthread_mutex_lock(&log_lock);
	n = log_n;
	pthread_mutex_unlock(&log_lock);
	return n;
}

bool ksim_log_get(size_t i, struct ksim_log_line *out)
{
	bool ok = false;

	pthread_mutex_lock(&log_lock);
	// Index 0 is the oldest line still held; out is left untouched when i is out of range.
	if (i < log_n) {
		*out = *log_at(i);
		ok = true;
	}
	pthread_mutex_unlock(&log_lock);
	return ok;
}

void ksim_log_clear(void)
{
	pthread_mutex_lock(&log_lock);
	// The storage is kept; only the indices and the open flag reset.
	log_n = 0;
	log_first = 0;
	log_open = false;
	pthread_mutex_unlock(&log_lock);
}

void ksim_log_echo(bool on)
{
	log_echo = on;
}

/* ---- context ---- */

static __thread int ctx_atomic;	  /* interrupt handler, spinlocks */
static __thread int ctx_irqs_off; /* local_irq_disable nesting */
// Process-wide count of violations, shared by all threads, unlike the per-thread context depths.
static int ctx_violations;

void ksim_context_violation(const char *fmt, ...)
{
	char buf[512];
	va_list ap;

	va_start(ap, fmt);
	vsnprintf(buf, sizeof(buf), fmt, ap);
	va_end(ap);
	// Each violation is written to the printk log at error level as well as counted.
	printk(KERN_ERR "%s\n", buf);
	__atomic_fetch_add(&ctx_violations, 1, __ATOMIC_SEQ_CST);
}

int ksim_context_violations(void)
{
	return __atomic_load_n(&ctx_violations, __ATOMIC_SEQ_CST);
}

void ksim_context_reset(void)
{
	__atomic_store_n(&ctx_violations, 0, __ATOMIC_SEQ_CST);
}

void ksim_might_sleep(const char *file, int line)
{
	// Either an atomic section or disabled interrupts makes sleeping invalid; the report records
	// both depths.
	if (ctx_atomic || ctx_irqs_off)
		ksim_context_violation(
			"BUG: sleeping function called from invalid context at %s:%d (in_atomic %d, irqs_disabled %d)",
			file, line, ctx_atomic, ctx_irqs_off);
}

void ksim_atomic_enter(void)
{
	ctx_atomic++;
}

void ksim_atomic_exit(void)
{
	ctx_atomic--;
}

bool in_atomic(void)
{
	return ctx_atomic || ctx_irqs_off;
}

void local_irq_disable(void)
{
	ctx_irqs_off++;
}

void local_irq_enable(void)
{
	// An unbalanced enable stops at zero instead of going negative.
	if (ctx_irqs_off)
		ctx_irqs_off--;
}

bool irqs_disabled(void)
{
	return ctx_irqs_off != 0;
}

/* ---- locks ---- */

void ksim_mutex_init(struct mutex *lock)
{
	pthread_mutex_init(&lock->m, NULL);
}

void mutex_destroy(struct mutex *lock)
{
	pthread_mutex_destroy(&lock->m);
}

void mutex_lock(struct mutex *lock)
{
	// Taking a mutex may sleep, so doing it inside a spinlock or with interrupts off is reported.
	might_sleep();
	pthread_mutex_lock(&lock->m);
}

void mutex_unlock(struct mutex *lock)
{
	pthread_mutex_unlock(&lock->m);
}

int mutex_trylock(struct mutex *lock)
{
	// Returns 1 when the lock was taken and 0 when it is held, the kernel's convention rather than
	// pthread's error code.
	return pthread_mutex_trylock(&lock->m) == 0;
}

void spin_lock_init(spinlock_t *lock)
{
	pthread_mutex_init(&lock->m, NULL);
}

void spin_lock(spinlock_t *lock)
{
	// The atomic depth rises only after the lock is held, so blocking while waiting for it is not
	// flagged; spin_unlock lowers the depth before releasing.
	pthread_mutex_lock(&lock->m);
	ksim_atomic_enter();
}

void spin_unlock(spinlock_t *lock)
{
	ksim_atomic_exit();
	pthread_mutex_unlock(&lock->m);
}

static void cond_init_mono(pthread_cond_t *c)
{
	// Timed waits on these condition variables use CLOCK_MONOTONIC, the clock of ksim_now_ns, so
	// deadlines given to ksim_wait_sleep compare directly.
	pthread_condattr_t a;

	pthread_condattr_init(&a);
	pthread_condattr_setclock(&a, CLOCK_MONOTONIC);
	pthread_cond_init(c, &a);
	pthread_condattr_destroy(&a);
}

void sema_init(struct semaphore *sem, int val)
{
	pthread_mutex_init(&sem->m, NULL);
	cond_init_mono(&sem->c);
	sem->count = val;
}

void down(struct semaphore *sem)
{
	might_sleep();
	pthread_mutex_lock(&sem->m);
	// The loop absorbs spurious wakeups, so count is never decremented below zero here.
	while (sem->count <= 0)
		pthread_cond_wait(&sem->c, &sem->m);
	sem->count--;
	pthread_mutex_unlock(&sem->m);
}

// The task_struct of the kernel thread running on this thread; NULL on threads not started by
// kthread_create_on_node.
static __thread struct task_struct *this_task;

static bool task_should_stop(struct task_struct *t)
{
	return t && __atomic_load_n(&t->should_stop, __ATOMIC_SEQ_CST);
}

/*
 * Current kernels make kthread_stop() a pending signal of the thread
 * (TIF_NOTIFY_SIGNAL), so an interruptible wait of a thread being stopped
 * ends at once with -EINTR, and keeps doing so.
 */
int down_interruptible(struct semaphore *sem)
{
	// t is NULL outside a kernel thread, which then waits just like down and returns 0.
	struct task_struct *t = this_task;
	int ret = 0;

	might_sleep();
	pthread_mutex_lock(&sem->m);
	// Publishing the semaphore lets kthread_stop broadcast on it and wake this wait.
	if (t)
		__atomic_store_n(&t->waiting_on, sem, __ATOMIC_SEQ_CST);
	for (;;) {
		// Checked before the count, so a thread being stopped gets -EINTR even when the semaphore
		// is available.
		if (task_should_stop(t)) {
			ret = -EINTR;
			break;
		}
		if (sem->count > 0) {
			sem->count--;
			break;
		}
		pthread_cond_wait(&sem->c, &sem->m);
	}
	if (t)
		__atomic_store_n(&t->waiting_on, NULL, __ATOMIC_SEQ_CST);
	pthread_mutex_unlock(&sem->m);
	return ret;
}

int down_trylock(struct semaphore *sem)
{
	// Returns 0 when the semaphore was taken and 1 when not, the kernel's convention.
	int busy = 1;

	pthread_mutex_lock(&sem->m);
	if (sem->count > 0) {
		sem->count--;
		busy = 0;
	}
	pthread_mutex_unlock(&sem->m);
	return busy;
}

void up(struct semaphore *sem)
{
	pthread_mutex_lock(&sem->m);
	sem->count++;
	// Each up adds one count and signals one waiter.
	pthread_cond_signal(&sem->c);
	pthread_mutex_unlock(&sem->m);
}

/* ---- time ---- */

unsigned int ksim_hz = 250;
// Monotonic time of the first ksim_jiffies call, the zero point of jiffies.
static u64 boot_ns;

u64 ksim_now_ns(void)
{
	struct timespec ts;

	clock_gettime(CLOCK_MONOTONIC, &ts);
	return (u64)ts.tv_sec * 1000000000ull + (u64)ts.tv_nsec;
}

void ksim_set_hz(unsigned int hz)
{
	// A rate of zero falls back to the default 250.
	__atomic_store_n(&ksim_hz, hz ? hz : 250, __ATOMIC_SEQ_CST);
}

unsigned long ksim_jiffies(void)
{
	if (!boot_ns)
		boot_ns = ksim_now_ns();
	// Example at 250 Hz: 2.5 s after boot_ns gives 2500000000 * 250 / 1000000000 = 625 jiffies.
	return (unsigned long)((ksim_now_ns() - boot_ns) * HZ / 1000000000ull);
}

u64 ksim_jiffies_to_ns(long j)
{
	// Zero and negative timeouts mean no wait at all.
	if (j <= 0)
		return 0;
	// Beyond 2^40 jiffies the product with 10^9 would overflow 64 bits, so the result saturates at
	// 2^62 ns, about 146 years.
	if ((u64)j > (1ull << 40))
		return 1ull << 62;
	return (u64)j * 1000000000ull / HZ;
}

unsigned long msecs_to_jiffies(unsigned int ms)
{
	// Rounds up so a nonzero time never becomes zero jiffies; at 250 Hz, 1 ms gives (250 + 999) /
	// 1000 = 1.
	return ((unsigned long)ms * HZ + 999) / 1000;
}

unsigned int jiffies_to_msecs(unsigned long j)
{
	// Truncates: at 250 Hz a jiffy is 4 ms, so 3 jiffies give 12.
	return (unsigned int)(j * 1000 / HZ);
}

static void sleep_ns(u64 ns)
{
	struct timespec ts = { .tv_sec = (time_t)(ns / 1000000000ull),
			       .tv_nsec = (long)(ns % 1000000000ull) };

	// nanosleep writes the time left into ts, so after a signal only the remainder is slept.
	while (nanosleep(&ts, &ts) && errno == EINTR)
		;
}

// Dividing the nanoseconds by the same factor recovers the delay: 10 us arrives as 42950 and
// sleeps 42950 * 1000 / 4295 = 10000 ns.
void __const_udelay(unsigned long xloops)
{
	/* the kernel scales microseconds by 0x10c7 (2^32 / 10^6) */
	sleep_ns((u64)xloops * 1000 / 0x10c7);
}

/* short delays spin, as the kernel's do; a sleep would last far longer */
void udelay(unsigned long us)
{
	// Neither branch calls might_sleep, so udelay, like mdelay, is never reported as a context
	// violation.
	u64 end;

	if (us >= 50) {
		sleep_ns((u64)us * 1000);
		return;
	}
	end = ksim_now_ns() + (u64)us * 1000;
	while (ksim_now_ns() < end)
		;
}

void mdelay(unsigned long ms)
{
	sleep_ns((u64)ms * 1000000);
}

void msleep(unsigned int ms)
{
	might_sleep();
	sleep_ns((u64)ms * 1000000);
}

void usleep_range(unsigned long min_us, unsigned long max_us)
{
	(void)max_us;
	might_sleep();
	// Sleeps the minimum; max_us is ignored.
	sleep_ns((u64)min_us * 1000);
}

long schedule_timeout(long timeout)
{
	might_sleep();
	// Always returns 0, as if the whole timeout elapsed; a wake_up does not cut the sleep short.
	sleep_ns(ksim_jiffies_to_ns(timeout));
	return 0;
}

long schedule_timeout_uninterruptible(long timeout)
{
	return schedule_timeout(timeout);
}

void set_current_state(long state)
{
	struct task_struct *t = this_task;

	// Only a kernel thread has a wake flag; clearing it arms schedule to wait for the next
	// wake_up_process, and a wake arriving between here and schedule is not lost.
	if (!t || state == TASK_RUNNING)
		return;
	pthread_mutex_lock(&t->m);
	t->woken = 0;
	pthread_mutex_unlock(&t->m);
}

/* a kernel thread sleeps until wake_up_process or kthread_stop */
void schedule(void)
{
	struct task_struct *t = this_task;

	might_sleep();
	// Outside a kernel thread nothing can wake it, so it only yields.
	if (!t) {
		sched_yield();
		return;
	}
	pthread_mutex_lock(&t->m);
	// woken stays set after the return; the next set_current_state clears it.
	while (!t->woken && !t->should_stop)
		pthread_cond_wait(&t->c, &t->m);
	pthread_mutex_unlock(&t->m);
}

static pthread_mutex_t clock_lock = PTHREAD_MUTEX_INITIALIZER;
// Until a set, the offset is taken from CLOCK_REALTIME on the first read.
static bool clock_set;
static s64 clock_offset_ns; /* wall = monotonic + offset */

void ksim_set_wallclock(time64_t seconds)
{
	pthread_mutex_lock(&clock_lock);
	// Only the offset is stored, so wall time keeps advancing with the monotonic clock after the
	// set.
	clock_offset_ns = seconds * 1000000000ll - (s64)ksim_now_ns();
	clock_set = true;
	pthread_mutex_unlock(&clock_lock);
}

void ktime_get_real_ts64(struct timespec64 *ts)
{
	s64 ns;

	pthread_mutex_lock(&clock_lock);
	if (!clock_set) {
		struct timespec now;

		clock_gettime(CLOCK_REALTIME, &now);
		clock_offset_ns = (s64)now.tv_sec * 1000000000ll + now.tv_nsec -
				  (s64)ksim_now_ns();
		clock_set = true;
	}
	ns = (s64)ksim_now_ns() + clock_offset_ns;
	pthread_mutex_unlock(&clock_lock);
	ts->tv_sec = ns / 1000000000ll;
	ts->tv_nsec = (long)(ns % 1000000000ll);
}

time64_t ktime_get_real_seconds(void)
{
	struct timespec64 ts;

	ktime_get_real_ts64(&ts);
	return ts.tv_sec;
}

int do_settimeofday64(const struct timespec64 *ts)
{
	// Only the nanosecond field is range-checked; it must lie in [0, 10^9).
	if (ts->tv_nsec < 0 || ts->tv_nsec >= 1000000000l)
		return -EINVAL;
	pthread_mutex_lock(&clock_lock);
	clock_offset_ns = ts->tv_sec * 1000000000ll + ts->tv_nsec -
			  (s64)ksim_now_ns();
	clock_set = true;
	pthread_mutex_unlock(&clock_lock);
	return 0;
}

/* ---- power-off ---- */

void (*pm_power_off)(void);
// Legacy hooks that sys_off_run places among the handlers of the matching mode, where a
// default-priority handler would go.
void (*pm_power_off_prepare)(void);

// One entry of sys_off_list, kept sorted by priority; running lets unregister wait for calls in
// progress.
struct sys_off_handler {
	enum sys_off_mode mode;
	int priority;
	int (*callback)(struct sys_off_data *data);
	void *cb_data;
	struct sys_off_handler *next;
	int running; /* calls in progress */
};

static pthread_mutex_t sys_off_lock = PTHREAD_MUTEX_INITIALIZER;
// Broadcast whenever a call ends, waking unregister_sys_off_handler while it waits for running to
// drop to zero.
static pthread_cond_t sys_off_done = PTHREAD_COND_INITIALIZER;
static struct sys_off_handler *sys_off_list;
/* the handler this thread runs; a halt inside it ends the call */
static __thread struct sys_off_handler *sys_off_current;
// Set once the power-off phase starts and cleared only by ksim_power_reset.
static int machine_off;

struct sys_off_handler *
register_sys_off_handler(enum sys_off_mode mode, int priority,
			 int (*callback)(struct sys_off_data *data),
			 void *cb_data)
{
	struct sys_off_handler *h, **pos;

	h = calloc(1, sizeof(*h));
	if (!h)
		return ERR_PTR(-ENOMEM);
	h->mode = mode;
	h->priority = priority;
	h->callback = callback;
	h->cb_data = cb_data;
	pthread_mutex_lock(&sys_off_lock);
	/* highest priority first; equal ones in registration order */
	for (pos = &sys_off_list; *pos && (*pos)->priority >= priority;
	     pos = &(*pos)->next)
		;
	// Example: with priorities 10, 0, 0, a new 0 goes last and a new 5 goes between 10 and the
	// first 0.
	h->next = *pos;
	*pos = h;
	pthread_mutex_unlock(&sys_off_lock);
	return h;
}

void unregister_sys_off_handler(struct sys_off_handler *handler)
{
	struct sys_off_handler **pos;

	// Error pointers and NULL return at once, so a failed registration may be unregistered
	// unconditionally.
	if (IS_ERR_OR_NULL(handler))
		return;
	pthread_mutex_lock(&sys_off_lock);
	for (pos = &sys_off_list; *pos; pos = &(*pos)->next) {
		if (*pos == handler) {
			*pos = handler->next;
			break;
		}
	}
	/* as the kernel's notifier chains: a call in progress ends first */
	while (handler->running)
		pthread_cond_wait(&sys_off_done, &sys_off_lock);
	pthread_mutex_unlock(&sys_off_lock);
	// Freed only after running reaches zero, so a callback in progress finishes before its handler
	// goes away.
	free(handler);
}

static void sys_off_call_ended(struct sys_off_handler *h)
{
	// Called with sys_off_lock held, both after a callback returns and from ksim_halt when a
	// callback never returns.
	h->running--;
	sys_off_current = NULL;
	pthread_cond_broadcast(&sys_off_done);
}

int ksim_sys_off_handlers(void)
{
	struct sys_off_handler *h;
	int n = 0;

	pthread_mutex_lock(&sys_off_lock);
	for (h = sys_off_list; h; h = h->next)
		n++;
	pthread_mutex_unlock(&sys_off_lock);
	return n;
}

/*
 * Runs the handlers of one mode in priority order; the legacy hook (if
 * any) takes the place of a handler of default priority, as the kernel
 * registers it. Stops at a handler that returns NOTIFY_STOP.
 */
static void sys_off_run(enum sys_off_mode mode, void (*legacy)(void))
{
	struct sys_off_data data = { .mode = 0 };
	struct sys_off_handler *h;
	// With no legacy hook there is nothing to place, so the hook counts as done.
	bool legacy_done = !legacy;
	int ret;

	pthread_mutex_lock(&sys_off_lock);
	for (h = sys_off_list; h; h = h->next) {
		if (h->mode != mode)
			continue;
		// The legacy hook runs just before the first handler below default priority, that is after
		// every handler at or above it.
		if (!legacy_done && h->priority < SYS_OFF_PRIO_DEFAULT) {
			legacy_done = true;
			// The lock is dropped around the hook and each callback so they may sleep or register
			// and unregister handlers.
			pthread_mutex_unlock(&sys_off_lock);
			legacy();
			pthread_mutex_lock(&sys_off_lock);
		}
		data.cb_data = h->cb_data;
		// running and sys_off_current are set before unlocking, so unregister waits for this call
		// and a ksim_halt inside the callback can end it.
		h->running++;
		sys_off_current = h;
		pthread_mutex_unlock(&sys_off_lock);
		ret = h->callback(&data);
		pthread_mutex_lock(&sys_off_lock);
		sys_off_call_ended(h);
		// A stop skips the remaining handlers only; a legacy hook that has not run yet still runs
		// after the loop.
		if (ret & NOTIFY_STOP_MASK)
			break;
	}
	pthread_mutex_unlock(&sys_off_lock);
	// Reached when every handler of this mode had default priority or higher, or when there were
	// none.
	if (!legacy_done)
		legacy();
}

bool ksim_machine_off(void)
{
	return __atomic_load_n(&machine_off, __ATOMIC_SEQ_CST);
}

void ksim_kernel_power_off(void)
{
	/* process context: handlers may sleep */
	sys_off_run(SYS_OFF_MODE_POWER_OFF_PREPARE, pm_power_off_prepare);
	/*
	 * The other CPUs are stopped and this one runs with interrupts
	 * disabled: no interrupt is delivered any more.
	 */
	__atomic_store_n(&machine_off, 1, __ATOMIC_SEQ_CST);
	// Interrupts stay off on this thread, so a power-off handler that sleeps is reported as a
	// violation.
	local_irq_disable();
	sys_off_run(SYS_OFF_MODE_POWER_OFF, pm_power_off);
	// Reached only when no handler halted; ksim_halt ends this thread.
	ksim_halt();
}

void ksim_power_reset(void)
{
	// Clears only machine_off; handlers and halt_count are left as they are.
	__atomic_store_n(&machine_off, 0, __ATOMIC_SEQ_CST);
}

static int halt_count;

int ksim_halt_count(void)
{
	return __atomic_load_n(&halt_count, __ATOMIC_SEQ_CST);
}

void ksim_halt(void)
{
	pthread_mutex_lock(&sys_off_lock);
	// A halt inside a sys-off callback never returns to sys_off_run, so the call is closed here to
	// release any unregister waiting on it.
	if (sys_off_current)
		sys_off_call_ended(sys_off_current);
	pthread_mutex_unlock(&sys_off_lock);
	printk("ksim: halted\n");
	__atomic_fetch_add(&halt_count, 1, __ATOMIC_SEQ_CST);
	ctx_irqs_off = 0;
	// Ends only the calling thread; a caller of ksim_halt never gets control back.
	pthread_exit(NULL);
}

/* ---- wait queues ---- */

void init_waitqueue_head(wait_queue_head_t *wq)
{
	pthread_mutex_init(&wq->m, NULL);
	cond_init_mono(&wq->c);
}

void wake_up(wait_queue_head_t *wq)
{
	pthread_mutex_lock(&wq->m);
	// Broadcast wakes every waiter, and each rechecks its own condition.
	pthread_cond_broadcast(&wq->c);
	pthread_mutex_unlock(&wq->m);
}

// The caller holds this lock across its condition check and ksim_wait_sleep, so a wake_up between
// them is not lost.
void ksim_wait_lock(wait_queue_head_t *wq)
{
	pthread_mutex_lock(&wq->m);
}

void ksim_wait_unlock(wait_queue_head_t *wq)
{
	pthread_mutex_unlock(&wq->m);
}

// deadline_ns is absolute monotonic time; returns 0 once the deadline has passed and 1 on any
// other wakeup, spurious ones included.
int ksim_wait_sleep(wait_queue_head_t *wq, u64 deadline_ns)
{
	struct timespec ts = { .tv_sec = (time_t)(deadline_ns / 1000000000ull),
			       .tv_nsec = (long)(deadline_ns % 1000000000ull) };

	// A deadline already passed returns without waiting.
	if (ksim_now_ns() >= deadline_ns)
		return 0;
	return pthread_cond_timedwait(&wq->c, &wq->m, &ts) != ETIMEDOUT;
}

/* ---- kernel threads ---- */

static struct task_struct plain_task = { .comm = "user" };

// Threads not created as kernel threads all share one static task named user.
struct task_struct *ksim_current(void)
{
	return this_task ? this_task : &plain_task;
}

static void *kthread_main(void *arg)
{
	struct task_struct *t = arg;
	bool cancelled;
	int ret;

	// Set before fn runs, so kthread_should_stop, schedule and down_interruptible inside fn find
	// this task.
	this_task = t;
	pthread_mutex_lock(&t->m);
	// A created thread stays parked until wake_up_process or kthread_stop.
	while (!t->started && !t->should_stop)
		pthread_cond_wait(&t->c, &t->m);
	// Stopped before ever being woken: fn never runs and the result is -EINTR.
	cancelled = t->should_stop && !t->started;
	pthread_mutex_unlock(&t->m);
	ret = cancelled ? -EINTR : t->fn(t->data);
	pthread_mutex_lock(&t->m);
	t->result = ret;
	__atomic_store_n(&t->exited, 1, __ATOMIC_SEQ_CST);
	/*
	 * A kernel thread that returns on its own is gone: its task_struct
	 * may be freed at once, and a later kthread_stop() touches freed
	 * memory.
	 */
	if (!t->should_stop)
		ksim_context_violation(
			"BUG: kthread %s returned before kthread_stop()",
			t->comm);
	pthread_mutex_unlock(&t->m);
	return NULL;
}

struct task_struct *kthread_create_on_node(int (*fn)(void *data), void *data,
					   int node, const char *namefmt, ...)
{
	struct task_struct *t;
	va_list ap;

	(void)node;
	// An injected fault fails before any allocation or thread exists.
	if (ksim_fault_hit(KSIM_FAULT_KTHREAD))
		return ERR_PTR(-ENOMEM);
	t = calloc(1, sizeof(*t));
	if (!t)
		return ERR_PTR(-ENOMEM);
	va_start(ap, namefmt);
	// The formatted name is truncated to fit comm.
	vsnprintf(t->comm, sizeof(t->comm), namefmt, ap);
	va_end(ap);
	t->fn = fn;
	t->data = data;
	t->kthread = true;
	pthread_mutex_init(&t->m, NULL);
	pthread_cond_init(&t->c, NULL);
	if (pthread_create(&t->thread, NULL, kthread_main, t)) {
		free(t);
		return ERR_PTR(-EAGAIN);
	}
	// Counted only after the thread exists; kthread_stop lowers it again.
	__atomic_fetch_add(&threads_running, 1, __ATOMIC_SEQ_CST);
	return t;
}

int wake_up_process(struct task_struct *task)
{
	pthread_mutex_lock(&task->m);
	// started lets a parked thread run fn, and woken ends a schedule wait; the return is always 1.
	task->started = 1;
	task->woken = 1;
	pthread_cond_broadcast(&task->c);
	pthread_mutex_unlock(&task->m);
	return 1;
}

bool kthread_should_stop(void)
{
	struct task_struct *t = this_task;
	bool stop;

	if (!t)
		return false;
	pthread_mutex_lock(&t->m);
	stop = t->should_stop;
	pthread_mutex_unlock(&t->m);
	return stop;
}

// Wakes every waiter on sem, so a down_interruptible in the stopping thread rechecks should_stop.
static void sem_interrupt(struct semaphore *sem)
{
	pthread_mutex_lock(&sem->m);
	pthread_cond_broadcast(&sem->c);
	pthread_mutex_unlock(&sem->m);
}

int kthread_stop(struct task_struct *task)
{
	struct semaphore *sem;
	int ret;

	might_sleep();
	/* the stopping thread can be preempted before it gets here */
	sleep_ns(300000);
	pthread_mutex_lock(&task->m);
	__atomic_store_n(&task->should_stop, 1, __ATOMIC_SEQ_CST);
	pthread_cond_broadcast(&task->c);
	pthread_mutex_unlock(&task->m);
	// Read after should_stop is set: a thread that enters down_interruptible later sees
	// should_stop on its first check, and one already waiting is woken here.
	sem = __atomic_load_n(&task->waiting_on, __ATOMIC_SEQ_CST);
	if (sem)
		sem_interrupt(sem);
	// Waits for fn to return; task is freed below, so the caller must not use it afterwards.
	pthread_join(task->thread, NULL);
	// fn's return value, or -EINTR when the thread was stopped before being woken.
	ret = task->result;
	pthread_mutex_destroy(&task->m);
	pthread_cond_destroy(&task->c);
	free(task);
	__atomic_fetch_sub(&threads_running, 1, __ATOMIC_SEQ_CST);
	return ret;
}

void ksim_fault_clear_all(void)
{
	pthread_mutex_lock(&fault_lock);
	// Disarms every fault kind at once.
	memset(fault_countdown, 0, sizeof(fault_countdown));
	pthread_mutex_unlock(&fault_lock);
}
