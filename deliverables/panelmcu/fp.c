// SPDX-License-Identifier: GPL-2.0
/*
 * panelmcu: link to the front-panel microcontroller.
 *
 * Frames in both directions: 7F, command, payload length, payload, two
 * checksum bytes (transmitted frames padded with 5A to a multiple of 16).
 * The interrupt handler moves received bytes into a ring; the worker thread
 * runs the receive state machine and dispatches key, infrared and reply
 * frames. A command transfer sends a frame and waits for the reply of the
 * same code, with four attempts and one link reset after the first
 * time-out.
 */
#include <linux/module.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/slab.h>
#include <linux/io.h>
#include <linux/interrupt.h>
#include <linux/kthread.h>
#include <linux/delay.h>
#include <linux/jiffies.h>
#include <linux/err.h>
#include <linux/platform_device.h>
#include <linux/mod_devicetable.h>

#include "fp.h"
#include "fp_compat.h"
#include "fp_uart.h"

#define UART_PHYS		0xff804000
#define UART_SIZE		0x1000
/* receive interrupt after 1 byte, transmit threshold 0x1f */
#define UART_THRESH_VAL		0x1f01

#define MUX_PHYS		0xff800000
#define MUX_SIZE		0x100
#define MUX_REG			0x14
#define MUX_MASK		0x0000ff00
#define MUX_UART		0x00002200

#define GPIO_PHYS		0xff634400
#define GPIO_SIZE		0x100
#define GPIO_OEN		0x80
#define GPIO_OUT		0x84
#define GPIO_RESET_LINE		BIT(8)

/* counts interrupts that stored bytes; the worker waits on it */
#define FP_RX_SEM_EMPTY		0
/*
 * A byte leaves the transmit FIFO in under 100 us at the link's speed;
 * a FIFO still full after this long is wedged.
 */
#define FP_TX_POLL_US		1
#define FP_TX_POLLS		20000
#define FP_RX_MASK		(FP_RX_BUF_SIZE - 1)
#define FP_TXT_PROBE		"fp_probe\n"
#define FP_TXT_REMOVE		"fp_remove\n"
#define FP_TXT_INIT		"fp_init\n"
#define FP_TXT_EXIT		"fp_exit\n"
#define FP_DUMP_SIZE		(40 + (FP_PKT_SIZE + 2) * 3)

/*
 * main_fp: the bound device, for the exported calls. Set at probe; at
 * remove it is cleared under fp_dev_lock, and the exported calls use it
 * only with fp_dev_lock held, so the record outlives every one of them.
 */
struct fp_link *main_fp;
static DEFINE_MUTEX(fp_dev_lock);
/* the worker thread of the bound device; compared with current only */
static struct task_struct *fp_worker;
struct proc_dir_entry *proc_fp;
static void __iomem *uart_base;
/* the receive handler; fp_ble_lock is held around every call of it */
static fp_ble_recv_func_t fp_ble_recv_func;
static DEFINE_MUTEX(fp_ble_lock);
/*
 * fp_tx_lock keeps the bytes of one frame together on the wire.
 * fp_tx_down, set under it at power-off, refuses every later frame but
 * the final one sent by fp_transfer_atomic().
 */
static DEFINE_MUTEX(fp_tx_lock);
static bool fp_tx_down;
/* guards the read-modify-write of the UART's control register */
static DEFINE_SPINLOCK(uart_ctrl_lock);

void fp_log(const char *fmt, ...)
{
	va_list args;

	va_start(args, fmt);
	vprintk(fmt, args);
	va_end(args);
}

#ifdef FP_UART_FPSIM
/*
 * Test build only: the UART registers are those of fpsim, the test module
 * that plays the microcontroller inside a test guest (see fp.h). The
 * shipped module has no such hook.
 */
static u32 uart_read(unsigned int reg)
{
	return fpsim_uart_read(reg);
}

static void uart_write(u32 val, unsigned int reg)
{
	fpsim_uart_write(val, reg);
}
#else
static u32 uart_read(unsigned int reg)
{
	return readl(uart_base + reg);
}

static void uart_write(u32 val, unsigned int reg)
{
	writel(val, uart_base + reg);
}
#endif

/* sum1/sum2 over (length + 2) mod 256 bytes from the command code on */
static void fp_checksum(const u8 *buf, unsigned int len, u8 *sum1, u8 *sum2)
{
	unsigned int i, n = (len + 2) % 256;
	u8 s1 = 0, s2 = 0;

	for (i = 0; i < n; i++) {
		s1 += buf[i];
		s2 += s1;
	}
	*sum1 = s1;
	*sum2 = s2;
}

