// SPDX-License-Identifier: GPL-2.0
/*
 * ksim: registers, interrupts, platform bus, modules, input and proc files.
 */
#define _GNU_SOURCE
#include "internal.h"
#include <ksim/devres.h>

#include <stdio.h>
#include <stdlib.h>
#include <limits.h>
#include <sys/eventfd.h>
#include <unistd.h>

/* ---- registers ---- */

/* ioremap hands out tokens far from any real mapping; readl/writel decode */
#define MMIO_TOKEN 0x100000000000ull

// A window claimed by a model: an access inside [base, base + size) goes to ops with its offset
// from base.
struct mmio_region {
	phys_addr_t base;
	size_t size;
	struct ksim_mmio_ops ops;
};

// A register outside every region acts as plain memory, remembered by exact address.
struct plain_reg {
	phys_addr_t addr;
	u32 value;
};

// Fixed capacities: registrations past MAX_REGIONS are ignored, writes to new plain addresses past
// MAX_PLAIN are lost, and the write log stops growing at MAX_WRITES.
#define MAX_REGIONS 8
#define MAX_PLAIN 256
#define MAX_WRITES 4096

// Guards every table below and the mapped count.
static pthread_mutex_t mmio_lock = PTHREAD_MUTEX_INITIALIZER;
static struct mmio_region regions[MAX_REGIONS];
static int n_regions;
static struct plain_reg plain[MAX_PLAIN];
static int n_plain;
static struct ksim_mmio_write writes[MAX_WRITES];
static size_t n_writes;
// The number of ioremap calls minus the number of iounmap calls on non-NULL tokens.
static int mapped;

// The ops are copied into the table; the call does nothing once MAX_REGIONS regions exist.
void ksim_mmio_register(phys_addr_t base, size_t size,
			const struct ksim_mmio_ops *ops)
{
	pthread_mutex_lock(&mmio_lock);
	if (n_regions < MAX_REGIONS) {
		regions[n_regions].base = base;
		regions[n_regions].size = size;
		regions[n_regions].ops = *ops;
		n_regions++;
	}
	pthread_mutex_unlock(&mmio_lock);
}

// Removes the first region with this base by moving the last region into its slot, so the order of
// regions changes.
void ksim_mmio_unregister(phys_addr_t base)
{
	int i;

	pthread_mutex_lock(&mmio_lock);
	for (i = 0; i < n_regions; i++) {
		if (regions[i].base == base) {
			regions[i] = regions[--n_regions];
			break;
		}
	}
	pthread_mutex_unlock(&mmio_lock);
}

// Linear search over the plain registers. With create, an unknown address gets a new entry reading
// 0; it returns NULL when not found and not creating, or when the table is full. The caller holds
// mmio_lock.
static struct plain_reg *plain_find(phys_addr_t addr, bool create)
{
	int i;

	for (i = 0; i < n_plain; i++)
		if (plain[i].addr == addr)
			return &plain[i];
	if (!create || n_plain == MAX_PLAIN)
		return NULL;
	plain[n_plain].addr = addr;
	plain[n_plain].value = 0;
	return &plain[n_plain++];
}

// Sets the plain value even where a region covers addr, but readl asks the region first, so such a
// value is only seen through ksim_mmio_peek.
void ksim_mmio_poke(phys_addr_t addr, u32 value)
{
	struct plain_reg *r;

	pthread_mutex_lock(&mmio_lock);
	r = plain_find(addr, true);
	if (r)
		r->value = value;
	pthread_mutex_unlock(&mmio_lock);
}

// An address never written reads 0.
u32 ksim_mmio_peek(phys_addr_t addr)
{
	struct plain_reg *r;
	u32 v = 0;

	pthread_mutex_lock(&mmio_lock);
	r = plain_find(addr, false);
	if (r)
		v = r->value;
	pthread_mutex_unlock(&mmio_lock);
	return v;
}

// Copies at most max entries but returns the total logged, so a caller can detect truncation: with
// 10 writes and max 4, four are copied and 10 is returned.
size_t ksim_mmio_writes(struct ksim_mmio_write *out, size_t max)
{
	size_t n;

	pthread_mutex_lock(&mmio_lock);
	n = n_writes;
	memcpy(out, writes, min(n, max) * sizeof(*out));
	pthread_mutex_unlock(&mmio_lock);
	return n;
}

