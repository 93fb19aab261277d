// SPDX-License-Identifier: GPL-2.0
/*
 * The front-panel microcontroller behind the box's UART (see panel_core.h).
 */
#include <linux/kernel.h>
#include <linux/errno.h>
#include <linux/string.h>
#include <linux/types.h>

#include "fp_uart.h"
#include "panel_core.h"

/* the data bytes a wrong-length answer carries too many */
#define PANEL_WRONG_LEN_FILL	0xee
/* the most answers a rule command may name */
#define PANEL_COUNT_MAX		1000000

/* Fletcher sums over command, length and payload, (len + 2) mod 256 bytes */
void panel_frame_sums(const u8 *body, unsigned int len, u8 *s1, u8 *s2)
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

/*
 * Builds 7F, command, length, payload, the two sums and, with @filler, 5A
 * up to a multiple of 16 bytes into @out (room for PANEL_FRAME_MAX + 15
 * bytes). Returns the frame's length.
 */
unsigned int panel_frame_build(u8 *out, u8 cmd, const u8 *payload,
			       unsigned int len, bool filler)
{
	unsigned int n;

	len = min_t(unsigned int, len, 255);
	out[0] = PANEL_START;
	out[1] = cmd;
	out[2] = len;
	if (len)
		memcpy(out + 3, payload, len);
	panel_frame_sums(out + 1, len, &out[3 + len], &out[4 + len]);
	n = len + 5;
	while (filler && n % 16)
		out[n++] = PANEL_FILLER;
	return n;
}

void panel_state_default(struct panel_state *st)
{
	memset(st, 0, sizeof(*st));
	st->version_major = 1;
	st->version_minor = 9;
	st->rtc = 1700000000;
	st->rtc_valid = 1;
	st->backlight = 0xff;
}

void panel_core_init(struct panel_core *c, const struct panel_core_ops *ops,
		     void *ctx, u8 *line, unsigned int line_size)
{
	memset(c, 0, sizeof(*c));
	c->ops = ops;
	c->ctx = ctx;
	c->line = line;
	c->line_size = line_size;
	panel_state_default(&c->st);
}

/* Moves bytes from the line into the receive FIFO while it has room. */
static void panel_pump(struct panel_core *c)
{
	u8 b;

	while (c->line_count && c->fifo_count < PANEL_FIFO_SIZE) {
		b = c->line[c->line_head];
		c->line_head = (c->line_head + 1) % c->line_size;
		c->line_count--;
		if (c->lose) {
			c->lose--;
			c->overrun = true;
			continue;
		}
		c->fifo[(c->fifo_head + c->fifo_count) % PANEL_FIFO_SIZE] = b;
		c->fifo_count++;
	}
}

/* Puts bytes on the line; what does not fit is lost to an overrun. */
static void panel_queue(struct panel_core *c, const u8 *b, unsigned int n)
{
	unsigned int i;

	c->ops->sent(c->ctx, b, n);
	for (i = 0; i < n; i++) {
		if (c->line_count == c->line_size) {
			c->overrun = true;
			continue;
		}
		c->line[(c->line_head + c->line_count) % c->line_size] = b[i];
		c->line_count++;
		panel_pump(c);
	}
}

static void panel_hold(struct panel_core *c, const u8 *b, unsigned int n,
		       unsigned int ms)
{
	struct panel_delayed *d;
	unsigned int i;

	for (i = 0; i < PANEL_DELAYED_MAX; i++) {
		d = &c->delayed[i];
		if (d->used)
			continue;
		d->used = true;
		d->due = c->ops->now_ms(c->ctx) + ms;
		d->seq = c->seq++;
		d->len = n;
		memcpy(d->b, b, n);
		return;
	}
	/* no room: the answer is lost, as a reply can be on a real line */
}

/**
 * panel_core_release() - put delayed answers that are due on the line
 * @c: the microcontroller
 * @now: the time, as panel_core_ops.now_ms gives it
 * @next: set to the time the next held answer is due, when there is one
 *
 * Return: true when answers are still held back.
 */