static void uart_ctrl_update(u32 clear, u32 set)
{
	unsigned long flags;

	spin_lock_irqsave(&uart_ctrl_lock, flags);
	uart_write((uart_read(UART_CTRL) & ~clear) | set, UART_CTRL);
	spin_unlock_irqrestore(&uart_ctrl_lock, flags);
}

/* true when the worker runs this: it must not wait for itself */
static bool fp_in_worker(void)
{
	return current == READ_ONCE(fp_worker);
}

/**
 * uart_reset() - pulse the microcontroller's reset line and restart the UART
 * @fp: device record, or NULL before there is a receiver
 *
 * Drives the GPIO line low for 10 ms, then resets the receive FIFO and
 * enables the receive interrupt. The receiver starts over as well: the
 * worker drops a half frame it holds before it takes the next byte.
 */
void uart_reset(struct fp_link *fp)
{
	void __iomem *gpio = fp_ioremap(GPIO_PHYS, GPIO_SIZE);

	if (gpio) {
		writel(readl(gpio + GPIO_OUT) & ~GPIO_RESET_LINE,
		       gpio + GPIO_OUT);
		writel(readl(gpio + GPIO_OEN) & ~GPIO_RESET_LINE,
		       gpio + GPIO_OEN);
		mdelay(10);
		writel(readl(gpio + GPIO_OUT) | GPIO_RESET_LINE,
		       gpio + GPIO_OUT);
		mdelay(10);
		fp_iounmap(gpio);
	}

	uart_write(UART_THRESH_VAL, UART_THRESH);
	uart_ctrl_update(0, UART_CTRL_RX_RESET);
	uart_ctrl_update(UART_CTRL_RX_RESET, 0);
	if (fp) {
		/* a reset with the ring full leaves the interrupt masked */
		if (!READ_ONCE(fp->rx_masked))
			uart_ctrl_update(0, UART_CTRL_RX_IRQ);
		WRITE_ONCE(fp->rx_resets, fp->rx_resets + 1);
	} else {
		uart_ctrl_update(0, UART_CTRL_RX_IRQ);
	}
}

/* Builds a frame with filler in frame[]; returns its length. */
static int fp_build_frame(u8 *frame, u8 cmd, const u8 *data, int len)
{
	int n;

	frame[FP_OFF_START] = FP_FRAME_START;
	frame[FP_OFF_CMD] = cmd;
	frame[FP_OFF_LEN] = len;
	if (len)
		memcpy(frame + FP_OFF_PAYLOAD, data, len);
	fp_checksum(frame + FP_OFF_CMD, len, &frame[FP_OFF_PAYLOAD + len],
		    &frame[FP_OFF_PAYLOAD + len + 1]);
	n = len + FP_FRAME_OVERHEAD;
	while (n % FP_FRAME_ALIGN)
		frame[n++] = FP_FRAME_FILLER;
	return n;
}

static bool fp_frame_fits(u8 cmd, const u8 *data, int len)
{
	if (len < 0 || len > FP_TX_MAX_PAYLOAD || (len && !data)) {
		fp_log("fp: frame %02x with %d payload bytes refused\n",
		       cmd, len);
		return false;
	}
	return true;
}

/*
 * Writes the bytes to the transmit FIFO, polling its full flag a bounded
 * number of times per byte; never sleeps.
 */
static int fp_tx_bytes(const u8 *frame, int n)
{
	int i, polls;

	for (i = 0; i < n; i++) {
		for (polls = 0; uart_read(UART_STATUS) & UART_ST_TX_FULL;
		     polls++) {
			if (polls == FP_TX_POLLS) {
				pr_err("fp: transmit FIFO stuck full, frame %02x cut after %d bytes\n",
				       frame[FP_OFF_CMD], i);
				return -ETIMEDOUT;
			}
			udelay(FP_TX_POLL_US);
		}
		uart_write(frame[i], UART_TXFIFO);
	}
	return n;
}

/**
 * fp_transmit_tlv() - send one frame without awaiting a reply
 * @cmd: command code
 * @data: payload
 * @len: payload length, 0 to FP_TX_MAX_PAYLOAD
 *
 * Does not take the transfer mutex; the frame's bytes are kept together
 * with respect to every other frame sent. May sleep.
 *
 * Return: the number of bytes written (frame with filler); -EINVAL for a
 * payload that does not fit a frame, -ESHUTDOWN once the power is going
 * off (nothing is sent); -ETIMEDOUT when the transmit FIFO stayed full.
 */
int fp_transmit_tlv(u8 cmd, const u8 *data, int len)
{
	u8 frame[FP_TX_BUF_SIZE];
	int n;

	if (!fp_frame_fits(cmd, data, len))
		return -EINVAL;
	if (!uart_base)
		return -ENODEV;
	n = fp_build_frame(frame, cmd, data, len);

	mutex_lock(&fp_tx_lock);
	n = fp_tx_down ? -ESHUTDOWN : fp_tx_bytes(frame, n);
	mutex_unlock(&fp_tx_lock);
	return n;
}

