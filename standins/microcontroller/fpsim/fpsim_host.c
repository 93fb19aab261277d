// SPDX-License-Identifier: GPL-2.0
/*
 * fpsim: test-only module that plays the front-panel microcontroller inside
 * a test guest, for the test build of the driver (built with FP_UART_FPSIM,
 * whose two UART register accessors call fpsim_uart_read/_write).
 *
 * The microcontroller itself is the shared core (panel_core.c, the same one
 * ksim's panel model runs in user space): registers, receive FIFO, command
 * table, fault rules, key and infrared frames, control language. This file
 * hosts it in the kernel: a spinlock around every call into it (the driver
 * reads the registers from its interrupt handler), a timer for delayed
 * answers, the driver's interrupt, the proc files and the power-off watch.
 * While the receive FIFO holds bytes and the receive interrupt is enabled,
 * the driver's interrupt is raised in hard-interrupt context:
 *
 *   - with a device-tree node "quorvane, panelmcu" (arm64) the driver binds
 *     to that node and its interrupt controller line is set pending;
 *   - otherwise fpsim allocates an interrupt with a dummy chip, registers
 *     the "panelmcu" platform device with it and fires it from an irq_work.
 *
 * /proc/fpsim/control takes one command of the core's control language per
 * write (see the scenarios' README), /proc/fpsim/frames lists the frames
 * received since the last "clear", /proc/fpsim/wire both directions in
 * order, /proc/fpsim/pending the bytes and answers still on their way, and
 * /proc/fpsim/ir the codes that reached basemod's infrared sink. Once a
 * power-off has begun, every frame received is also printed on the
 * console, marked "[irqs off]" when any of its bytes was written with
 * interrupts disabled (a context that must not sleep).
 */
#include <linux/module.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/slab.h>
#include <linux/vmalloc.h>
#include <linux/spinlock.h>
#include <linux/irq.h>
#include <linux/irq_work.h>
#include <linux/interrupt.h>
#include <linux/platform_device.h>
#include <linux/proc_fs.h>
#include <linux/seq_file.h>
#include <linux/uaccess.h>
#include <linux/timer.h>
#include <linux/reboot.h>
#include <linux/ktime.h>
#include <linux/string.h>
#include <linux/of.h>
#include <linux/of_platform.h>

#include <basemod.h>
#include "fp.h"
#include "fp_uart.h"
#include "panel_core.h"

#define FPSIM_LINE_SIZE		16384
#define FPSIM_MAX_UNITS		2048
#define FPSIM_IR_MAX		64
#define FPSIM_CMD_MAX		1024

/* a frame received from the driver, or bytes sent to it */
struct fpsim_unit {
	char dir;	/* '>' from the driver, '!' bad, '<' to the driver */
	u16 len;
	u8 b[PANEL_SEND_MAX];
};

static struct {
	/* guards everything below; taken from the driver's interrupt too */
	spinlock_t lock;
	struct panel_core core;
	u8 *line;
	bool queued;		/* the last call put bytes on the line */
	bool irqs_off;		/* a byte of this frame came with irqs off */
	bool exiting;

	struct fpsim_unit *units;
	unsigned int nunits;
	unsigned int lost_units;

	bool powering_off;
	ktime_t poweroff_start;
} sim;

static int sim_irq;
static bool sim_irq_is_line;	/* a real interrupt controller line */
static struct platform_device *sim_pdev;
static struct platform_device *sim_dt_pdev;
static struct irq_work sim_irq_work;
static struct timer_list sim_timer;
static struct proc_dir_entry *sim_proc;

static void fpsim_record(char dir, const u8 *b, unsigned int n)
{
	struct fpsim_unit *u;

	if (sim.nunits == FPSIM_MAX_UNITS) {
		sim.lost_units++;
		return;
	}
	u = &sim.units[sim.nunits++];
	u->dir = dir;
	u->len = min_t(unsigned int, n, sizeof(u->b));
	memcpy(u->b, b, u->len);
}