void ksim_mmio_clear_log(void)
{
	pthread_mutex_lock(&mmio_lock);
	n_writes = 0;
	pthread_mutex_unlock(&mmio_lock);
}

int ksim_mmio_mapped(void)
{
	int n;

	pthread_mutex_lock(&mmio_lock);
	n = mapped;
	pthread_mutex_unlock(&mmio_lock);
	return n;
}

// The token is MMIO_TOKEN plus the physical address; for example, 0xFF804000 maps to
// 0x1000FF804000. size is ignored and the call never fails.
void __iomem *ioremap(phys_addr_t addr, size_t size)
{
	(void)size;
	pthread_mutex_lock(&mmio_lock);
	mapped++;
	pthread_mutex_unlock(&mmio_lock);
	return (void __iomem *)(uintptr_t)(MMIO_TOKEN + addr);
}

void iounmap(volatile void __iomem *addr)
{
	if (!addr)
		return;
	pthread_mutex_lock(&mmio_lock);
	mapped--;
	pthread_mutex_unlock(&mmio_lock);
}

// The first region containing a wins. The region is copied out so the caller can use it after
// dropping mmio_lock, which it holds here.
static bool region_of(phys_addr_t a, struct mmio_region *out)
{
	int i;

	for (i = 0; i < n_regions; i++) {
		if (a >= regions[i].base && a < regions[i].base + regions[i].size) {
			*out = regions[i];
			return true;
		}
	}
	return false;
}

// mmio_lock is released before the region's read callback runs, so the callback may itself use
// readl, writel or the region tables without blocking on the lock. Reads are not logged.
u32 readl(const volatile void __iomem *addr)
{
	phys_addr_t a = (uintptr_t)addr - MMIO_TOKEN;
	struct mmio_region r;
	struct plain_reg *p;
	u32 v = 0;

	pthread_mutex_lock(&mmio_lock);
	if (region_of(a, &r)) {
		pthread_mutex_unlock(&mmio_lock);
		return r.ops.read(r.ops.ctx, a - r.base);
	}
	p = plain_find(a, false);
	if (p)
		v = p->value;
	pthread_mutex_unlock(&mmio_lock);
	return v;
}

// Every write is logged first, including writes that a region claims. The region's callback runs
// after the lock is released, for the same reason as in readl.
void writel(u32 value, volatile void __iomem *addr)
{
	phys_addr_t a = (uintptr_t)addr - MMIO_TOKEN;
	struct mmio_region r;
	struct plain_reg *p;
	bool claimed;

	pthread_mutex_lock(&mmio_lock);
	if (n_writes < MAX_WRITES) {
		writes[n_writes].addr = a;
		writes[n_writes].value = value;
		n_writes++;
	}
	claimed = region_of(a, &r);
	if (!claimed) {
		p = plain_find(a, true);
		if (p)
			p->value = value;
	}
	pthread_mutex_unlock(&mmio_lock);
	if (claimed)
		r.ops.write(r.ops.ctx, a - r.base, value);
}

/* ---- interrupts ---- */

#define MAX_IRQ 256

// run serialises a running handler against request_threaded_irq and free_irq on the same line.
struct irq_line {
	pthread_mutex_t run; /* held while the handler runs */
	irq_handler_t handler;
	void *dev;
	bool requested;
};

// Each entry point initialises the per-line mutexes once through irq_once before touching irqs.
static struct irq_line irqs[MAX_IRQ];
static pthread_once_t irq_once = PTHREAD_ONCE_INIT;

static void irq_setup(void)
{
	int i;

	for (i = 0; i < MAX_IRQ; i++)
		pthread_mutex_init(&irqs[i].run, NULL);
}

// Only a primary handler is supported, so a thread_fn gets -EINVAL. An injected fault or a line
// already requested gets -EBUSY; each line takes exactly one handler.
int request_threaded_irq(unsigned int irq, irq_handler_t handler,
			 irq_handler_t thread_fn, unsigned long flags,
			 const char *name, void *dev)
{
	int ret = 0;

	(void)flags;
	(void)name;
	pthread_once(&irq_once, irq_setup);
	if (irq >= MAX_IRQ || !handler || thread_fn)
		return -EINVAL;
	if (ksim_fault_hit(KSIM_FAULT_IRQ))
		return -EBUSY;
	pthread_mutex_lock(&irqs[irq].run);
	if (irqs[irq].requested) {
		ret = -EBUSY;
	} else {
		irqs[irq].handler = handler;
		irqs[irq].dev = dev;
		irqs[irq].requested = true;
	}
	pthread_mutex_unlock(&irqs[irq].run);
	return ret;
}