/**
 * fp_transmit_shutdown() - refuse every frame from now on
 *
 * For the power-off sequence: returns once no frame is being sent, so the
 * final frame of fp_transfer_atomic() cannot land in the middle of one.
 */
void fp_transmit_shutdown(void)
{
	mutex_lock(&fp_tx_lock);
	fp_tx_down = true;
	mutex_unlock(&fp_tx_lock);
}

/*
 * The final power-off stage polls for the reply. It gives each attempt
 * this long; four silent attempts and the grace time after them stay
 * within half a second.
 */
#define FP_POLL_REPLY_US	80000
#define FP_POLL_STEP_US		40

/*
 * A receiver for the polled transfer: recognises a whole frame with a good
 * checksum and tells its command code. Frames are taken apart as the
 * worker does, without storing the payload.
 */
struct fp_poll_rx {
	enum fp_rx_state state;
	u8 cmd;
	u8 len;
	u8 sum[2];
	u8 got1;
	unsigned int summed;	/* bytes to sum: (len + 2) mod 256 */
	unsigned int seen;	/* payload bytes so far */
};

static void fp_poll_rx_sum(struct fp_poll_rx *rx, unsigned int idx, u8 b)
{
	if (idx < rx->summed) {
		rx->sum[0] += b;
		rx->sum[1] += rx->sum[0];
	}
}

/* Feeds one byte; returns the code of a good frame it ends, else 0. */
static u8 fp_poll_rx_byte(struct fp_poll_rx *rx, u8 b)
{
	switch (rx->state) {
	case RX_IDLE:
		if (b == FP_FRAME_START)
			rx->state = RX_CMD;
		break;
	case RX_CMD:
		if (b == 0x00 || b == FP_FRAME_START) {
			rx->state = RX_IDLE;
			break;
		}
		rx->cmd = b;
		rx->state = RX_LEN;
		break;
	case RX_LEN:
		rx->len = b;
		rx->summed = (b + 2) % 256;
		rx->sum[0] = 0;
		rx->sum[1] = 0;
		fp_poll_rx_sum(rx, 0, rx->cmd);
		fp_poll_rx_sum(rx, 1, b);
		rx->seen = 0;
		rx->state = b ? RX_DATA : RX_SUM1;
		break;
	case RX_DATA:
		fp_poll_rx_sum(rx, 2 + rx->seen, b);
		rx->seen++;
		if (rx->seen == rx->len)
			rx->state = RX_SUM1;
		else if (rx->seen + 2 >= FP_PKT_SIZE)
			rx->state = RX_IDLE;
		break;
	case RX_SUM1:
		rx->got1 = b;
		rx->state = RX_SUM2;
		break;
	case RX_SUM2:
		rx->state = RX_IDLE;
		if (rx->got1 == rx->sum[0] && b == rx->sum[1])
			return rx->cmd;
		break;
	default:
		rx->state = RX_IDLE;
		break;
	}
	return 0;
}

/*
 * Reads the receive FIFO until a good frame of code cmd has come or the
 * attempt's polls are used up; other frames are dropped. The time is
 * counted in polls, as the clock may stand still with interrupts off (x86
 * stops the HPET before the final stage); a byte read counts as a poll
 * too, so a stream of other frames cannot stretch the attempt.
 */
static bool fp_poll_reply(u8 cmd)
{
	struct fp_poll_rx rx = { .state = RX_IDLE };
	unsigned int polls;

	for (polls = 0; polls < FP_POLL_REPLY_US / FP_POLL_STEP_US; polls++) {
		if (uart_read(UART_STATUS) & UART_ST_RX_EMPTY)
			udelay(FP_POLL_STEP_US);
		else if (fp_poll_rx_byte(&rx, uart_read(UART_RXFIFO) & 0xff) ==
			 cmd)
			return true;
	}
	return false;
}

/**
 * fp_transfer_atomic() - command transfer from atomic context
 * @cmd: command code
 * @data: payload
 * @len: payload length, 0 to FP_TX_MAX_PAYLOAD
 *
 * For the final power-off stage, where interrupts are off and the other
 * CPUs are stopped, so that neither the interrupt handler nor the worker
 * runs: takes no lock and never sleeps. Up to FP_XFER_ATTEMPTS times, sends
 * the frame and polls the receive FIFO for a good reply of the same code
 * (of any length) for FP_POLL_REPLY_US.
 *
 * Return: 0 when answered, -2 when no attempt was, or the error of
 * fp_transmit_tlv() but -ESHUTDOWN.
 */