static void fpsim_print_frame(const u8 *b, unsigned int n)
{
	char line[PANEL_FRAME_MAX * 3 + 1];
	unsigned int i, pos = 0;

	for (i = 0; i < n; i++)
		pos += scnprintf(line + pos, sizeof(line) - pos, "%s%02x",
				 i ? " " : "", b[i]);
	pr_emerg("fpsim: power-off frame%s%s +%lld ms: %s\n",
		 sim.irqs_off ? " [irqs off]" : "",
		 b[1] == PANEL_CMD_POWER_OFF ? " (power off)" : "",
		 ktime_ms_delta(ktime_get(), sim.poweroff_start), line);
}

/* The core's hooks, all run with sim.lock held. */
static void fpsim_received(void *ctx, const u8 *frame, unsigned int len,
			   bool good)
{
	fpsim_record(good ? '>' : '!', frame, len);
	if (!good && len > 2)
		pr_warn("fpsim: frame %02x with a bad checksum\n", frame[1]);
	if (good && sim.powering_off)
		fpsim_print_frame(frame, len);
}

static void fpsim_sent(void *ctx, const u8 *bytes, unsigned int len)
{
	fpsim_record('<', bytes, len);
	sim.queued = true;
}

static void fpsim_cleared(void *ctx)
{
	sim.nunits = 0;
	sim.lost_units = 0;
}

static u64 fpsim_now_ms(void *ctx)
{
	return ktime_to_ms(ktime_get());
}

static const struct panel_core_ops fpsim_ops = {
	.received = fpsim_received,
	.sent = fpsim_sent,
	.cleared = fpsim_cleared,
	.now_ms = fpsim_now_ms,
};

static void fpsim_irq_work_fn(struct irq_work *work)
{
	generic_handle_irq(sim_irq);
}

/* Raises the driver's interrupt; called without sim.lock. */
static void fpsim_raise(void)
{
	if (sim_irq <= 0)
		return;
	if (sim_irq_is_line)
		irq_set_irqchip_state(sim_irq, IRQCHIP_STATE_PENDING, true);
	else
		irq_work_queue(&sim_irq_work);
}

/*
 * After a call into the core, with sim.lock held: puts due answers on the
 * line, re-arms the timer for the next one, and tells whether the driver's
 * interrupt is to be raised for bytes that the call queued.
 */
static bool fpsim_settle_locked(void)
{
	u64 now = fpsim_now_ms(NULL), next;
	bool raise;

	if (panel_core_release(&sim.core, now, &next) && !sim.exiting)
		mod_timer(&sim_timer, jiffies + msecs_to_jiffies(next - now));
	raise = sim.queued && panel_core_irq_pending(&sim.core);
	sim.queued = false;
	return raise;
}

static void fpsim_timer_fn(struct timer_list *t)
{
	unsigned long flags;
	bool raise;

	spin_lock_irqsave(&sim.lock, flags);
	raise = fpsim_settle_locked();
	spin_unlock_irqrestore(&sim.lock, flags);
	if (raise)
		fpsim_raise();
}

/**
 * fpsim_uart_read() - read a UART register of the simulated panel
 * @reg: register offset
 *
 * Return: the register's value. Any context.
 */
u32 fpsim_uart_read(unsigned int reg)
{
	unsigned long flags;
	u32 v;

	spin_lock_irqsave(&sim.lock, flags);
	v = panel_core_read(&sim.core, reg);
	spin_unlock_irqrestore(&sim.lock, flags);
	return v;
}
EXPORT_SYMBOL_GPL(fpsim_uart_read);

/**
 * fpsim_uart_write() - write a UART register of the simulated panel
 * @val: the value
 * @reg: register offset
 *
 * Any context; a reply the byte completes is queued at once.
 */
void fpsim_uart_write(u32 val, unsigned int reg)
{
	bool irqs_off = irqs_disabled();
	unsigned long flags;
	bool raise;
	u32 rising;

	spin_lock_irqsave(&sim.lock, flags);
	if (reg == UART_TXFIFO) {
		/* a frame's bytes count from its 7F on */
		if (sim.core.rx_state == PANEL_RX_IDLE)
			sim.irqs_off = false;
		sim.irqs_off |= irqs_off;
	}
	rising = reg == UART_CTRL ? val & ~sim.core.ctrl : 0;
	panel_core_write(&sim.core, reg, val);
	if (rising & UART_CTRL_RX_IRQ)
		sim.queued = true;
	raise = fpsim_settle_locked();
	spin_unlock_irqrestore(&sim.lock, flags);
	if (raise)
		fpsim_raise();
}
EXPORT_SYMBOL_GPL(fpsim_uart_write);