// Clears the line only when dev matches the requester; otherwise it warns. It returns NULL in
// every case.
const void *free_irq(unsigned int irq, void *dev)
{
	pthread_once(&irq_once, irq_setup);
	if (irq >= MAX_IRQ)
		return NULL;
	/* waits for a running handler, like synchronize_irq() */
	pthread_mutex_lock(&irqs[irq].run);
	if (irqs[irq].requested && irqs[irq].dev == dev) {
		irqs[irq].requested = false;
		irqs[irq].handler = NULL;
		irqs[irq].dev = NULL;
	} else {
		printk(KERN_WARNING "ksim: free_irq(%u) not requested\n", irq);
	}
	pthread_mutex_unlock(&irqs[irq].run);
	return NULL;
}

// The handler runs with the line's run mutex held and in atomic context, so any sleeping call it
// makes is reported. It must not request or free its own line, since both take that mutex. The
// result is IRQ_NONE when the line is out of range, the machine is off, or no handler is
// requested.
int ksim_irq_raise(unsigned int irq)
{
	int ret = IRQ_NONE;

	pthread_once(&irq_once, irq_setup);
	if (irq >= MAX_IRQ)
		return IRQ_NONE;
	if (ksim_machine_off())
		return IRQ_NONE;
	pthread_mutex_lock(&irqs[irq].run);
	if (irqs[irq].requested) {
		ksim_atomic_enter();
		ret = irqs[irq].handler((int)irq, irqs[irq].dev);
		ksim_atomic_exit();
	}
	pthread_mutex_unlock(&irqs[irq].run);
	return ret;
}

bool ksim_irq_requested(unsigned int irq)
{
	bool r;

	pthread_once(&irq_once, irq_setup);
	if (irq >= MAX_IRQ)
		return false;
	pthread_mutex_lock(&irqs[irq].run);
	r = irqs[irq].requested;
	pthread_mutex_unlock(&irqs[irq].run);
	return r;
}

/* ---- modules ---- */

struct sim_module {
	// The name pointer is stored as given, so it must outlive the module table.
	const char *name;
	ksim_initcall_t init;
	ksim_exitcall_t exit;
};

#define MAX_MODULES 16
static struct sim_module modules[MAX_MODULES];
static int n_modules;

// Returns the slot for name, creating it when absent, so loading or unloading an unknown name also
// takes a slot. The call aborts once MAX_MODULES names exist.
static struct sim_module *module_slot(const char *name)
{
	int i;

	for (i = 0; i < n_modules; i++)
		if (!strcmp(modules[i].name, name))
			return &modules[i];
	if (n_modules == MAX_MODULES)
		abort();
	modules[n_modules].name = name;
	return &modules[n_modules++];
}

void ksim_register_init(const char *mod, ksim_initcall_t fn)
{
	module_slot(mod)->init = fn;
}

void ksim_register_exit(const char *mod, ksim_exitcall_t fn)
{
	module_slot(mod)->exit = fn;
}

// Returns the init call's result, or -ENOENT when no init was registered.
int ksim_module_load(const char *name)
{
	struct sim_module *m = module_slot(name);

	return m->init ? m->init() : -ENOENT;
}

void ksim_module_unload(const char *name)
{
	struct sim_module *m = module_slot(name);

	if (m->exit)
		m->exit();
}

/* ---- platform bus ---- */

#define MAX_BUS 8
// bus_lock is held across probe and remove, so those callbacks must not register or remove drivers
// or devices.
static pthread_mutex_t bus_lock = PTHREAD_MUTEX_INITIALIZER;
static struct platform_driver *drivers[MAX_BUS];
static struct platform_device *devices[MAX_BUS];

// Compares the device's single compatible string against a table ended by an entry with an empty
// compatible.
static bool matches(struct platform_driver *drv, struct platform_device *pdev)
{
	const struct of_device_id *id = drv->driver.of_match_table;

	if (!id || !pdev->dev.of_compatible)
		return false;
	for (; id->compatible[0]; id++)
		if (!strcmp(id->compatible, pdev->dev.of_compatible))
			return true;
	return false;
}

