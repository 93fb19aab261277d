/* SPDX-License-Identifier: GPL-2.0 */
/*
 * panelmcu: shared declarations of the front-panel driver's units.
 *
 * The link unit (fp.c) owns the device record and the UART; the key/IR,
 * LED, clock, power and version units are built on its two transmit
 * operations:
 *
 *   fp_transfer_cmd()  one command with reply matching, time-out, retries
 *                      and one link reset; serialised by fp->mutex.
 *   fp_transmit_tlv()  one frame, no reply awaited, fp->mutex not taken;
 *                      the byte loop is serialised with every other frame
 *                      so that frames never mix on the wire.
 */
#ifndef FP_H
#define FP_H

#include <linux/types.h>
#include <linux/mutex.h>
#include <linux/semaphore.h>
#include <linux/spinlock.h>
#include <linux/wait.h>
#include <linux/sched.h>
#include <linux/printk.h>

#include <basemod.h>

/*
 * A frame, the same in both directions:
 *
 *   offset  0      1      2      3 ... 2+N    3+N    4+N    5+N ...
 *         +------+------+------+-----------+------+------+----------+
 *         | 7F   | cmd  |  N   | payload   | sum1 | sum2 | 5A 5A .. |
 *         +------+------+------+-----------+------+------+----------+
 *                 \_____ summed _____/                     filler, sent
 *                                                          frames only,
 *                                                          up to a
 *                                                          multiple of 16
 *
 * cmd is never 00 or 7F. sum1 and sum2 run over (N + 2) mod 256 bytes
 * from cmd on: sum1 += b, then sum2 += sum1, both mod 256. A reply has
 * the command's code; its first payload byte is not data, so k data bytes
 * come as N = k + 1.
 */
enum fp_frame_offset {
	FP_OFF_START = 0,
	FP_OFF_CMD = 1,
	FP_OFF_LEN = 2,
	FP_OFF_PAYLOAD = 3,
};

#define FP_FRAME_START		0x7f	/* first byte of every frame */
#define FP_FRAME_FILLER		0x5a	/* pads a sent frame to 16 bytes */
#define FP_FRAME_ALIGN		16
/* start, command, length and the two checksum bytes */
#define FP_FRAME_OVERHEAD	5

#define FP_RX_BUF_SIZE		16384
#define FP_PKT_SIZE		256
#define FP_TX_BUF_SIZE		128
#define FP_TX_MAX_PAYLOAD	(FP_TX_BUF_SIZE - FP_FRAME_OVERHEAD)
#define FP_XFER_TIMEOUT		25	/* jiffies per attempt */
#define FP_XFER_ATTEMPTS	4

/**
 * enum fp_rx_state - where the receiver is in a frame
 * @RX_IDLE: waiting for FP_FRAME_START; filler and noise are skipped
 * @RX_CMD: next byte is the command code (00 or 7F drop back to idle)
 * @RX_LEN: next byte is the payload length N
 * @RX_DATA: storing the payload
 * @RX_SUM1: next byte is sum1
 * @RX_SUM2: next byte is sum2; the frame is checked and dispatched
 * @RX_DONE: a good frame is being dispatched
 */
enum fp_rx_state {
	RX_IDLE = 0,
	RX_CMD,
	RX_LEN,
	RX_DATA,
	RX_SUM1,
	RX_SUM2,
	RX_DONE,
};

/* command and message codes */
#define FP_CMD_VERSION		0x05
#define FP_CMD_NEC_IR		0x12
#define FP_MSG_IR		0x13
#define FP_MSG_KEY		0x26
#define FP_CMD_DVBT_5V		0x8d

/* key codes the power key reports through fp_keys_handle_code() */
#define FP_KEY_PRESS		3
#define FP_KEY_RELEASE		7

/**
 * struct fp_link - the link to the front-panel microcontroller
 * @irq: interrupt of the UART's receive FIFO
 * @work_task: the worker thread; it leaves only when kthread_stop() asks
 * @stopping: set before the worker is stopped (see fp_stop_worker())
 * @rx_sem: counts interrupts that stored bytes (and ring-full masks); the
 *	worker sleeps on it
 * @rx_buf: receive ring of FP_RX_BUF_SIZE bytes. Lock-free, one producer
 *	and one consumer: only the interrupt handler writes @rx_head (after
 *	smp_wmb()), only the worker writes @rx_tail (after smp_mb()); one slot
 *	stays empty
 * @rx_head: write index into @rx_buf
 * @rx_tail: read index into @rx_buf
 * @rx_masked: set by the interrupt handler when it masked the receive
 *	interrupt because the ring was full; the worker clears it and
 *	unmasks once it made room
 * @rx_resets: link resets so far (written under @mutex by the transfer)
 * @rx_resets_seen: link resets the receiver has restarted for (worker only)
 * @rx_state: receiver state (worker only, as are @pkt, @pkt_len,
 *	@pkt_count and @pkt_sum)
 * @pkt: the frame being received: command, length, payload
 * @pkt_len: payload length of the current or last frame
 * @pkt_count: bytes stored in @pkt so far
 * @pkt_sum: the checksum pair, kept apart from @pkt because a frame of 254
 *	payload bytes fills @pkt completely
 * @mutex: serialises whole command transfers, retries included
 * @xfer_lock: spinlock guarding @xfer_cmd, @xfer_len and @xfer_data
 *	between the transferring thread and the worker
 * @xfer_cmd: code whose reply is awaited, 0 for none
 * @xfer_len: payload length of the matched reply
 * @xfer_data: payload of the matched reply, copied by the worker before it
 *	wakes the waiter, so the next frame cannot change it
 * @xfer_wait: the transferring thread waits here for the reply
 * @nec_ir_enabled: backing value of "nec_ir"; read without a lock
 * @dev: the platform device's device
 *
 * One record per bound device, allocated at probe and freed at remove
 * once nothing can reach it: exported calls take it under fp_dev_lock
 * (see fp.c), proc entries and the RTC device are torn down first.
 */