static ssize_t fpsim_control_write(struct file *file, const char __user *ubuf,
				   size_t count, loff_t *ppos)
{
	unsigned long flags;
	char *buf, *words;
	bool raise;
	int ret;

	if (count >= FPSIM_CMD_MAX)
		return -EINVAL;
	buf = memdup_user_nul(ubuf, count);
	if (IS_ERR(buf))
		return PTR_ERR(buf);
	words = kstrdup(buf, GFP_KERNEL);
	if (!words) {
		kfree(buf);
		return -ENOMEM;
	}
	spin_lock_irqsave(&sim.lock, flags);
	ret = panel_core_command(&sim.core, words);
	raise = fpsim_settle_locked();
	spin_unlock_irqrestore(&sim.lock, flags);
	if (raise)
		fpsim_raise();
	if (ret)
		pr_info("fpsim: control command refused: %s\n", strim(buf));
	kfree(words);
	kfree(buf);
	return ret ? ret : count;
}

/* Lists the recorded units of the directions in @dirs. */
static void fpsim_show_units(struct seq_file *m, const char *dirs, bool mark)
{
	unsigned long flags;
	struct fpsim_unit *u;
	unsigned int i, j, n;

	spin_lock_irqsave(&sim.lock, flags);
	n = sim.nunits;
	spin_unlock_irqrestore(&sim.lock, flags);
	/* recorded units are only appended to until the next "clear" */
	for (i = 0; i < n; i++) {
		u = &sim.units[i];
		if (!strchr(dirs, u->dir))
			continue;
		if (mark)
			seq_printf(m, "%c ", u->dir);
		for (j = 0; j < u->len; j++)
			seq_printf(m, j ? " %02x" : "%02x", u->b[j]);
		seq_putc(m, '\n');
	}
}

static int fpsim_frames_show(struct seq_file *m, void *v)
{
	fpsim_show_units(m, ">", false);
	return 0;
}

static int fpsim_wire_show(struct seq_file *m, void *v)
{
	fpsim_show_units(m, "><!", true);
	return 0;
}

static int fpsim_pending_show(struct seq_file *m, void *v)
{
	unsigned long flags;
	unsigned int n;

	spin_lock_irqsave(&sim.lock, flags);
	n = sim.core.line_count + sim.core.fifo_count +
	    panel_core_delayed(&sim.core);
	spin_unlock_irqrestore(&sim.lock, flags);
	seq_printf(m, "%u\n", n);
	return 0;
}

static int fpsim_ir_show(struct seq_file *m, void *v)
{
	u32 codes[FPSIM_IR_MAX];
	int i, n = basemod_ir_history(codes, ARRAY_SIZE(codes));

	for (i = 0; i < n; i++)
		seq_printf(m, "0x%08x\n", codes[i]);
	return 0;
}

DEFINE_PROC_SHOW_ATTRIBUTE(fpsim_frames);
DEFINE_PROC_SHOW_ATTRIBUTE(fpsim_wire);
DEFINE_PROC_SHOW_ATTRIBUTE(fpsim_pending);
DEFINE_PROC_SHOW_ATTRIBUTE(fpsim_ir);

static const struct proc_ops fpsim_control_ops = {
	.proc_write = fpsim_control_write,
	.proc_lseek = noop_llseek,
};

static int fpsim_reboot(struct notifier_block *nb, unsigned long action,
			void *data)
{
	unsigned long flags;

	if (action != SYS_POWER_OFF)
		return NOTIFY_DONE;
	spin_lock_irqsave(&sim.lock, flags);
	sim.powering_off = true;
	sim.poweroff_start = ktime_get();
	spin_unlock_irqrestore(&sim.lock, flags);
	pr_emerg("fpsim: power-off began\n");
	return NOTIFY_DONE;
}

static struct notifier_block fpsim_reboot_nb = {
	.notifier_call = fpsim_reboot,
	/* first, so that nothing sent later goes unseen */
	.priority = INT_MAX,
};