bool panel_core_release(struct panel_core *c, u64 now, u64 *next)
{
	struct panel_delayed *d, *first;
	bool more = false;
	unsigned int i;

	for (;;) {
		first = NULL;
		for (i = 0; i < PANEL_DELAYED_MAX; i++) {
			d = &c->delayed[i];
			if (d->used && d->due <= now &&
			    (!first || (s32)(d->seq - first->seq) < 0))
				first = d;
		}
		if (!first)
			break;
		first->used = false;
		panel_queue(c, first->b, first->len);
	}
	for (i = 0; i < PANEL_DELAYED_MAX; i++) {
		d = &c->delayed[i];
		if (!d->used)
			continue;
		if (!more || d->due < *next)
			*next = d->due;
		more = true;
	}
	return more;
}

unsigned int panel_core_delayed(const struct panel_core *c)
{
	unsigned int i, n = 0;

	for (i = 0; i < PANEL_DELAYED_MAX; i++)
		n += c->delayed[i].used;
	return n;
}

/* True once nothing is held back, on the line or in the receive FIFO. */
bool panel_core_idle(const struct panel_core *c)
{
	return !c->line_count && !c->fifo_count && !panel_core_delayed(c);
}

/* The receive interrupt is raised while the FIFO holds bytes or overran. */
bool panel_core_irq_pending(const struct panel_core *c)
{
	return (c->fifo_count || c->overrun) && (c->ctrl & UART_CTRL_RX_IRQ);
}

/**
 * panel_core_rtc() - the microcontroller's clock as it reads now
 * @c: the microcontroller
 *
 * Return: seconds; a running clock has gone on from its last setting in
 * whole seconds of panel_core_ops.now_ms.
 */
u32 panel_core_rtc(const struct panel_core *c)
{
	if (!c->rtc_runs)
		return c->st.rtc;
	return c->st.rtc + (u32)((c->ops->now_ms(c->ctx) - c->rtc_set_at) / 1000);
}

void panel_core_set_rtc(struct panel_core *c, u32 secs)
{
	c->st.rtc = secs;
	c->rtc_set_at = c->ops->now_ms(c->ctx);
}

/* Lets the clock run on from what it reads now (@on), or stops it there. */
void panel_core_run_clock(struct panel_core *c, bool on)
{
	panel_core_set_rtc(c, panel_core_rtc(c));
	c->rtc_runs = on;
}

static u32 panel_le32(const u8 *p, unsigned int len)
{
	if (len < 4)
		return 0;
	return p[0] | p[1] << 8 | p[2] << 16 | (u32)p[3] << 24;
}

static int panel_put_le32(u8 *out, u32 v)
{
	out[0] = v;
	out[1] = v >> 8;
	out[2] = v >> 16;
	out[3] = v >> 24;
	return 4;
}

/*
 * The command table: fills @data with the answer's data and returns their
 * number, or PANEL_NO_ANSWER for LED frames and unknown codes.
 */
static int panel_answer(struct panel_core *c, u8 cmd, const u8 *p,
			unsigned int len, u8 *data)
{
	struct panel_state *st = &c->st;
	u8 b0 = len ? p[0] : 0;

	switch (cmd) {
	case 0x05:
		data[0] = st->version_minor;
		data[1] = st->version_major;
		return 2;
	case 0x12:
		st->nec_ir = b0;
		return 0;
	case 0x30:
		return panel_put_le32(data, panel_core_rtc(c));
	case 0x31:
		data[0] = st->rtc_valid;
		return 1;
	case 0x32:
		panel_core_set_rtc(c, panel_le32(p, len));
		return 0;
	case 0x33:
		st->rtc_valid = b0;
		return 0;
	case 0x38:
		return panel_put_le32(data, st->wakeup);
	case 0x39:
		data[0] = st->wakeup_valid;
		return 1;
	case 0x3a:
		st->wakeup = panel_le32(p, len);
		return 0;
	case 0x3b:
		st->wakeup_valid = b0;
		return 0;
	case 0x50:
		data[0] = st->poweron_reason;
		return 1;
	case 0x51:
		st->poweron_reason = 0;
		return 0;
	case PANEL_CMD_POWER_OFF:
		st->powered_off = true;
		return 0;
	case 0x8d:
		st->dvbt_5v = b0;
		return 0;
	case 0x8e:
		st->phy_powered = b0;
		return 0;
	case 0x8f:
		st->backlight = b0;
		return 0;
	default:
		return PANEL_NO_ANSWER;
	}
}

/* Removes rule @i, keeping the order of the others. */
static void panel_rule_remove(struct panel_core *c, unsigned int i)
{
	memmove(&c->rules[i], &c->rules[i + 1],
		(c->nrules - i - 1) * sizeof(c->rules[0]));
	c->nrules--;
}