int fp_transfer_atomic(u8 cmd, const u8 *data, int len)
{
	u8 frame[FP_TX_BUF_SIZE];
	int attempt, n, sent;

	if (!fp_frame_fits(cmd, data, len))
		return -EINVAL;
	if (!uart_base)
		return -ENODEV;
	n = fp_build_frame(frame, cmd, data, len);
	for (attempt = 0; attempt < FP_XFER_ATTEMPTS; attempt++) {
		sent = fp_tx_bytes(frame, n);
		if (sent < 0)
			return sent;
		if (fp_poll_reply(cmd))
			return 0;
	}
	return -2;
}

static void fp_xfer_arm(struct fp_link *fp, u8 cmd)
{
	spin_lock(&fp->xfer_lock);
	fp->xfer_cmd = cmd;
	spin_unlock(&fp->xfer_lock);
}

static bool fp_xfer_done(struct fp_link *fp)
{
	bool done;

	spin_lock(&fp->xfer_lock);
	done = !fp->xfer_cmd;
	spin_unlock(&fp->xfer_lock);
	return done;
}

/**
 * fp_transfer_cmd() - send a command and wait for its reply
 * @fp: device record
 * @cmd: command code
 * @data: payload
 * @len: payload length
 * @reply: buffer for the reply data, or NULL
 * @reply_len: reply data bytes expected; -1 accepts any reply, copies none
 *
 * Sleeps until the reply arrives, up to FP_XFER_ATTEMPTS times
 * FP_XFER_TIMEOUT jiffies. The worker thread (and so a receive handler)
 * must not call it: the reply could only be dispatched by the worker.
 *
 * Return: 0 on success, -1 when the last attempt got a reply of the wrong
 * length, -2 when it timed out, -EINVAL for a payload or reply length out
 * of range, -ENODEV without a device, -EDEADLK from the worker thread.
 */
int fp_transfer_cmd(struct fp_link *fp, u8 cmd, const u8 *data, int len,
		    u8 *reply, int reply_len)
{
	int attempt, ret = -2;
	int got, sent;

	might_sleep();
	if (fp_in_worker()) {
		pr_err("fp: command %02x from the receive path refused\n", cmd);
		return -EDEADLK;
	}
	if (!fp)
		return -ENODEV;
	if (len < 0 || len > FP_TX_MAX_PAYLOAD || (len && !data) ||
	    reply_len < -1 || reply_len > FP_PKT_SIZE - 3) {
		fp_log("fp: command %02x with %d payload bytes refused\n",
		       cmd, len);
		return -EINVAL;
	}

	mutex_lock(&fp->mutex);
	fp_xfer_arm(fp, cmd);
	for (attempt = 0; attempt < FP_XFER_ATTEMPTS; attempt++) {
		sent = fp_transmit_tlv(cmd, data, len);
		if (sent < 0) {
			/* a wedged UART or the power going off: no reply */
			ret = sent;
			break;
		}
		if (!wait_event_timeout(fp->xfer_wait, fp_xfer_done(fp),
					FP_XFER_TIMEOUT)) {
			fp_log("fp_write_cmd(%x) timeout...\n", cmd);
			ret = -2;
			if (attempt == 0) {
				fp_log("fp: com reset...\n");
				uart_reset(fp);
			}
		} else {
			spin_lock(&fp->xfer_lock);
			got = (int)fp->xfer_len - 1;
			if (reply_len == -1) {
				ret = 0;
			} else if (got == reply_len) {
				if (reply_len && reply)
					memcpy(reply, fp->xfer_data + 1,
					       reply_len);
				ret = 0;
			}
			spin_unlock(&fp->xfer_lock);
			if (ret == 0)
				break;
			fp_log("fp_write_cmd(%x) wrong retlen %d .. expected %d\n",
			       cmd, reply_len, got);
			ret = -1;
		}
		if (attempt < FP_XFER_ATTEMPTS - 1)
			fp_log("fp: command retry\n");
	}
	fp_xfer_arm(fp, 0);
	mutex_unlock(&fp->mutex);
	return ret;
}

static void fp_dispatch(struct fp_link *fp)
{
	u8 cmd = fp->pkt[0];
	const u8 *data = fp->pkt + 2;
	bool reply = false;

	mutex_lock(&fp_ble_lock);
	if (fp_ble_recv_func)
		fp_ble_recv_func(cmd, data, fp->pkt_len);
	mutex_unlock(&fp_ble_lock);

	if (cmd == FP_MSG_IR) {
		if (fp->pkt_len >= 2 && READ_ONCE(fp->nec_ir_enabled))
			fp_keys_handle_ir(data, fp->pkt_len);
		return;
	}
	if (cmd == FP_MSG_KEY) {
		/* a key message without its state byte says nothing */
		if (fp->pkt_len)
			fp_keys_handle_code(data[0] ? FP_KEY_PRESS :
					    FP_KEY_RELEASE);
		return;
	}

	spin_lock(&fp->xfer_lock);
	if (fp->xfer_cmd && cmd == fp->xfer_cmd) {
		fp->xfer_len = fp->pkt_len;
		memcpy(fp->xfer_data, data, fp->pkt_len);
		fp->xfer_cmd = 0;
		reply = true;
	}
	spin_unlock(&fp->xfer_lock);
	if (reply)
		wake_up(&fp->xfer_wait);
}

