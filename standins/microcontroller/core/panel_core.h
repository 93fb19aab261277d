/* SPDX-License-Identifier: GPL-2.0 */
/*
 * The front-panel microcontroller behind the box's UART, as one piece of
 * plain C that two hosts run: ksim's panel model in user space (threads and
 * timers around it) and fpsim in a test guest's kernel (proc, irq_work and
 * the interrupt line around it). Whatever the two hosts show the driver
 * lives here: the UART registers with the receive FIFO and its overrun, the
 * microcontroller's receiver of the driver's frames, its command table and
 * answers, the fault rules that change those answers, unsolicited key and
 * infrared frames, and the control language that scripts all of it.
 *
 * Frames are built and checked by this file's own code from the wire
 * protocol, never by the driver's, so that the model stays a check on the
 * driver. Only the register map is taken from the driver's header.
 *
 * Nothing here locks, sleeps or allocates: the host serialises every call
 * (fpsim with a spinlock, from any context; ksim with a mutex) and runs the
 * hooks of struct panel_core_ops under that same lock. After a call, the
 * host raises the driver's interrupt when panel_core_irq_pending() says so
 * and re-arms its timer for delayed answers (panel_core_release()).
 */
#ifndef PANEL_CORE_H
#define PANEL_CORE_H

#include <linux/types.h>

/* hardware receive FIFO of the UART */
#define PANEL_FIFO_SIZE		64
/* 7F, command, length, 255 payload bytes, two checksum bytes */
#define PANEL_FRAME_MAX		260
/* bytes a rule may put before, after or into an answer */
#define PANEL_INJECT_MAX	64
/* an answer with everything the rules may add to it */
#define PANEL_SEND_MAX		(PANEL_FRAME_MAX + 3 * PANEL_INJECT_MAX)
#define PANEL_RULES_MAX		32
#define PANEL_DELAYED_MAX	16

#define PANEL_START		0x7f
#define PANEL_FILLER		0x5a
#define PANEL_MSG_IR		0x13
#define PANEL_MSG_KEY		0x26
#define PANEL_CMD_POWER_OFF	0x52

/* results of panel_core_ops.respond besides a length */
#define PANEL_NO_ANSWER		(-1)
#define PANEL_USE_TABLE		(-2)

enum panel_action {
	PANEL_DROP,
	PANEL_DELAY,
	PANEL_CORRUPT,
	PANEL_MISSIZE,
	PANEL_BEFORE,
	PANEL_AFTER,
	PANEL_SPLIT,
};

/**
 * struct panel_rule - a fault rule for the microcontroller's answers
 * @cmd: command code whose answers it changes; 0 for every answer
 * @action: what it does to an answer (enum panel_action)
 * @count: answers it still changes; -1 for every answer
 * @param: PANEL_DELAY: milliseconds; PANEL_MISSIZE: data bytes added
 *	(0xEE each) or, when negative, taken away
 * @inject: the bytes PANEL_BEFORE, PANEL_AFTER or PANEL_SPLIT put before
 *	the answer, after it or into its middle
 * @ninject: number of bytes in @inject
 *
 * Every rule that matches an answer changes it and uses up one of its
 * count. A matching drop rule wins: the answer is not sent and the other
 * rules keep their counts.
 */
struct panel_rule {
	u8 cmd;
	u8 action;
	int count;
	int param;
	u8 inject[PANEL_INJECT_MAX];
	unsigned int ninject;
};

/**
 * struct panel_state - what the command table reads and writes
 * @version_minor: answer to 0x05, first data byte
 * @version_major: answer to 0x05, second data byte
 * @rtc: clock, seconds (0x30 reads it, 0x32 sets it); see panel_core_rtc()
 * @wakeup: wake-up time, seconds (0x38, 0x3A)
 * @rtc_valid: clock-valid flag (0x31, 0x33)
 * @wakeup_valid: wake-up-valid flag (0x39, 0x3B)
 * @poweron_reason: answer to 0x50, 8 for a timer wake-up; 0x51 clears it
 * @nec_ir: last NEC decoder switch (0x12)
 * @dvbt_5v: last DVB-T 5 V setting (0x8D)
 * @phy_powered: last PHY setting (0x8E)
 * @backlight: last backlight level (0x8F)
 * @powered_off: a power-off command (0x52) arrived
 */
struct panel_state {
	u8 version_minor;
	u8 version_major;
	u32 rtc;
	u32 wakeup;
	u8 rtc_valid;
	u8 wakeup_valid;
	u8 poweron_reason;
	u8 nec_ir;
	u8 dvbt_5v;
	u8 phy_powered;
	u8 backlight;
	bool powered_off;
};

/**
 * struct panel_core_ops - the host's hooks, run under the host's lock
 * @received: a frame the driver sent, from 7F to its second checksum byte
 *	(filler left out); @good is false for a bad checksum or for a frame
 *	cut off by 00 or 7F in place of its command code
 * @sent: bytes the microcontroller puts on the line to the UART, as one
 *	unit (an answer with what the rules added, or an unsolicited frame)
 * @cleared: the control command "clear": forget what was recorded
 * @respond: optional; answer data for a frame in place of the command
 *	table: the number of bytes written to @data (at most 254),
 *	PANEL_NO_ANSWER, or PANEL_USE_TABLE
 * @now_ms: a monotonic clock in milliseconds, for delayed answers
 */