// Returns -ENODEV when pdev is already bound or does not match. On a failed probe, the device is
// unbound and its devres is released.
static int bind(struct platform_driver *drv, struct platform_device *pdev)
{
	int ret;

	if (pdev->dev.driver || !matches(drv, pdev))
		return -ENODEV;
	/* bound while probe runs, as the kernel does */
	pdev->dev.driver = &drv->driver;
	ret = drv->probe(pdev);
	if (ret) {
		pdev->dev.driver = NULL;
		ksim_devres_release_all(&pdev->dev);
	}
	return ret;
}

// Takes the first free slot, or returns -ENOMEM when all MAX_BUS are used. It then probes every
// matching unbound device and returns 0 whatever those probes return.
int __platform_driver_register(struct platform_driver *drv,
			       struct module *owner)
{
	int i, slot = -1;

	(void)owner;
	pthread_mutex_lock(&bus_lock);
	for (i = 0; i < MAX_BUS; i++)
		if (!drivers[i] && slot < 0)
			slot = i;
	if (slot < 0) {
		pthread_mutex_unlock(&bus_lock);
		return -ENOMEM;
	}
	drivers[slot] = drv;
	for (i = 0; i < MAX_BUS; i++)
		if (devices[i])
			bind(drv, devices[i]);
	pthread_mutex_unlock(&bus_lock);
	return 0;
}

// For each device bound to drv, runs remove, releases devres and then unbinds, before drv leaves
// the table.
void platform_driver_unregister(struct platform_driver *drv)
{
	int i;

	pthread_mutex_lock(&bus_lock);
	for (i = 0; i < MAX_BUS; i++) {
		if (devices[i] && devices[i]->dev.driver == &drv->driver) {
			drv->remove(devices[i]);
			ksim_devres_release_all(&devices[i]->dev);
			devices[i]->dev.driver = NULL;
		}
	}
	for (i = 0; i < MAX_BUS; i++)
		if (drivers[i] == drv)
			drivers[i] = NULL;
	pthread_mutex_unlock(&bus_lock);
}

// Tries drivers in slot order until one returns something other than -ENODEV, and returns that
// result. A probe that returns -ENODEV lets the next driver try. The device stays on the bus even
// when no driver binds; with no free slot the result is -ENODEV.
int ksim_platform_device_add(struct platform_device *pdev)
{
	int i, ret = -ENODEV, slot = -1;

	pthread_mutex_lock(&bus_lock);
	for (i = 0; i < MAX_BUS; i++)
		if (!devices[i] && slot < 0)
			slot = i;
	if (slot >= 0) {
		devices[slot] = pdev;
		pdev->dev.driver = NULL;
		for (i = 0; i < MAX_BUS && ret == -ENODEV; i++)
			if (drivers[i])
				ret = bind(drivers[i], pdev);
	}
	pthread_mutex_unlock(&bus_lock);
	return ret;
}

void ksim_platform_device_del(struct platform_device *pdev)
{
	int i;

	pthread_mutex_lock(&bus_lock);
	for (i = 0; i < MAX_BUS; i++) {
		if (devices[i] != pdev)
			continue;
		if (pdev->dev.driver) {
			struct platform_driver *drv = container_of(
				pdev->dev.driver, struct platform_driver, driver);
			drv->remove(pdev);
			ksim_devres_release_all(&pdev->dev);
			pdev->dev.driver = NULL;
		}
		devices[i] = NULL;
	}
	pthread_mutex_unlock(&bus_lock);
}

// num counts only resources whose flags share a bit with type; num 1 returns the second such
// resource.
struct resource *platform_get_resource(struct platform_device *pdev,
				       unsigned int type, unsigned int num)
{
	u32 i;

	for (i = 0; i < pdev->num_resources; i++) {
		struct resource *r = &pdev->resource[i];

		if ((r->flags & type) && num-- == 0)
			return r;
	}
	return NULL;
}

/* ---- input ---- */

/*
 * Every event goes to the log (for tests; bounded, it counts what it could
 * not keep) and to each open reader's queue (for programs that follow the
 * events as they come, such as the emulated box's front panel).
 */
