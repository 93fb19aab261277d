// SPDX-License-Identifier: GPL-2.0
/*
 * fpsim: test-only module that plays the front-panel microcontroller inside
 * a test guest, for the test build of the driver (built with FP_UART_FPSIM,
 * whose two UART register accessors call fpsim_uart_read/_write).
 *
 * It decodes the driver's frames like the panel's receiver, answers them
 * from its command table (version, clock and wake-up with their flags,
 * power-on reason, clear flags, power off, PHY, backlight, 5 V, NEC switch;
 * LED frames are only recorded), applies fault rules (drop, delay, corrupt,
 * wrong length, silent) and sends unsolicited key and infrared frames.
 * Received bytes wait in a receive FIFO; while the FIFO holds bytes and the
 * receive interrupt is enabled, the driver's interrupt is raised in
 * hard-interrupt context:
 *
 *   - with a device-tree node "quorvane, panelmcu" (arm64) the driver binds
 *     to that node and its interrupt controller line is set pending;
 *   - otherwise fpsim allocates an interrupt with a dummy chip, registers
 *     the "panelmcu" platform device with it and fires it from an irq_work.
 *
 * /proc/fpsim/control takes one command per write (see the scenarios'
 * README), /proc/fpsim/frames lists the frames received since the last
 * "clear" and /proc/fpsim/ir the codes that reached basemod's infrared
 * sink. Once a power-off has begun, every frame received is also printed
 * on the console, marked "[irqs off]" when any of its bytes was written with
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


#define FPSIM_FIFO_SIZE		4096
#define FPSIM_MAX_FRAMES	2048
/* start, command, length, 255 payload bytes, two checksum bytes */
#define FPSIM_FRAME_MAX		260
#define FPSIM_IR_MAX		64
#define FPSIM_CMD_MAX		1024
#define FPSIM_ARGS_MAX		200
#define FPSIM_START		0x7f
#define FPSIM_WRONG_LEN_FILL	0xee

#define FPSIM_MSG_IR		0x13
#define FPSIM_MSG_KEY		0x26
#define FPSIM_CMD_POWER_OFF	0x52

struct fpsim_frame {
	u16 len;
	u8 b[FPSIM_FRAME_MAX];
};

/* fault rules of one command code */
struct fpsim_rule {
	unsigned int drop;	/* replies still to drop */
	unsigned int wronglen;	/* replies still to send one byte too long */
	unsigned int corrupt;	/* replies still to send with a bad checksum */
	unsigned int delay_ms;	/* every reply this much later */
};

/* a reply held back by a delay rule */
struct fpsim_delayed {
	struct list_head node;
	unsigned long due;
	unsigned int len;
	u8 b[FPSIM_FRAME_MAX];
};

enum fpsim_rx_state {
	PS_START,
	PS_CMD,
	PS_LEN,
	PS_DATA,
	PS_SUM1,
	PS_SUM2,
};

static struct {
	/* guards everything below; taken from the driver's interrupt too */
	spinlock_t lock;
	u32 ctrl;
	u32 thresh;
	u8 fifo[FPSIM_FIFO_SIZE];
	unsigned int fifo_head;
	unsigned int fifo_count;
	bool overrun;

	/* decoder of the driver's frames */
	enum fpsim_rx_state ps;
	u8 cur[FPSIM_FRAME_MAX];
	unsigned int cur_len;
	unsigned int need;
	bool cur_irqs_off;	/* a byte of the frame came with irqs off */

	/* the microcontroller's state */
	u8 ver_major, ver_minor;
	u32 clock, wakeup;
	u8 clock_valid, wakeup_valid;
	u8 reason, nec_ir, dvbt_5v, phy, backlight;
	bool silent;
	struct fpsim_rule rules[256];
	struct list_head delayed;
	bool exiting;

