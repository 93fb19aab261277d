/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ksim: what tests and tools use to drive and observe the simulated kernel.
 *
 *   modules     ksim_module_load("basemod") runs the module's init,
 *               ksim_module_unload() its exit
 *   devices     ksim_platform_device_add() binds a device to a registered
 *               driver by its compatible string and returns probe's result
 *   registers   models claim physical ranges with ksim_mmio_register();
 *               unclaimed ranges behave as plain registers; every write is
 *               logged (ksim_mmio_writes)
 *   interrupts  ksim_irq_raise() runs the registered handler in the caller's
 *               thread, never concurrently with itself or with free_irq
 *   log         printk records, one per line, with their level
 *   input       every input_event of every device, in order, in a log for
 *               tests (the first 65536 after a clear) and in the queue of
 *               each reader opened with ksim_input_reader_open()
 *   proc        ksim_proc_read/write("fp/led_color", ...) run the entry's
 *               proc_ops like a read(2)/write(2) of /proc/fp/led_color
 *   context     calls that may sleep, made from the interrupt handler, under
 *               a spinlock or with interrupts disabled, are logged as the
 *               kernel's "BUG: sleeping function called from invalid
 *               context" and counted (ksim_context_violations), as is a
 *               kernel thread that returns before kthread_stop()
 *   power-off   ksim_kernel_power_off() runs the prepare stage (sys-off
 *               handlers, pm_power_off_prepare) in process context, then
 *               stops interrupt delivery, disables interrupts and runs the
 *               power-off handlers in priority order (pm_power_off among
 *               them at default priority) and halts
 *   faults      ksim_fault_set(KSIM_FAULT_KMALLOC, 2) makes the second
 *               kmalloc/kzalloc from now fail (likewise thread creation,
 *               interrupt request, input allocation and registration)
 */
#ifndef KSIM_KSIM_H
#define KSIM_KSIM_H

#include <ksim/base.h>
#include <ksim/sync.h>
#include <ksim/dev.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Clears log, events, register log, faults, context violations and the
 * powered-off state; sets HZ back to 250.
 */
void ksim_reset(void);
void ksim_set_hz(unsigned int hz);

int ksim_module_load(const char *name);
void ksim_module_unload(const char *name);

int ksim_platform_device_add(struct platform_device *pdev);
void ksim_platform_device_del(struct platform_device *pdev);

struct ksim_mmio_ops {
	u32 (*read)(void *ctx, u64 offset);
	void (*write)(void *ctx, u64 offset, u32 value);
	void *ctx;
};
void ksim_mmio_register(phys_addr_t base, size_t size,
			const struct ksim_mmio_ops *ops);
void ksim_mmio_unregister(phys_addr_t base);
/* value of a plain (unclaimed) register; set it before the driver runs */
void ksim_mmio_poke(phys_addr_t addr, u32 value);
u32 ksim_mmio_peek(phys_addr_t addr);
struct ksim_mmio_write {
	phys_addr_t addr;
	u32 value;
};
/* copies up to max logged writes (oldest first); returns how many exist */
size_t ksim_mmio_writes(struct ksim_mmio_write *out, size_t max);
void ksim_mmio_clear_log(void);
/* mappings made and not yet unmapped */
int ksim_mmio_mapped(void);

int ksim_irq_raise(unsigned int irq);
bool ksim_irq_requested(unsigned int irq);

#define KSIM_LOGLEVEL_DEFAULT (-1)
struct ksim_log_line {
	int level; /* 0..7, or KSIM_LOGLEVEL_DEFAULT */
	char text[1024];
};
size_t ksim_log_count(void);
/* copies line i; returns false when there is none */
bool ksim_log_get(size_t i, struct ksim_log_line *out);
void ksim_log_clear(void);
/* echo every line to stderr as well */
void ksim_log_echo(bool on);

struct ksim_input_event {
	char device[64];
	unsigned int type;
	unsigned int code;
	int value;
};
/* the log: events since the last clear, the first 65536 of them */
size_t ksim_input_count(void);
bool ksim_input_get(size_t i, struct ksim_input_event *out);
/* events the full log did not keep */
size_t ksim_input_log_dropped(void);
void ksim_input_clear(void);
/*
 * A reader gets every event from its opening on, in order, through a queue
 * of its own that holds up to depth events; an event that finds the queue
 * full is dropped and counted. The reader's descriptor is readable (poll)
 * while events wait. NULL when depth is 0 or on lack of memory.
 */
struct ksim_input_reader;
struct ksim_input_reader *ksim_input_reader_open(size_t depth);
void ksim_input_reader_close(struct ksim_input_reader *r);
int ksim_input_reader_fd(const struct ksim_input_reader *r);
/* takes the oldest waiting event; false when none waits */
bool ksim_input_reader_next(struct ksim_input_reader *r,
			    struct ksim_input_event *out);
/* events dropped since the last call */
size_t ksim_input_reader_dropped(struct ksim_input_reader *r);
/*
 * fn runs inside input_unregister_device(), once the device no longer
 * takes events and before it is freed (NULL: none; ksim_reset clears it).
 */
void ksim_input_on_unregister(void (*fn)(const char *name, void *arg),
			      void *arg);
/* a registered device of that name exists */
bool ksim_input_registered(const char *name);

/* path relative to /proc; return bytes read/written or -errno */
ssize_t ksim_proc_read(const char *path, char *buf, size_t size);
ssize_t ksim_proc_write(const char *path, const char *data, size_t len);
bool ksim_proc_exists(const char *path);

enum ksim_fault {
	KSIM_FAULT_KMALLOC,
	KSIM_FAULT_KTHREAD,
	KSIM_FAULT_IRQ,
	KSIM_FAULT_INPUT_ALLOC,
	KSIM_FAULT_INPUT_REGISTER,
	KSIM_FAULT_COUNT
};
/* the nth call from now fails (1 = the next one); 0 clears */
void ksim_fault_set(enum ksim_fault kind, int nth);
/* kmalloc/kzalloc blocks not yet freed */
long ksim_alloc_outstanding(void);
/* kernel threads created and not yet stopped */
int ksim_threads_running(void);

void ksim_context_reset(void);

/* never returns: the calling thread ends in ksim_halt() */
__noreturn void ksim_kernel_power_off(void);
/* true once a power-off has stopped interrupt delivery */
bool ksim_machine_off(void);
void ksim_power_reset(void);
/* sys-off handlers registered */
int ksim_sys_off_handlers(void);

void ksim_set_wallclock(time64_t seconds);
/* times fp_halt/ksim_halt was reached; the halting thread exits */
int ksim_halt_count(void);
__noreturn void ksim_halt(void);

#ifdef __cplusplus
}
#endif

#endif /* KSIM_KSIM_H */