static void fp_dump_bad_frame(struct fp_link *fp)
{
	static char line[FP_DUMP_SIZE];
	unsigned int i, n = fp->pkt_len + 2;
	int pos;

	pos = scnprintf(line, sizeof(line), "fp wrong checksum... dump pkt:");
	for (i = 0; i < n && i < FP_PKT_SIZE; i++)
		pos += scnprintf(line + pos, sizeof(line) - pos, " %02x",
				 fp->pkt[i]);
	for (i = 0; i < 2; i++)
		pos += scnprintf(line + pos, sizeof(line) - pos, " %02x",
				 fp->pkt_sum[i]);
	fp_log("%s\n", line);
}

static void fp_rx_byte(struct fp_link *fp, u8 b)
{
	u8 s1, s2;

	switch (fp->rx_state) {
	case RX_IDLE:
		if (b == FP_FRAME_START) {
			fp->pkt_count = 0;
			fp->rx_state = RX_CMD;
		}
		break;
	case RX_CMD:
		if (b == 0x00 || b == FP_FRAME_START) {
			fp->rx_state = RX_IDLE;
			break;
		}
		fp->pkt[fp->pkt_count++] = b;
		fp->rx_state = RX_LEN;
		break;
	case RX_LEN:
		fp->pkt_len = b;
		fp->pkt[fp->pkt_count++] = b;
		fp->rx_state = b ? RX_DATA : RX_SUM1;
		break;
	case RX_DATA:
		fp->pkt[fp->pkt_count++] = b;
		if (fp->pkt_count == fp->pkt_len + 2)
			fp->rx_state = RX_SUM1;
		else if (fp->pkt_count >= FP_PKT_SIZE)
			fp->rx_state = RX_IDLE;
		break;
	case RX_SUM1:
		fp->pkt_sum[0] = b;
		fp->rx_state = RX_SUM2;
		break;
	case RX_SUM2:
		fp->pkt_sum[1] = b;
		fp_checksum(fp->pkt, fp->pkt_len, &s1, &s2);
		if (s1 == fp->pkt_sum[0] && s2 == fp->pkt_sum[1]) {
			fp->rx_state = RX_DONE;
			fp_dispatch(fp);
		} else {
			fp_dump_bad_frame(fp);
		}
		fp->rx_state = RX_IDLE;
		break;
	default:
		fp->rx_state = RX_IDLE;
		break;
	}
}

/**
 * fp_rx_feed() - run received bytes through the receive state machine
 * @fp: device record
 * @buf: the bytes
 * @n: their number
 *
 * Called by the worker thread only (and by tools that replay streams).
 */
void fp_rx_feed(struct fp_link *fp, const u8 *buf, int n)
{
	int i;

	for (i = 0; i < n; i++)
		fp_rx_byte(fp, buf[i]);
}

/*
 * The receive interrupt fires while the FIFO holds a byte. With the ring
 * full nothing can be read, so the interrupt is masked until the worker
 * has made room; otherwise it would fire again at once, for ever.
 */
static void fp_rx_mask(struct fp_link *fp)
{
	uart_ctrl_update(UART_CTRL_RX_IRQ, 0);
	WRITE_ONCE(fp->rx_masked, true);
	/* the worker unmasks after its next pass, even with nothing new */
	up(&fp->rx_sem);
}

static void fp_rx_unmask(struct fp_link *fp)
{
	if (!READ_ONCE(fp->rx_masked))
		return;
	WRITE_ONCE(fp->rx_masked, false);
	uart_ctrl_update(0, UART_CTRL_RX_IRQ);
}