	struct fpsim_frame *frames;
	unsigned int nframes;
	unsigned int lost_frames;
	unsigned int bad_frames;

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

static void fpsim_checksum(const u8 *body, unsigned int len, u8 *s1, u8 *s2)
{
	unsigned int i, n = (len + 2) % 256;
	u8 a = 0, b = 0;

	for (i = 0; i < n; i++) {
		a += body[i];
		b += a;
	}
	*s1 = a;
	*s2 = b;
}

/* builds 7F, cmd, len, payload, sums (no filler); returns the length */
static unsigned int fpsim_build(u8 *out, u8 cmd, const u8 *payload,
				unsigned int len)
{
	out[0] = FPSIM_START;
	out[1] = cmd;
	out[2] = len;
	memcpy(out + 3, payload, len);
	fpsim_checksum(out + 1, len, &out[3 + len], &out[4 + len]);
	return len + 5;
}

/* Called with sim.lock held; true when the interrupt should be raised. */
static bool fpsim_queue_locked(const u8 *b, unsigned int n)
{
	unsigned int i;

	for (i = 0; i < n; i++) {
		if (sim.fifo_count == FPSIM_FIFO_SIZE) {
			sim.overrun = true;
			continue;
		}
		sim.fifo[(sim.fifo_head + sim.fifo_count) % FPSIM_FIFO_SIZE] =
			b[i];
		sim.fifo_count++;
	}
	return sim.fifo_count && (sim.ctrl & UART_CTRL_RX_IRQ);
}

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

static void fpsim_queue(const u8 *b, unsigned int n)
{
	unsigned long flags;
	bool raise;

	spin_lock_irqsave(&sim.lock, flags);
	raise = fpsim_queue_locked(b, n);
	spin_unlock_irqrestore(&sim.lock, flags);
	if (raise)
		fpsim_raise();
}

static void fpsim_timer_fn(struct timer_list *t)
{
	struct fpsim_delayed *d, *next;
	unsigned long flags, first = 0;
	bool raise = false, more = false;

	spin_lock_irqsave(&sim.lock, flags);
	list_for_each_entry_safe(d, next, &sim.delayed, node) {
		if (time_after_eq(jiffies, d->due)) {
			raise |= fpsim_queue_locked(d->b, d->len);
			list_del(&d->node);
			kfree(d);
		} else if (!more || time_before(d->due, first)) {
			first = d->due;
			more = true;
		}
	}
	if (more && !sim.exiting)
		mod_timer(&sim_timer, first);
	spin_unlock_irqrestore(&sim.lock, flags);
	if (raise)
		fpsim_raise();
}

/* Called with sim.lock held. */
static void fpsim_delay_locked(const u8 *b, unsigned int n, unsigned int ms)
{
	struct fpsim_delayed *d = kmalloc(sizeof(*d), GFP_ATOMIC);

	if (!d)
		return;
	memcpy(d->b, b, n);
	d->len = n;
	d->due = jiffies + msecs_to_jiffies(ms);
	list_add_tail(&d->node, &sim.delayed);
	if (!timer_pending(&sim_timer) || time_before(d->due, sim_timer.expires))
		mod_timer(&sim_timer, d->due);
}

static u32 fpsim_le32(const u8 *p, unsigned int len)
{
	if (len < 4)
		return 0;
	return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24;
}

static unsigned int fpsim_put_le32(u8 *out, u32 v)
{
	out[0] = v;
	out[1] = v >> 8;
	out[2] = v >> 16;
	out[3] = v >> 24;
	return 4;
}

/*
 * The command table. Fills @data with the reply data and returns its
 * length, or -1 for frames that get no reply (LED frames, unknown codes).
 * Called with sim.lock held.
 */
static int fpsim_answer(u8 cmd, const u8 *p, unsigned int len, u8 *data)
{
	u8 b0 = len ? p[0] : 0;

	switch (cmd) {
	case 0x05:
		data[0] = sim.ver_minor;
		data[1] = sim.ver_major;
		return 2;
	case 0x12:
		sim.nec_ir = b0;
		return 0;
	case 0x30:
		return fpsim_put_le32(data, sim.clock);
	case 0x31:
		data[0] = sim.clock_valid;
		return 1;
	case 0x32:
		sim.clock = fpsim_le32(p, len);
		return 0;
	case 0x33:
		sim.clock_valid = b0;
		return 0;
	case 0x38:
		return fpsim_put_le32(data, sim.wakeup);
	case 0x39:
		data[0] = sim.wakeup_valid;
		return 1;
	case 0x3a:
		sim.wakeup = fpsim_le32(p, len);
		return 0;
	case 0x3b:
		sim.wakeup_valid = b0;
		return 0;
	case 0x50:
		data[0] = sim.reason;
		return 1;
	case 0x51:
		sim.reason = 0;
		return 0;
	case FPSIM_CMD_POWER_OFF:
		return 0;
	case 0x8d:
		sim.dvbt_5v = b0;
		return 0;
	case 0x8e:
		sim.phy = b0;
		return 0;
	case 0x8f:
		sim.backlight = b0;
		return 0;
	default:
		return -1;
	}
}

static void fpsim_print_frame(const u8 *b, unsigned int n)
{
	char line[FPSIM_FRAME_MAX * 3 + 1];
	unsigned int i, pos = 0;

	for (i = 0; i < n; i++)
		pos += scnprintf(line + pos, sizeof(line) - pos, "%s%02x",
				 i ? " " : "", b[i]);
	pr_emerg("fpsim: power-off frame%s%s +%lld ms: %s\n",
		 sim.cur_irqs_off ? " [irqs off]" : "",
		 b[1] == FPSIM_CMD_POWER_OFF ? " (power off)" : "",
		 ktime_ms_delta(ktime_get(), sim.poweroff_start), line);
}

/* A whole, well-formed frame from the driver. Called with sim.lock held. */
static bool fpsim_frame_locked(const u8 *frame, unsigned int n)
{
	u8 cmd = frame[1], len = frame[2];
	struct fpsim_rule *rule = &sim.rules[cmd];
	u8 reply[FPSIM_FRAME_MAX], payload[FPSIM_FRAME_MAX];
	unsigned int rlen;
	int dlen;

	if (sim.nframes < FPSIM_MAX_FRAMES) {
		sim.frames[sim.nframes].len = n;
		memcpy(sim.frames[sim.nframes].b, frame, n);
		sim.nframes++;
	} else {
		sim.lost_frames++;
	}
	if (sim.powering_off)
		fpsim_print_frame(frame, n);

	/* the first payload byte of a reply is a status byte, 0 */
	payload[0] = 0;
	dlen = fpsim_answer(cmd, frame + 3, len, payload + 1);
	if (dlen < 0 || sim.silent)
		return false;
	dlen++;
	if (rule->drop) {
		rule->drop--;
		return false;
	}
	if (rule->wronglen) {
		rule->wronglen--;
		payload[dlen++] = FPSIM_WRONG_LEN_FILL;
	}
	rlen = fpsim_build(reply, cmd, payload, dlen);
	if (rule->corrupt) {
		rule->corrupt--;
		reply[rlen - 1] ^= 0x01;
	}
	if (rule->delay_ms) {
		fpsim_delay_locked(reply, rlen, rule->delay_ms);
		return false;
	}
	return fpsim_queue_locked(reply, rlen);
}

/* One byte written to the transmit FIFO. Called with sim.lock held. */
static bool fpsim_tx_byte_locked(u8 b, bool irqs_off)
{
	u8 s1, s2;

	sim.cur_irqs_off |= irqs_off;
	switch (sim.ps) {
	case PS_START:
		if (b == FPSIM_START) {
			sim.cur[0] = b;
			sim.cur_len = 1;
			sim.cur_irqs_off = irqs_off;
			sim.ps = PS_CMD;
		}
		return false;
	case PS_CMD:
		if (b == 0x00 || b == FPSIM_START) {
			sim.bad_frames++;
			sim.ps = PS_START;
			return false;
		}
		sim.ps = PS_LEN;
		break;
	case PS_LEN:
		sim.need = b;
		sim.ps = b ? PS_DATA : PS_SUM1;
		break;
	case PS_DATA:
		if (sim.cur_len + 1 == sim.need + 3)
			sim.ps = PS_SUM1;
		break;
	case PS_SUM1:
		sim.ps = PS_SUM2;
		break;
	case PS_SUM2:
		sim.cur[sim.cur_len++] = b;
		sim.ps = PS_START;
		fpsim_checksum(sim.cur + 1, sim.need, &s1, &s2);
		if (s1 != sim.cur[sim.cur_len - 2] || s2 != b) {
			sim.bad_frames++;
			pr_warn("fpsim: frame %02x with a bad checksum\n",
				sim.cur[1]);
			return false;
		}
		return fpsim_frame_locked(sim.cur, sim.cur_len);
	}
	sim.cur[sim.cur_len++] = b;
	return false;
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
	u32 v = 0;

	spin_lock_irqsave(&sim.lock, flags);
	switch (reg) {
	case UART_RXFIFO:
		if (sim.fifo_count) {
			v = sim.fifo[sim.fifo_head];
			sim.fifo_head = (sim.fifo_head + 1) % FPSIM_FIFO_SIZE;
			sim.fifo_count--;
		}
		break;
	case UART_CTRL:
		v = sim.ctrl;
		break;
	case UART_STATUS:
		if (!sim.fifo_count)
			v |= UART_ST_RX_EMPTY;
		if (sim.overrun)
			v |= UART_ST_OVERRUN;
		break;
	case UART_THRESH:
		v = sim.thresh;
		break;
	}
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
	bool raise = false;
	u32 rising;

	spin_lock_irqsave(&sim.lock, flags);
	switch (reg) {
	case UART_TXFIFO:
		raise = fpsim_tx_byte_locked(val & 0xff, irqs_off);
		break;
	case UART_CTRL:
		rising = val & ~sim.ctrl;
		sim.ctrl = val;
		if (rising & UART_CTRL_RX_RESET) {
			sim.fifo_head = 0;
			sim.fifo_count = 0;
		}
		if (rising & UART_CTRL_CLR_ERR)
			sim.overrun = false;
		raise = (rising & UART_CTRL_RX_IRQ) && sim.fifo_count;
		break;
	case UART_THRESH:
		sim.thresh = val;
		break;
	}
	spin_unlock_irqrestore(&sim.lock, flags);
	if (raise)
		fpsim_raise();
}
EXPORT_SYMBOL_GPL(fpsim_uart_write);

static void fpsim_send_frame(u8 cmd, const u8 *payload, unsigned int len)
{
	u8 frame[FPSIM_FRAME_MAX];

	fpsim_queue(frame, fpsim_build(frame, cmd, payload, len));
}

static int fpsim_u32(const char *s, unsigned int base, u32 *v)
{
	return kstrtou32(s, base, v);
}

static int fpsim_u8(const char *s, unsigned int base, u8 *v)
{
	return kstrtou8(s, base, v);
}

/* Runs one control command, split into words. Returns 0 or -EINVAL. */
static int fpsim_command(int argc, char **argv)
{
	struct fpsim_rule *rule;
	unsigned long flags;
	u8 b[FPSIM_ARGS_MAX], code;
	u32 a, n;
	int i;

	if (!strcmp(argv[0], "raw")) {
		if (argc < 2 || argc - 1 > FPSIM_ARGS_MAX)
			return -EINVAL;
		for (i = 1; i < argc; i++)
			if (fpsim_u8(argv[i], 16, &b[i - 1]))
				return -EINVAL;
		fpsim_queue(b, argc - 1);
		return 0;
	}
	if (!strcmp(argv[0], "key") && argc == 2) {
		if (fpsim_u8(argv[1], 10, &b[0]) || b[0] > 1)
			return -EINVAL;
		fpsim_send_frame(FPSIM_MSG_KEY, b, 1);
		return 0;
	}
	if (!strcmp(argv[0], "ir") && argc == 3) {
		if (fpsim_u8(argv[1], 16, &b[0]) || fpsim_u32(argv[2], 16, &a))
			return -EINVAL;
		b[1] = a >> 24;
		b[2] = a >> 16;
		b[3] = a >> 8;
		b[4] = a;
		fpsim_send_frame(FPSIM_MSG_IR, b, 5);
		return 0;
	}

	spin_lock_irqsave(&sim.lock, flags);
	if (!strcmp(argv[0], "clear") && argc == 1) {
		sim.nframes = 0;
		sim.lost_frames = 0;
		sim.bad_frames = 0;
		goto done;
	}
	if (!strcmp(argv[0], "silent") && argc == 2) {
		if (fpsim_u32(argv[1], 10, &a) || a > 1)
			goto bad;
		sim.silent = a;
		goto done;
	}
	if (!strcmp(argv[0], "reason") && argc == 2) {
		if (fpsim_u8(argv[1], 0, &sim.reason))
			goto bad;
		goto done;
	}
	if (argc != 3)
		goto bad;
	if (!strcmp(argv[0], "version")) {
		if (fpsim_u8(argv[1], 10, &b[0]) || fpsim_u8(argv[2], 10, &b[1]))
			goto bad;
		sim.ver_major = b[0];
		sim.ver_minor = b[1];
		goto done;
	}
	if (!strcmp(argv[0], "clock") || !strcmp(argv[0], "wakeup")) {
		if (fpsim_u32(argv[1], 10, &a) || fpsim_u8(argv[2], 10, &b[0]))
			goto bad;
		if (argv[0][0] == 'c') {
			sim.clock = a;
			sim.clock_valid = b[0];
		} else {
			sim.wakeup = a;
			sim.wakeup_valid = b[0];
		}
		goto done;
	}
	/* the rules: CODE (hex) and a count or milliseconds */
	if (fpsim_u8(argv[1], 16, &code) || fpsim_u32(argv[2], 10, &n))
		goto bad;
	rule = &sim.rules[code];
	if (!strcmp(argv[0], "drop"))
		rule->drop = n;
	else if (!strcmp(argv[0], "wronglen"))
		rule->wronglen = n;
	else if (!strcmp(argv[0], "corrupt"))
		rule->corrupt = n;
	else if (!strcmp(argv[0], "delay"))
		rule->delay_ms = n;
	else
		goto bad;
done:
	spin_unlock_irqrestore(&sim.lock, flags);
	return 0;
bad:
	spin_unlock_irqrestore(&sim.lock, flags);
	return -EINVAL;
}

static ssize_t fpsim_control_write(struct file *file, const char __user *ubuf,
				   size_t count, loff_t *ppos)
{
	char *argv[FPSIM_ARGS_MAX + 1];
	char *buf, *p, *w;
	int argc = 0, ret;

	if (count >= FPSIM_CMD_MAX)
		return -EINVAL;
	buf = memdup_user_nul(ubuf, count);
	if (IS_ERR(buf))
		return PTR_ERR(buf);
	p = strim(buf);
	while ((w = strsep(&p, " \t\n")) != NULL) {
		if (!*w)
			continue;
		if (argc == ARRAY_SIZE(argv)) {
			argc = 0;
			break;
		}
		argv[argc++] = w;
	}
	ret = argc ? fpsim_command(argc, argv) : -EINVAL;
	if (ret)
		pr_info("fpsim: control command refused: %s\n", strim(buf));
	kfree(buf);
	return ret ? ret : count;
}

static int fpsim_frames_show(struct seq_file *m, void *v)
{
	unsigned long flags;
	unsigned int i, j, n;
	struct fpsim_frame *f;

	spin_lock_irqsave(&sim.lock, flags);
	n = sim.nframes;
	spin_unlock_irqrestore(&sim.lock, flags);
	/* recorded frames are only appended to until the next "clear" */
	for (i = 0; i < n; i++) {
		f = &sim.frames[i];
		for (j = 0; j < f->len; j++)
			seq_printf(m, j ? " %02x" : "%02x", f->b[j]);
		seq_putc(m, '\n');
	}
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

static int fpsim_frames_open(struct inode *inode, struct file *file)
{
	return single_open_size(file, fpsim_frames_show, NULL,
				FPSIM_MAX_FRAMES * 64);
}

static int fpsim_ir_open(struct inode *inode, struct file *file)
{
	return single_open(file, fpsim_ir_show, NULL);
}

static const struct proc_ops fpsim_control_ops = {
	.proc_write = fpsim_control_write,
	.proc_lseek = noop_llseek,
};

static const struct proc_ops fpsim_frames_ops = {
	.proc_open = fpsim_frames_open,
	.proc_read = seq_read,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
};

static const struct proc_ops fpsim_ir_ops = {
	.proc_open = fpsim_ir_open,
	.proc_read = seq_read,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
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

static void fpsim_reset_state(void)
{
	sim.ver_major = 1;
	sim.ver_minor = 9;
	sim.clock = 1700000000;
	sim.clock_valid = 1;
	sim.backlight = 0xff;
}

static int __init fpsim_init(void)
{
	int ret;

	spin_lock_init(&sim.lock);
	INIT_LIST_HEAD(&sim.delayed);
	fpsim_reset_state();
	timer_setup(&sim_timer, fpsim_timer_fn, 0);
	init_irq_work(&sim_irq_work, fpsim_irq_work_fn);
	sim.frames = vzalloc(array_size(FPSIM_MAX_FRAMES, sizeof(*sim.frames)));
	if (!sim.frames)
		return -ENOMEM;

	sim_proc = proc_mkdir("fpsim", NULL);
	if (!sim_proc ||
	    !proc_create("control", 0200, sim_proc, &fpsim_control_ops) ||
	    !proc_create("frames", 0444, sim_proc, &fpsim_frames_ops) ||
	    !proc_create("ir", 0444, sim_proc, &fpsim_ir_ops)) {
		ret = -ENOMEM;
		goto err;
	}

	ret = fpsim_use_dt_device();
	if (ret == 0)
		ret = fpsim_register_device();
	if (ret < 0)
		goto err;
	register_reboot_notifier(&fpsim_reboot_nb);
	return 0;

err:
	proc_remove(sim_proc);
	vfree(sim.frames);
	return ret;
}

static void __exit fpsim_exit(void)
{
	struct fpsim_delayed *d, *next;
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
	list_for_each_entry_safe(d, next, &sim.delayed, node)
		kfree(d);
	if (!sim_irq_is_line && sim_irq > 0) {
		irq_work_sync(&sim_irq_work);
		irq_free_desc(sim_irq);
	}
	vfree(sim.frames);
}

module_init(fpsim_init);
module_exit(fpsim_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Test-only front-panel microcontroller for the driver's test build");