struct fp_link {
	u32 irq;
	struct task_struct *work_task;
	bool stopping;
	struct semaphore rx_sem;
	u8 *rx_buf;
	s32 rx_head;
	s32 rx_tail;
	bool rx_masked;
	u32 rx_resets;
	u32 rx_resets_seen;
	enum fp_rx_state rx_state;
	u8 pkt[FP_PKT_SIZE];
	u32 pkt_len;
	u32 pkt_count;
	u8 pkt_sum[2];

	struct mutex mutex;
	spinlock_t xfer_lock;
	u8 xfer_cmd;
	u32 xfer_len;
	u8 xfer_data[FP_PKT_SIZE];
	wait_queue_head_t xfer_wait;

	u32 nec_ir_enabled;
	struct device *dev;
};

/* receive handler of other modules (BLE): command, payload, length */
typedef void (*fp_ble_recv_func_t)(u8 cmd, const u8 *data, int len);

extern struct fp_link *main_fp;
extern struct proc_dir_entry *proc_fp;

#ifdef FP_UART_FPSIM
/* test build: the UART registers of fpsim, the in-guest microcontroller */
u32 fpsim_uart_read(unsigned int reg);
void fpsim_uart_write(u32 val, unsigned int reg);
#endif

/* link (fp.c) */
/* a message at the kernel's default log level */
__printf(1, 2) void fp_log(const char *fmt, ...);
int fp_transfer_cmd(struct fp_link *fp, u8 cmd, const u8 *data, int len,
		    u8 *reply, int reply_len);
int fp_transfer_main(u8 cmd, const u8 *data, int len, u8 *reply,
		     int reply_len);
int fp_transmit_tlv(u8 cmd, const u8 *data, int len);
int fp_transfer_atomic(u8 cmd, const u8 *data, int len);
void fp_transmit_shutdown(void);
struct fp_link *fp_hold_bound(void);
void fp_release_bound(void);
void uart_reset(struct fp_link *fp);
void fp_rx_feed(struct fp_link *fp, const u8 *buf, int n);

/* exported to other modules */
int fp_ble_available(void);
int fp_register_ble_recv_handler(fp_ble_recv_func_t func);
void fp_unregister_ble_recv_handler(void);
int uart_transfer_cmd(u8 cmd, const u8 *data, int len, u8 *reply,
		      int reply_len);
int fp_set_dvbt_5v_onoff(u8 on);
void fp_set_lcd_backlight(u8 level);

/* keys and infrared (fp_keys.c) */
int fp_keys_init(void);
void fp_keys_exit(void);
void fp_keys_handle_code(int code);
void fp_keys_handle_ir(const u8 *data, int len);
void fp_nec_ir_notify(struct stb_proc_entry *entry);

/* LEDs (fp_led.c) */
int fp_leds_init(struct proc_dir_entry *proc_fp);
void fp_leds_exit(struct proc_dir_entry *proc_fp);
void fp_leds_set_color(u8 red, u8 green, u8 blue);

/* power, backlight (fp_power.c) */
int fp_power_init(struct proc_dir_entry *proc_fp, struct fp_link *fp);
void fp_power_exit(struct proc_dir_entry *proc_fp);
u8 getMID(void);
void fp_clear_poweron_flags(struct fp_link *fp);

/* clock and wake-up (fp_rtc.c) */
int fp_rtc_init(struct proc_dir_entry *proc_fp, struct fp_link *fp);
void fp_rtc_exit(struct proc_dir_entry *proc_fp);
int fp_time_read(struct fp_link *fp, u32 *t, int selector);
void fp_set_rtc_to_linux_time(struct fp_link *fp);

/* version (fp_version.c) */
int fp_version_init(struct proc_dir_entry *proc_fp, struct fp_link *fp);
void fp_version_exit(struct proc_dir_entry *proc_fp);

#endif /* FP_H */