static irqreturn_t fp_irq_handler(int irq, void *dev_id)
{
	struct fp_link *fp = dev_id;
	u32 head, tail, room, chunk, n, status;
	irqreturn_t ret = IRQ_NONE;
	bool stored = false;

	if (uart_read(UART_STATUS) & UART_ST_RX_EMPTY)
		return IRQ_NONE;

	for (;;) {
		head = fp->rx_head;
		tail = READ_ONCE(fp->rx_tail);
		room = (tail - head - 1) & FP_RX_MASK;
		chunk = min_t(u32, room, FP_RX_BUF_SIZE - head);
		status = uart_read(UART_STATUS);
		if (status & UART_ST_OVERRUN) {
			fp_log("UART OVERRUN\n");
			uart_ctrl_update(0, UART_CTRL_CLR_ERR);
			uart_ctrl_update(UART_CTRL_CLR_ERR, 0);
			ret = IRQ_HANDLED;
		}
		if (status & UART_ST_RX_EMPTY)
			break;
		if (!chunk) {
			fp_rx_mask(fp);
			ret = IRQ_HANDLED;
			break;
		}

		n = 0;
		while (n < chunk) {
			fp->rx_buf[head + n++] = uart_read(UART_RXFIFO) & 0xff;
			if (uart_read(UART_STATUS) & UART_ST_RX_EMPTY)
				break;
		}
		/* the bytes are in the ring before the worker sees the head */
		smp_wmb();
		WRITE_ONCE(fp->rx_head, (head + n) & FP_RX_MASK);
		stored = true;
	}
	if (stored) {
		up(&fp->rx_sem);
		ret = IRQ_HANDLED;
	}
	return ret;
}

/* After a link reset the receiver starts over at the next frame. */
static void fp_rx_restart_after_reset(struct fp_link *fp)
{
	u32 resets = READ_ONCE(fp->rx_resets);

	if (resets == fp->rx_resets_seen)
		return;
	fp->rx_resets_seen = resets;
	fp->rx_state = RX_IDLE;
	fp->pkt_count = 0;
}

/* Sleeps until kthread_stop() has been called for this thread. */
static void fp_wait_for_stop(void)
{
	set_current_state(TASK_INTERRUPTIBLE);
	while (!kthread_should_stop()) {
		schedule();
		set_current_state(TASK_INTERRUPTIBLE);
	}
	__set_current_state(TASK_RUNNING);
}

static int fp_work_task(void *arg)
{
	struct fp_link *fp = arg;
	u32 head, tail, n;

	/*
	 * Only kthread_stop() ends the thread: a thread function that
	 * returned on its own is gone before kthread_stop() reaches it.
	 * Current kernels interrupt the wait below on kthread_stop(); older
	 * ones are woken by fp_stop_worker().
	 */
	while (!kthread_should_stop()) {
		if (down_interruptible(&fp->rx_sem))
			continue;
		if (READ_ONCE(fp->stopping)) {
			fp_wait_for_stop();
			break;
		}
		/*
		 * Consume every stretch that is there, so that data that
		 * wraps past the end of the ring does not wait for the next
		 * interrupt.
		 */
		for (;;) {
			tail = fp->rx_tail;
			head = READ_ONCE(fp->rx_head);
			/* pairs with the handler's smp_wmb() before rx_head */
			smp_rmb();
			n = min_t(u32, (head - tail) & FP_RX_MASK,
				  FP_RX_BUF_SIZE - tail);
			if (!n)
				break;
			fp_rx_restart_after_reset(fp);
			fp_rx_feed(fp, fp->rx_buf + tail, n);
			/* done reading the stretch before the handler reuses it */
			smp_mb();
			WRITE_ONCE(fp->rx_tail, (tail + n) & FP_RX_MASK);
		}
		fp_rx_unmask(fp);
	}
	return 0;
}

static void fp_stop_worker(struct fp_link *fp)
{
	/*
	 * Older kernels do not interrupt down_interruptible() on
	 * kthread_stop(): the up() wakes the worker, which then waits for
	 * the stop in a plain sleep that kthread_stop() does end.
	 */
	WRITE_ONCE(fp->stopping, true);
	up(&fp->rx_sem);
	kthread_stop(fp->work_task);
	WRITE_ONCE(fp_worker, NULL);
	fp->work_task = NULL;
}

static void fp_add_nec_ir(struct fp_link *fp)
{
	struct stb_proc_entry *e;

	e = stb_proc_simple_add(proc_fp, "nec_ir", &fp->nec_ir_enabled);
	if (!e)
		return;
	e->notify = fp_nec_ir_notify;
	e->priv = fp;
}