struct panel_core_ops {
	void (*received)(void *ctx, const u8 *frame, unsigned int len,
			 bool good);
	void (*sent)(void *ctx, const u8 *bytes, unsigned int len);
	void (*cleared)(void *ctx);
	int (*respond)(void *ctx, u8 cmd, const u8 *payload, unsigned int len,
		       u8 *data);
	u64 (*now_ms)(void *ctx);
};

/**
 * struct panel_delayed - an answer held back by a delay rule
 * @used: the slot holds an answer
 * @due: when it goes on the line (panel_core_ops.now_ms)
 * @seq: order of making, for answers due at the same time
 * @len: bytes in @b
 * @b: the answer as it will be sent
 */
struct panel_delayed {
	bool used;
	u64 due;
	u32 seq;
	unsigned int len;
	u8 b[PANEL_SEND_MAX];
};

enum panel_rx_state {
	PANEL_RX_IDLE,
	PANEL_RX_CMD,
	PANEL_RX_LEN,
	PANEL_RX_DATA,
	PANEL_RX_SUM1,
	PANEL_RX_SUM2,
};

/**
 * struct panel_core - the microcontroller and its UART
 * @ops: the host's hooks
 * @ctx: passed to every hook
 * @ctrl: UART control register
 * @thresh: UART interrupt threshold register
 * @fifo: receive FIFO (bytes from the microcontroller to the driver)
 * @fifo_head: index of the oldest byte in @fifo
 * @fifo_count: bytes in @fifo
 * @overrun: overrun flag of the status register, until "clear error"
 * @lose: bytes still to lose on their way into @fifo (an injected overrun)
 * @tx_busy: status reads still to show the transmit FIFO full
 * @line: the host's buffer of bytes sent but not yet in @fifo; when it is
 *	full, further bytes are lost and the overrun flag is set
 * @line_size: size of @line
 * @line_head: index of the oldest byte in @line
 * @line_count: bytes in @line
 * @rx_state: the microcontroller's receiver (enum panel_rx_state)
 * @rx_frame: the frame being received, from its 7F
 * @rx_len: bytes in @rx_frame
 * @st: the state behind the command table
 * @rtc_runs: the clock runs on from @st.rtc, set at @rtc_set_at
 * @rtc_set_at: when the clock was last set (panel_core_ops.now_ms)
 * @silent: answer nothing at all
 * @bad_frames: frames of the driver that failed their check
 * @rules: fault rules, in the order they were added
 * @nrules: rules in @rules
 * @delayed: answers held back by delay rules
 * @seq: counter for panel_delayed.seq
 * @payload: scratch space for an answer's payload
 * @out: scratch space for an answer as sent
 */
struct panel_core {
	const struct panel_core_ops *ops;
	void *ctx;

	u32 ctrl;
	u32 thresh;
	u8 fifo[PANEL_FIFO_SIZE];
	unsigned int fifo_head;
	unsigned int fifo_count;
	bool overrun;
	unsigned int lose;
	unsigned int tx_busy;
	u8 *line;
	unsigned int line_size;
	unsigned int line_head;
	unsigned int line_count;

	int rx_state;
	u8 rx_frame[PANEL_FRAME_MAX];
	unsigned int rx_len;

	struct panel_state st;
	bool rtc_runs;
	u64 rtc_set_at;
	bool silent;
	unsigned long bad_frames;
	struct panel_rule rules[PANEL_RULES_MAX];
	unsigned int nrules;
	struct panel_delayed delayed[PANEL_DELAYED_MAX];
	u32 seq;

	u8 payload[256];
	u8 out[PANEL_SEND_MAX];
};

/* the wire protocol, written independently of the driver */
void panel_frame_sums(const u8 *body, unsigned int len, u8 *s1, u8 *s2);
unsigned int panel_frame_build(u8 *out, u8 cmd, const u8 *payload,
			       unsigned int len, bool filler);

void panel_state_default(struct panel_state *st);
void panel_core_init(struct panel_core *c, const struct panel_core_ops *ops,
		     void *ctx, u8 *line, unsigned int line_size);

u32 panel_core_rtc(const struct panel_core *c);
void panel_core_set_rtc(struct panel_core *c, u32 secs);
void panel_core_run_clock(struct panel_core *c, bool on);

/* the UART's registers as the driver reads and writes them */
u32 panel_core_read(struct panel_core *c, unsigned int reg);
void panel_core_write(struct panel_core *c, unsigned int reg, u32 val);
bool panel_core_irq_pending(const struct panel_core *c);

/* unsolicited traffic */
void panel_core_send_raw(struct panel_core *c, const u8 *b, unsigned int n);
void panel_core_send_frame(struct panel_core *c, u8 cmd, const u8 *payload,
			   unsigned int len);
void panel_core_send_key(struct panel_core *c, bool pressed);
void panel_core_send_ir(struct panel_core *c, u8 kind, u32 code);

/* faults */
int panel_core_add_rule(struct panel_core *c, const struct panel_rule *r);
void panel_core_clear_rules(struct panel_core *c);
bool panel_core_release(struct panel_core *c, u64 now, u64 *next);
unsigned int panel_core_delayed(const struct panel_core *c);
bool panel_core_idle(const struct panel_core *c);

int panel_core_command(struct panel_core *c, char *line);

#endif /* PANEL_CORE_H */