#define MAX_EVENTS 65536
// Guards the event log, the device table, the hook and the reader list.
static pthread_mutex_t input_lock = PTHREAD_MUTEX_INITIALIZER;
// Allocated at the first event and kept for the life of the process.
static struct ksim_input_event *events;
static size_t n_events;
static size_t log_dropped;
#define MAX_INPUT_DEVS 8
static struct input_dev *input_devs[MAX_INPUT_DEVS];
static void (*unregister_hook)(const char *name, void *arg);
static void *unregister_hook_arg;

struct ksim_input_reader {
	struct ksim_input_reader *next;
	struct ksim_input_event *ring;
	size_t depth;
	// Waiting event n sits at (head + n) % depth.
	size_t head; /* oldest waiting event */
	size_t count;
	size_t dropped;
	// The eventfd counter is raised once per queued event.
	int fd; /* eventfd, readable while events wait */
};
static struct ksim_input_reader *readers;

struct input_dev *input_allocate_device(void)
{
	if (ksim_fault_hit(KSIM_FAULT_INPUT_ALLOC))
		return NULL;
	return calloc(1, sizeof(struct input_dev));
}

// A registered device is refused and kept, since unregistering frees it; free(NULL) is a no-op.
void input_free_device(struct input_dev *dev)
{
	if (dev && dev->registered) {
		printk(KERN_ERR "ksim: input_free_device of a registered device\n");
		return;
	}
	free(dev);
}

// Takes the first free slot, or returns -ENOSPC when MAX_INPUT_DEVS are registered.
int input_register_device(struct input_dev *dev)
{
	int i;

	if (ksim_fault_hit(KSIM_FAULT_INPUT_REGISTER))
		return -ENOMEM;
	pthread_mutex_lock(&input_lock);
	for (i = 0; i < MAX_INPUT_DEVS; i++) {
		if (!input_devs[i]) {
			input_devs[i] = dev;
			dev->registered = true;
			break;
		}
	}
	pthread_mutex_unlock(&input_lock);
	return dev->registered ? 0 : -ENOSPC;
}

// The hook runs outside input_lock with the device's name, which is valid only during the call,
// because dev is freed right after.
void input_unregister_device(struct input_dev *dev)
{
	void (*hook)(const char *name, void *arg);
	void *arg;
	int i;

	pthread_mutex_lock(&input_lock);
	for (i = 0; i < MAX_INPUT_DEVS; i++)
		if (input_devs[i] == dev)
			input_devs[i] = NULL;
	dev->registered = false;
	hook = unregister_hook;
	arg = unregister_hook_arg;
	pthread_mutex_unlock(&input_lock);
	/* the device is gone for its users, its memory not yet */
	if (hook)
		hook(dev->name ? dev->name : "", arg);
	/* a registered device is released by unregistering it */
	free(dev);
}

// Only one hook is kept; a new call replaces the previous one.
void ksim_input_on_unregister(void (*fn)(const char *name, void *arg),
			      void *arg)
{
	pthread_mutex_lock(&input_lock);
	unregister_hook = fn;
	unregister_hook_arg = arg;
	pthread_mutex_unlock(&input_lock);
}

// A full ring drops the newest event and counts it; events already waiting are never overwritten.
static void reader_push_locked(struct ksim_input_reader *r,
			       const struct ksim_input_event *e)
{
	u64 one = 1;

	if (r->count == r->depth) {
		r->dropped++;
		return;
	}
	r->ring[(r->head + r->count) % r->depth] = *e;
	r->count++;
	if (write(r->fd, &one, sizeof(one)) < 0)
		return; /* the counter is full: it is readable anyway */
}

// Events of types not set in evbit are dropped, except EV_SYN, which always passes. EV_KEY events
// also need their code set in keybit. An accepted event goes to the log and to every open reader.
void input_event(struct input_dev *dev, unsigned int type, unsigned int code,
		 int value)
{
	struct ksim_input_event e;
	struct ksim_input_reader *r;

	if (!dev || !dev->registered) {
		printk(KERN_ERR "ksim: input_event on a device not registered\n");
		return;
	}
	if (!test_bit(type, dev->evbit) && type != EV_SYN)
		return;
	if (type == EV_KEY && !test_bit(code, dev->keybit))
		return;
	memset(&e, 0, sizeof(e));
	snprintf(e.device, sizeof(e.device), "%s", dev->name ? dev->name : "");
	e.type = type;
	e.code = code;
	e.value = value;
	pthread_mutex_lock(&input_lock);
	if (!events)
		events = calloc(MAX_EVENTS, sizeof(*events));
	if (n_events < MAX_EVENTS)
		events[n_events++] = e;
	else
		log_dropped++;
	for (r = readers; r; r = r->next)
		reader_push_locked(r, &e);
	pthread_mutex_unlock(&input_lock);
}