static int fp_probe(struct platform_device *pdev)
{
	struct fp_link *fp;
	int irq;
	struct task_struct *task;
	void __iomem *mux;
	u8 ver[2] = { 0, 0 };
	u32 val;

	fp_log(FP_TXT_PROBE);
	fp = kzalloc(sizeof(*fp), GFP_KERNEL);
	if (!fp)
		return -EFAULT;
	fp->dev = &pdev->dev;

	irq = fp_get_irq(pdev);
	if (irq <= 0) {
		fp_log("fp irq not found\n");
		goto err_free;
	}
	fp->irq = irq;

	sema_init(&fp->rx_sem, FP_RX_SEM_EMPTY);
	mutex_init(&fp->mutex);
	init_waitqueue_head(&fp->xfer_wait);
	spin_lock_init(&fp->xfer_lock);
	task = kthread_create(fp_work_task, fp, "fp_work");
	if (IS_ERR(task)) {
		fp_log("fp: cannot start fp_work\n");
		goto err_free;
	}
	fp->work_task = task;
	WRITE_ONCE(fp_worker, task);
	wake_up_process(task);

	/* a power-off that did not happen leaves the transmitter closed */
	mutex_lock(&fp_tx_lock);
	fp_tx_down = false;
	mutex_unlock(&fp_tx_lock);

	fp->rx_buf = kmalloc(FP_RX_BUF_SIZE, GFP_KERNEL);
	if (!fp->rx_buf) {
		fp_log("fp: no memory for the receive ring\n");
		goto err_worker;
	}

	if (!uart_base)
		uart_base = fp_ioremap(UART_PHYS, UART_SIZE);
	if (!uart_base) {
		fp_log("fp: cannot map the uart\n");
		goto err_worker;
	}
	mux = fp_ioremap(MUX_PHYS, MUX_SIZE);
	if (mux) {
		val = (readl(mux + MUX_REG) & ~MUX_MASK) | MUX_UART;
		writel(val, mux + MUX_REG);
		fp_log("muxval %x\n", readl(mux + MUX_REG));
		fp_iounmap(mux);
	}
	uart_reset(fp);

	if (request_threaded_irq(fp->irq, fp_irq_handler, NULL, IRQF_NO_THREAD,
				 "fp", fp)) {
		fp_log("setup irq failed\n");
		goto err_worker;
	}

	mutex_lock(&fp_dev_lock);
	main_fp = fp;
	mutex_unlock(&fp_dev_lock);
	proc_fp = stb_proc_create_root("fp");
	fp_keys_init();
	fp_leds_init(proc_fp);
	fp_power_init(proc_fp, fp);
	fp_rtc_init(proc_fp, fp);
	fp_version_init(proc_fp, fp);

	fp_transfer_cmd(fp, FP_CMD_VERSION, NULL, 0, ver, 2);
	if (ver[1] > 1 || ver[0] > 8)
		fp_add_nec_ir(fp);
	return 0;

err_worker:
	/* the worker may touch the ring: stop it before freeing anything */
	fp_stop_worker(fp);
	kfree(fp->rx_buf);
err_free:
	kfree(fp);
	return -EFAULT;
}

/*
 * Unbinding (rmmod, or "unbind" in sysfs) may meet calls in flight: an
 * exported call, a proc read or write, an RTC class call. Each way in is
 * closed and waited for before the record goes: main_fp under fp_dev_lock,
 * the proc entries (their removal waits for readers and writers) and the
 * RTC device (its operations check under their own lock). The worker
 * stops last, so the calls still in flight get their replies.
 */
static int fp_remove(struct platform_device *pdev)
{
	struct fp_link *fp;

	fp_log(FP_TXT_REMOVE);
	mutex_lock(&fp_dev_lock);
	fp = main_fp;
	main_fp = NULL;
	mutex_unlock(&fp_dev_lock);
	stb_proc_simple_remove(proc_fp, "nec_ir");
	fp_version_exit(proc_fp);
	fp_rtc_exit(proc_fp);
	fp_power_exit(proc_fp);
	fp_leds_exit(proc_fp);
	fp_keys_exit();
	stb_proc_remove_root("fp");
	proc_fp = NULL;
	if (fp->irq)
		free_irq(fp->irq, fp);
	fp_stop_worker(fp);
	kfree(fp->rx_buf);
	kfree(fp);
	return 0;
}

/**
 * fp_transfer_main() - command transfer on the bound device
 * @cmd: command code
 * @data: payload
 * @len: payload length
 * @reply: buffer for the reply data
 * @reply_len: reply data bytes expected, -1 for any
 *
 * For calls from outside the driver's own set-up: the device cannot be
 * unbound while the transfer runs.
 *
 * Return: as fp_transfer_cmd(); -ENODEV when no device is bound.
 */
int fp_transfer_main(u8 cmd, const u8 *data, int len, u8 *reply,
		     int reply_len)
{
	int ret;

	/* the worker would wait for itself, and unbind waits for it */
	if (fp_in_worker())
		return fp_transfer_cmd(NULL, cmd, data, len, reply, reply_len);
	mutex_lock(&fp_dev_lock);
	ret = fp_transfer_cmd(main_fp, cmd, data, len, reply, reply_len);
	mutex_unlock(&fp_dev_lock);
	return ret;
}