/* Uses up one count of rule @i; returns false when it was removed. */
static bool panel_rule_use(struct panel_core *c, unsigned int i)
{
	struct panel_rule *r = &c->rules[i];

	if (r->count > 0 && --r->count == 0) {
		panel_rule_remove(c, i);
		return false;
	}
	return true;
}

static bool panel_rule_matches(const struct panel_rule *r, u8 cmd)
{
	return r->count && (!r->cmd || r->cmd == cmd);
}

static void panel_append(u8 *buf, unsigned int *n, const u8 *b,
			 unsigned int len)
{
	len = min_t(unsigned int, len, PANEL_INJECT_MAX - *n);
	memcpy(buf + *n, b, len);
	*n += len;
}

/*
 * Answers a frame of the driver: the status byte 0, then the data, with
 * every matching rule applied.
 */
static void panel_reply(struct panel_core *c, u8 cmd, const u8 *p,
			unsigned int len)
{
	u8 before[PANEL_INJECT_MAX], after[PANEL_INJECT_MAX];
	u8 mid[PANEL_INJECT_MAX];
	unsigned int nb = 0, na = 0, nm = 0, n, half, i;
	int dlen = PANEL_USE_TABLE, delay = 0;
	bool corrupt = false;
	struct panel_rule *r;
	u8 *out = c->out;

	if (c->ops->respond)
		dlen = c->ops->respond(c->ctx, cmd, p, len, c->payload + 1);
	if (dlen == PANEL_USE_TABLE)
		dlen = panel_answer(c, cmd, p, len, c->payload + 1);
	if (dlen < 0 || c->silent)
		return;
	c->payload[0] = 0;
	dlen = min(dlen + 1, 255);

	for (i = 0; i < c->nrules; i++) {
		if (c->rules[i].action == PANEL_DROP &&
		    panel_rule_matches(&c->rules[i], cmd)) {
			panel_rule_use(c, i);
			return;
		}
	}
	i = 0;
	while (i < c->nrules) {
		r = &c->rules[i];
		if (!panel_rule_matches(r, cmd)) {
			i++;
			continue;
		}
		switch (r->action) {
		case PANEL_DELAY:
			delay = r->param;
			break;
		case PANEL_CORRUPT:
			corrupt = true;
			break;
		case PANEL_MISSIZE:
			if (r->param > 0) {
				n = min(dlen + min(r->param, 255), 255);
				memset(c->payload + dlen, PANEL_WRONG_LEN_FILL,
				       n - dlen);
				dlen = n;
			} else {
				dlen = max(dlen + r->param, 0);
			}
			break;
		case PANEL_BEFORE:
			panel_append(before, &nb, r->inject, r->ninject);
			break;
		case PANEL_AFTER:
			panel_append(after, &na, r->inject, r->ninject);
			break;
		case PANEL_SPLIT:
			nm = 0;
			panel_append(mid, &nm, r->inject, r->ninject);
			break;
		}
		/* a spent rule is gone and the next one moved to @i */
		if (panel_rule_use(c, i))
			i++;
	}

	memcpy(out, before, nb);
	n = nb + panel_frame_build(out + nb, cmd, c->payload, dlen, false);
	if (corrupt)
		out[n - 1] ^= 0x01;
	if (nm) {
		half = nb + (n - nb) / 2;
		memmove(out + half + nm, out + half, n - half);
		memcpy(out + half, mid, nm);
		n += nm;
	}
	memcpy(out + n, after, na);
	n += na;
	if (delay > 0)
		panel_hold(c, out, n, delay);
	else
		panel_queue(c, out, n);
}