size_t ksim_input_count(void)
{
	size_t n;

	pthread_mutex_lock(&input_lock);
	n = n_events;
	pthread_mutex_unlock(&input_lock);
	return n;
}

// Returns false for an index at or past the logged count.
bool ksim_input_get(size_t i, struct ksim_input_event *out)
{
	bool ok = false;

	pthread_mutex_lock(&input_lock);
	if (i < n_events) {
		*out = events[i];
		ok = true;
	}
	pthread_mutex_unlock(&input_lock);
	return ok;
}

size_t ksim_input_log_dropped(void)
{
	size_t n;

	pthread_mutex_lock(&input_lock);
	n = log_dropped;
	pthread_mutex_unlock(&input_lock);
	return n;
}

// Empties only the log; reader queues are untouched.
void ksim_input_clear(void)
{
	pthread_mutex_lock(&input_lock);
	n_events = 0;
	log_dropped = 0;
	pthread_mutex_unlock(&input_lock);
}

// depth 0 gives NULL. A new reader goes to the front of the list and sees only events posted after
// it opens.
struct ksim_input_reader *ksim_input_reader_open(size_t depth)
{
	struct ksim_input_reader *r;

	if (!depth)
		return NULL;
	r = calloc(1, sizeof(*r));
	if (!r)
		return NULL;
	r->ring = calloc(depth, sizeof(*r->ring));
	r->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
	if (!r->ring || r->fd < 0) {
		if (r->fd >= 0)
			close(r->fd);
		free(r->ring);
		free(r);
		return NULL;
	}
	r->depth = depth;
	pthread_mutex_lock(&input_lock);
	r->next = readers;
	readers = r;
	pthread_mutex_unlock(&input_lock);
	return r;
}

void ksim_input_reader_close(struct ksim_input_reader *r)
{
	struct ksim_input_reader **pos;

	if (!r)
		return;
	pthread_mutex_lock(&input_lock);
	for (pos = &readers; *pos; pos = &(*pos)->next) {
		if (*pos == r) {
			*pos = r->next;
			break;
		}
	}
	pthread_mutex_unlock(&input_lock);
	close(r->fd);
	free(r->ring);
	free(r);
}

int ksim_input_reader_fd(const struct ksim_input_reader *r)
{
	return r->fd;
}

// Pops the oldest event. Once the queue is empty, the eventfd counter is drained so poll stops
// reporting the fd readable; with EFD_NONBLOCK, that read fails without blocking when the counter
// is already 0.
bool ksim_input_reader_next(struct ksim_input_reader *r,
			    struct ksim_input_event *out)
{
	bool ok = false;
	u64 n;

	pthread_mutex_lock(&input_lock);
	if (r->count) {
		*out = r->ring[r->head];
		r->head = (r->head + 1) % r->depth;
		r->count--;
		ok = true;
	}
	/* empty now: poll() waits for the next event */
	if (!r->count && read(r->fd, &n, sizeof(n)) < 0)
		n = 0;
	pthread_mutex_unlock(&input_lock);
	return ok;
}

// Returns the drop count since the last call and resets it to 0.
size_t ksim_input_reader_dropped(struct ksim_input_reader *r)
{
	size_t n;

	pthread_mutex_lock(&input_lock);
	n = r->dropped;
	r->dropped = 0;
	pthread_mutex_unlock(&input_lock);
	return n;
}

// Compares by name; devices registered without a name never match.
bool ksim_input_registered(const char *name)
{
	bool found = false;
	int i;

	pthread_mutex_lock(&input_lock);
	for (i = 0; i < MAX_INPUT_DEVS; i++)
		if (input_devs[i] && input_devs[i]->name &&
		    !strcmp(input_devs[i]->name, name))
			found = true;
	pthread_mutex_unlock(&input_lock);
	return found;
}