/**
 * fp_hold_bound() - the bound device, kept from unbind until released
 *
 * For users that run on their own, outside every proc entry and exported
 * call (the power-off hooks): until fp_release_bound(), remove waits.
 * Not from the worker thread, which remove stops.
 *
 * Return: the device record, or NULL when no device is bound; either way
 * fp_release_bound() must follow.
 */
struct fp_link *fp_hold_bound(void)
{
	mutex_lock(&fp_dev_lock);
	return main_fp;
}

/**
 * fp_release_bound() - end of the use begun by fp_hold_bound()
 */
void fp_release_bound(void)
{
	mutex_unlock(&fp_dev_lock);
}

/**
 * fp_ble_available() - whether the BLE pass-through exists
 *
 * Context: any.
 * Return: 1.
 */
int fp_ble_available(void)
{
	return 1;
}
EXPORT_SYMBOL(fp_ble_available);

/*
 * The worker holds fp_ble_lock while it calls the handler, so a handler
 * that (un)registers works on the handler without taking it again.
 */
static void fp_ble_lock_take(void)
{
	if (!fp_in_worker())
		mutex_lock(&fp_ble_lock);
}

static void fp_ble_lock_give(void)
{
	if (!fp_in_worker())
		mutex_unlock(&fp_ble_lock);
}

/**
 * fp_register_ble_recv_handler() - receive every good frame
 * @func: called by the worker thread with command, payload (valid during
 *	the call only) and length, before the driver's own dispatch. It may
 *	send frames without a reply (none of the transfers: they fail with
 *	-EDEADLK there) and may unregister itself.
 *
 * Context: process context; may sleep.
 * Return: 0, or -1 when a handler is already registered (it stays).
 */
int fp_register_ble_recv_handler(fp_ble_recv_func_t func)
{
	int ret = 0;

	fp_ble_lock_take();
	if (fp_ble_recv_func)
		ret = -1;
	else
		fp_ble_recv_func = func;
	fp_ble_lock_give();
	if (ret)
		fp_log("fp_ble_recv_handler already registered\n");
	return ret;
}
EXPORT_SYMBOL(fp_register_ble_recv_handler);

/**
 * fp_unregister_ble_recv_handler() - stop receiving frames
 *
 * Context: process context; may sleep. Returns once no call of the
 * handler is in progress, except when the handler itself calls it.
 */
void fp_unregister_ble_recv_handler(void)
{
	fp_ble_lock_take();
	if (!fp_ble_recv_func)
		fp_log("fp_ble_recv_handler not registered\n");
	fp_ble_recv_func = NULL;
	fp_ble_lock_give();
}
EXPORT_SYMBOL(fp_unregister_ble_recv_handler);

/**
 * uart_transfer_cmd() - command transfer for other modules
 * @cmd: command code
 * @data: payload, at most FP_TX_MAX_PAYLOAD bytes
 * @len: payload length
 * @reply: buffer for the reply data
 * @reply_len: reply data bytes expected, -1 for any
 *
 * Context: process context; sleeps until the reply or the time-outs.
 * Return: as fp_transfer_cmd(); -ENODEV when no device is bound,
 * -EDEADLK from a receive handler.
 */
int uart_transfer_cmd(u8 cmd, const u8 *data, int len, u8 *reply,
		      int reply_len)
{
	return fp_transfer_main(cmd, data, len, reply, reply_len);
}
EXPORT_SYMBOL(uart_transfer_cmd);

/**
 * fp_set_dvbt_5v_onoff() - switch the antenna's 5 V supply
 * @on: non-zero for on
 *
 * Context: process context; sleeps.
 * Return: as uart_transfer_cmd().
 */
int fp_set_dvbt_5v_onoff(u8 on)
{
	return fp_transfer_main(FP_CMD_DVBT_5V, &on, 1, NULL, 0);
}
EXPORT_SYMBOL(fp_set_dvbt_5v_onoff);

static const struct of_device_id fp_of_match[] = {
	{ .compatible = "quorvane, panelmcu" },
	{ }
};
MODULE_DEVICE_TABLE(of, fp_of_match);

static struct platform_driver fp_driver = {
	.probe = fp_probe,
	.remove = fp_remove,
	.driver = {
		.name = "panelmcu",
		.of_match_table = fp_of_match,
	},
};

static int __init fp_init(void)
{
	fp_log(FP_TXT_INIT);
	return platform_driver_register(&fp_driver);
}

static void __exit fp_exit(void)
{
	void __iomem *base = uart_base;

	fp_log(FP_TXT_EXIT);
	platform_driver_unregister(&fp_driver);
	/* no device is bound any more, so nothing uses the registers */
	uart_base = NULL;
	if (base)
		fp_iounmap(base);
}

module_init(fp_init);
module_exit(fp_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Front-panel microcontroller driver");
MODULE_SOFTDEP("pre: basemod");