/* The microcontroller's receiver: one byte the driver wrote. */
static void panel_rx_byte(struct panel_core *c, u8 b)
{
	u8 *f = c->rx_frame;
	u8 s1, s2;

	switch (c->rx_state) {
	case PANEL_RX_IDLE:
		if (b == PANEL_START) {
			f[0] = b;
			c->rx_len = 1;
			c->rx_state = PANEL_RX_CMD;
		}
		return;
	case PANEL_RX_CMD:
		if (b == 0x00 || b == PANEL_START) {
			c->bad_frames++;
			c->rx_state = PANEL_RX_IDLE;
			c->ops->received(c->ctx, f, c->rx_len, false);
			return;
		}
		c->rx_state = PANEL_RX_LEN;
		break;
	case PANEL_RX_LEN:
		c->rx_state = b ? PANEL_RX_DATA : PANEL_RX_SUM1;
		break;
	case PANEL_RX_DATA:
		if (c->rx_len + 1 == f[2] + 3u)
			c->rx_state = PANEL_RX_SUM1;
		break;
	case PANEL_RX_SUM1:
		c->rx_state = PANEL_RX_SUM2;
		break;
	case PANEL_RX_SUM2:
		f[c->rx_len++] = b;
		c->rx_state = PANEL_RX_IDLE;
		panel_frame_sums(f + 1, f[2], &s1, &s2);
		if (s1 != f[c->rx_len - 2] || s2 != b) {
			c->bad_frames++;
			c->ops->received(c->ctx, f, c->rx_len, false);
			return;
		}
		c->ops->received(c->ctx, f, c->rx_len, true);
		panel_reply(c, f[1], f + 3, f[2]);
		return;
	}
	f[c->rx_len++] = b;
}

/**
 * panel_core_read() - the driver reads a UART register
 * @c: the microcontroller
 * @reg: register offset
 *
 * Return: the register's value; reading the receive FIFO takes a byte.
 */
u32 panel_core_read(struct panel_core *c, unsigned int reg)
{
	u32 v = 0;

	switch (reg) {
	case UART_RXFIFO:
		if (!c->fifo_count)
			break;
		v = c->fifo[c->fifo_head];
		c->fifo_head = (c->fifo_head + 1) % PANEL_FIFO_SIZE;
		c->fifo_count--;
		panel_pump(c);
		break;
	case UART_CTRL:
		v = c->ctrl;
		break;
	case UART_STATUS:
		if (!c->fifo_count)
			v |= UART_ST_RX_EMPTY;
		if (c->tx_busy) {
			c->tx_busy--;
			v |= UART_ST_TX_FULL;
		}
		if (c->overrun)
			v |= UART_ST_OVERRUN;
		break;
	case UART_THRESH:
		v = c->thresh;
		break;
	}
	return v;
}

/**
 * panel_core_write() - the driver writes a UART register
 * @c: the microcontroller
 * @reg: register offset
 * @val: the value
 *
 * A byte written to the transmit FIFO reaches the microcontroller at once;
 * an answer it completes goes on the line (or is held back) before this
 * returns.
 */
void panel_core_write(struct panel_core *c, unsigned int reg, u32 val)
{
	u32 rising;

	switch (reg) {
	case UART_TXFIFO:
		panel_rx_byte(c, val & 0xff);
		break;
	case UART_CTRL:
		rising = val & ~c->ctrl;
		c->ctrl = val;
		if (rising & UART_CTRL_RX_RESET) {
			c->fifo_head = 0;
			c->fifo_count = 0;
			panel_pump(c);
		}
		if (rising & UART_CTRL_CLR_ERR)
			c->overrun = false;
		break;
	case UART_THRESH:
		c->thresh = val;
		break;
	}
}

void panel_core_send_raw(struct panel_core *c, const u8 *b, unsigned int n)
{
	panel_queue(c, b, n);
}

void panel_core_send_frame(struct panel_core *c, u8 cmd, const u8 *payload,
			   unsigned int len)
{
	unsigned int n = panel_frame_build(c->out, cmd, payload, len, false);

	panel_queue(c, c->out, n);
}

/* The power key: 0x26 with 1 pressed, 0 released. */
void panel_core_send_key(struct panel_core *c, bool pressed)
{
	u8 b = pressed;

	panel_core_send_frame(c, PANEL_MSG_KEY, &b, 1);
}

/* An infrared code: 0x13 with the kind, then the code high byte first. */
void panel_core_send_ir(struct panel_core *c, u8 kind, u32 code)
{
	u8 b[5] = { kind, code >> 24, code >> 16, code >> 8, code };

	panel_core_send_frame(c, PANEL_MSG_IR, b, sizeof(b));
}

/**
 * panel_core_add_rule() - add a fault rule after the others
 * @c: the microcontroller
 * @r: the rule; a count of 0 adds nothing
 *
 * Return: 0, -EINVAL for a bad action or too many bytes to inject, or
 * -ENOSPC when PANEL_RULES_MAX rules are in force.
 */