/* The device-tree node's device and its interrupt line, where there is one. */
static int fpsim_use_dt_device(void)
{
#ifdef CONFIG_OF
	struct device_node *np;
	int irq;

	np = of_find_compatible_node(NULL, NULL, "quorvane, panelmcu");
	if (!np)
		return 0;
	sim_dt_pdev = of_find_device_by_node(np);
	of_node_put(np);
	if (!sim_dt_pdev)
		return 0;
	irq = platform_get_irq(sim_dt_pdev, 0);
	if (irq <= 0) {
		put_device(&sim_dt_pdev->dev);
		sim_dt_pdev = NULL;
		return irq ? irq : -ENXIO;
	}
	sim_irq = irq;
	sim_irq_is_line = true;
	pr_info("fpsim: device-tree device, interrupt %d\n", irq);
	return 1;
#else
	return 0;
#endif
}

static int fpsim_register_device(void)
{
	struct resource res = { .flags = IORESOURCE_IRQ, .name = "fpsim" };
	int irq, ret;

	irq = irq_alloc_desc(NUMA_NO_NODE);
	if (irq < 0)
		return irq;
	irq_set_chip_and_handler(irq, &dummy_irq_chip, handle_simple_irq);
	irq_clear_status_flags(irq, IRQ_NOREQUEST | IRQ_NOPROBE);
	sim_irq = irq;
	res.start = irq;
	res.end = irq;
	sim_pdev = platform_device_alloc("panelmcu", PLATFORM_DEVID_NONE);
	if (!sim_pdev) {
		ret = -ENOMEM;
		goto err_irq;
	}
	ret = platform_device_add_resources(sim_pdev, &res, 1);
	if (!ret)
		ret = platform_device_add(sim_pdev);
	if (ret) {
		platform_device_put(sim_pdev);
		sim_pdev = NULL;
		goto err_irq;
	}
	pr_info("fpsim: device panelmcu, interrupt %d\n", irq);
	return 0;

err_irq:
	sim_irq = 0;
	irq_free_desc(irq);
	return ret;
}

static int __init fpsim_init(void)
{
	int ret = -ENOMEM;

	spin_lock_init(&sim.lock);
	timer_setup(&sim_timer, fpsim_timer_fn, 0);
	init_irq_work(&sim_irq_work, fpsim_irq_work_fn);
	sim.units = vzalloc(array_size(FPSIM_MAX_UNITS, sizeof(*sim.units)));
	sim.line = vmalloc(FPSIM_LINE_SIZE);
	if (!sim.units || !sim.line)
		goto err;
	panel_core_init(&sim.core, &fpsim_ops, NULL, sim.line,
			FPSIM_LINE_SIZE);

	sim_proc = proc_mkdir("fpsim", NULL);
	if (!sim_proc ||
	    !proc_create("control", 0200, sim_proc, &fpsim_control_ops) ||
	    !proc_create("frames", 0444, sim_proc, &fpsim_frames_proc_ops) ||
	    !proc_create("wire", 0444, sim_proc, &fpsim_wire_proc_ops) ||
	    !proc_create("pending", 0444, sim_proc, &fpsim_pending_proc_ops) ||
	    !proc_create("ir", 0444, sim_proc, &fpsim_ir_proc_ops))
		goto err;

	ret = fpsim_use_dt_device();
	if (ret == 0)
		ret = fpsim_register_device();
	if (ret < 0)
		goto err;
	register_reboot_notifier(&fpsim_reboot_nb);
	return 0;

err:
	proc_remove(sim_proc);
	vfree(sim.line);
	vfree(sim.units);
	return ret;
}

static void __exit fpsim_exit(void)
{
	unsigned long flags;

	unregister_reboot_notifier(&fpsim_reboot_nb);
	if (sim_pdev)
		platform_device_unregister(sim_pdev);
	if (sim_dt_pdev)
		put_device(&sim_dt_pdev->dev);
	proc_remove(sim_proc);

	spin_lock_irqsave(&sim.lock, flags);
	sim.exiting = true;
	spin_unlock_irqrestore(&sim.lock, flags);
	del_timer_sync(&sim_timer);
	if (!sim_irq_is_line && sim_irq > 0) {
		irq_work_sync(&sim_irq_work);
		irq_free_desc(sim_irq);
	}
	vfree(sim.line);
	vfree(sim.units);
}

module_init(fpsim_init);
module_exit(fpsim_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Test-only front-panel microcontroller for the driver's test build");
