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

#define FP_RX_BUF_SIZE		16384
#define FP_PKT_SIZE		256
#define FP_TX_BUF_SIZE		128
/* start, command, length and the two checksum bytes take the rest */
#define FP_TX_MAX_PAYLOAD	(FP_TX_BUF_SIZE - 5)
#define FP_XFER_TIMEOUT		25	/* jiffies per attempt */
#define FP_XFER_ATTEMPTS	4

/* receive states */
enum {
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

struct fp_link {
	u32 irq;
	struct task_struct *work_task;
	struct semaphore rx_sem;
	u8 *rx_buf;
	s32 rx_head;
	s32 rx_tail;
	s32 rx_state;
	u8 pkt[FP_PKT_SIZE];	/* command, length, payload */
	u32 pkt_len;
	u32 pkt_count;
	struct mutex mutex;
	u8 xfer_cmd;
	wait_queue_head_t xfer_wait;
	u32 nec_ir_enabled;

	struct device *dev;	/* the platform device's */

	/*
	 * The checksum pair is kept apart from pkt: a frame of 254 payload
	 * bytes fills pkt completely.
	 */
	u8 pkt_sum[2];
	/*
	 * The worker copies a matched reply here under xfer_lock before it
	 * wakes the waiter, so the next frame received into pkt cannot
	 * change a reply while the waiter reads it.
	 */
	spinlock_t xfer_lock;
	u32 xfer_len;
	u8 xfer_data[FP_PKT_SIZE];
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
int fp_transmit_tlv(u8 cmd, const u8 *data, int len);
void uart_reset(void);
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