int panel_core_add_rule(struct panel_core *c, const struct panel_rule *r)
{
	if (r->action > PANEL_SPLIT || r->ninject > PANEL_INJECT_MAX)
		return -EINVAL;
	if (!r->count)
		return 0;
	if (c->nrules == PANEL_RULES_MAX)
		return -ENOSPC;
	c->rules[c->nrules++] = *r;
	return 0;
}

void panel_core_clear_rules(struct panel_core *c)
{
	c->nrules = 0;
}

/*
 * Sets the rule of this action for @cmd: replaces its count (and @param),
 * adds it when there is none, removes it for a count of 0.
 */
static int panel_set_rule(struct panel_core *c, u8 cmd, u8 action, int count,
			  int param, const u8 *inject, unsigned int ninject)
{
	struct panel_rule r = { .cmd = cmd, .action = action,
				.count = count, .param = param };
	unsigned int i;

	for (i = 0; i < c->nrules; i++) {
		if (c->rules[i].cmd == cmd && c->rules[i].action == action) {
			panel_rule_remove(c, i);
			break;
		}
	}
	if (ninject > PANEL_INJECT_MAX)
		return -EINVAL;
	memcpy(r.inject, inject, ninject);
	r.ninject = ninject;
	return panel_core_add_rule(c, &r);
}

/* The next word of a control command, or NULL at its end. */
static char *panel_word(char **p)
{
	char *s = *p, *w;

	while (*s == ' ' || *s == '\t' || *s == '\n')
		s++;
	if (!*s)
		return NULL;
	w = s;
	while (*s && *s != ' ' && *s != '\t' && *s != '\n')
		s++;
	if (*s)
		*s++ = '\0';
	*p = s;
	return w;
}

/*
 * A word as an unsigned number no larger than @maxval, in @base (10 or 16;
 * 0: 16 after "0x", else 10).
 */
static int panel_parse(const char *w, unsigned int base, u32 maxval, u32 *v)
{
	unsigned int d;
	u64 x = 0;

	if (!w)
		return -EINVAL;
	if (!base) {
		base = 10;
		if (w[0] == '0' && (w[1] == 'x' || w[1] == 'X') && w[2]) {
			base = 16;
			w += 2;
		}
	}
	do {
		if (*w >= '0' && *w <= '9')
			d = *w - '0';
		else if (*w >= 'a' && *w <= 'f')
			d = *w - 'a' + 10;
		else if (*w >= 'A' && *w <= 'F')
			d = *w - 'A' + 10;
		else
			return -EINVAL;
		if (d >= base)
			return -EINVAL;
		x = x * base + d;
		if (x > maxval)
			return -EINVAL;
	} while (*++w);
	*v = x;
	return 0;
}

static int panel_num(char **p, unsigned int base, u32 maxval, u32 *v)
{
	return panel_parse(panel_word(p), base, maxval, v);
}

static int panel_byte(char **p, unsigned int base, u8 *v)
{
	u32 x;

	if (panel_num(p, base, 0xff, &x))
		return -EINVAL;
	*v = x;
	return 0;
}

/* The rest of the command as hex bytes into c->payload; their number. */
static int panel_hex_bytes(struct panel_core *c, char **p, unsigned int max)
{
	unsigned int n = 0;
	char *w;
	u32 v;

	while ((w = panel_word(p)) != NULL) {
		if (n == max || panel_parse(w, 16, 0xff, &v))
			return -EINVAL;
		c->payload[n++] = v;
	}
	return n;
}

/* the commands that set a fault rule, and whether they take bytes */
static const struct {
	const char *word;
	u8 action;
	bool inject;
} panel_rule_words[] = {
	{ "drop", PANEL_DROP, false },
	{ "wronglen", PANEL_MISSIZE, false },
	{ "corrupt", PANEL_CORRUPT, false },
	{ "delay", PANEL_DELAY, false },
	{ "before", PANEL_BEFORE, true },
	{ "after", PANEL_AFTER, true },
	{ "split", PANEL_SPLIT, true },
};

/* WORD CODE N [HEX...]: sets the rule of the word's kind for CODE. */
static int panel_rule_command(struct panel_core *c, unsigned int k, char **p)
{
	u8 action = panel_rule_words[k].action;
	int len, count, param = 0;
	u8 code;
	u32 n;

	if (panel_byte(p, 16, &code) || panel_num(p, 10, PANEL_COUNT_MAX, &n))
		return -EINVAL;
	len = panel_hex_bytes(c, p, PANEL_INJECT_MAX);
	if (len < 0 || !len != !panel_rule_words[k].inject)
		return -EINVAL;
	count = n;
	if (action == PANEL_MISSIZE)
		param = 1;
	if (action == PANEL_DELAY) {
		param = n;
		count = n ? -1 : 0;
	}
	return panel_set_rule(c, code, action, count, param, c->payload, len);
}

/**
 * panel_core_command() - run one command of the control language
 * @c: the microcontroller
 * @line: the command, words separated by blanks; changed in place
 *
 * The commands:
 *   clear                 forget what was recorded (panel_core_ops.cleared)
 *   version MAJOR MINOR   the answer to 0x05
 *   clock SECONDS VALID   clock and its flag; wakeup SECONDS VALID likewise
 *   reason N              power-on reason (8: timer)
 *   silent 0|1            answer nothing at all
 *   drop CODE N           drop the next N answers to CODE (hex; 00: any)
 *   wronglen CODE N       the next N answers carry one data byte too many
 *   corrupt CODE N        the next N answers carry a bad checksum
 *   delay CODE MS         every answer MS milliseconds late (0: on time)
 *   before CODE N HEX...  the next N answers come after these bytes;
 *                         after, split: behind them, or cut in half by them
 *   overrun N             the next N bytes to the driver are lost
 *   key 0|1               a key frame (1 pressed, 0 released)
 *   ir KIND CODE          an infrared frame: hex kind, hex 32-bit code
 *   raw HEX...            these bytes as they stand
 * A rule command replaces the rule of that kind for that code.
 *
 * Return: 0, or -EINVAL for an unknown or malformed command.
 */
int panel_core_command(struct panel_core *c, char *line)
{
	unsigned int k;
	u32 a, b;
	char *p = line;
	char *w = panel_word(&p);
	u8 x;
	int n;

	if (!w)
		return -EINVAL;
	for (k = 0; k < ARRAY_SIZE(panel_rule_words); k++)
		if (!strcmp(w, panel_rule_words[k].word))
			return panel_rule_command(c, k, &p);
	if (!strcmp(w, "raw")) {
		n = panel_hex_bytes(c, &p, sizeof(c->payload));
		if (n <= 0)
			return -EINVAL;
		panel_core_send_raw(c, c->payload, n);
		return 0;
	}
	if (!strcmp(w, "key")) {
		if (panel_num(&p, 10, 1, &a) || panel_word(&p))
			return -EINVAL;
		panel_core_send_key(c, a);
		return 0;
	}
	if (!strcmp(w, "ir")) {
		if (panel_byte(&p, 16, &x) || panel_num(&p, 16, 0xffffffff, &a) ||
		    panel_word(&p))
			return -EINVAL;
		panel_core_send_ir(c, x, a);
		return 0;
	}
	if (!strcmp(w, "clear")) {
		if (panel_word(&p))
			return -EINVAL;
		c->bad_frames = 0;
		c->ops->cleared(c->ctx);
		return 0;
	}
	if (!strcmp(w, "silent") || !strcmp(w, "reason") ||
	    !strcmp(w, "overrun")) {
		if (panel_num(&p, 0, 0xffffffff, &a) || panel_word(&p))
			return -EINVAL;
		if (w[0] == 's' && a <= 1)
			c->silent = a;
		else if (w[0] == 'r' && a <= 0xff)
			c->st.poweron_reason = a;
		else if (w[0] == 'o')
			c->lose = a;
		else
			return -EINVAL;
		return 0;
	}
	if (!strcmp(w, "version")) {
		if (panel_num(&p, 10, 0xff, &a) || panel_num(&p, 10, 0xff, &b) ||
		    panel_word(&p))
			return -EINVAL;
		c->st.version_major = a;
		c->st.version_minor = b;
		return 0;
	}
	if (!strcmp(w, "clock") || !strcmp(w, "wakeup")) {
		if (panel_num(&p, 10, 0xffffffff, &a) ||
		    panel_num(&p, 10, 0xff, &b) || panel_word(&p))
			return -EINVAL;
		if (w[0] == 'c') {
			panel_core_set_rtc(c, a);
			c->st.rtc_valid = b;
		} else {
			c->st.wakeup = a;
			c->st.wakeup_valid = b;
		}
		return 0;
	}
	return -EINVAL;
}
