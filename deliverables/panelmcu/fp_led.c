// SPDX-License-Identifier: GPL-2.0
/*
 * panelmcu: the front-panel LED.
 *
 * Brightness, colour, blink pattern and fade setting are four plain proc
 * entries under "fp". Each write sends one frame to the microcontroller
 * with fp_transmit_tlv(): no reply is awaited and the transfer mutex is
 * not taken, so a lost frame simply leaves the LED as it was.
 */
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/compiler.h>

#include "fp.h"

#define FP_CMD_LED_COLOR	0x87
#define FP_CMD_LED_BLINK	0x8a
#define FP_CMD_LED_FADE		0x8b

/* blink durations are sent in the microcontroller's units of 1/63 */
#define FP_LED_BLINK_SCALE	63

static u32 fp_led_brightness = 0xff;	/* 255 = full */
static u32 fp_led_color = 0x0000ff;	/* 0xRRGGBB */
static u32 fp_led_blink = 0x000710ff;	/* AA BB CC */
static u32 fp_led_fade = 7;

/*
 * c * b / 255 rounded to the nearest integer, half away from zero. The
 * brightness is taken as signed, as the proc service stores any 32-bit
 * value; the product is formed in 64 bits so that it cannot overflow.
 * Only the low 8 bits reach the frame.
 */
static u8 fp_led_scale(u8 c, u32 b)
{
	s64 p = (s64)c * (s32)b;

	if (p <= 0)
		return (u8)((p - 127) / 255);
	return (u8)((p + 127) / 255);
}

/*
 * The variables are written by the proc service under each entry's own
 * lock, so a notification may run while another entry changes; each frame
 * is built from one snapshot of what it uses.
 */
static void fp_led_scaled_color(u8 rgb[3])
{
	u32 color = READ_ONCE(fp_led_color);
	u32 b = READ_ONCE(fp_led_brightness);

	rgb[0] = fp_led_scale((color >> 16) & 0xff, b);
	rgb[1] = fp_led_scale((color >> 8) & 0xff, b);
	rgb[2] = fp_led_scale(color & 0xff, b);
}

void fp_leds_set_color(u8 red, u8 green, u8 blue)
{
	u32 b = READ_ONCE(fp_led_brightness);
	u8 buf[3];

	buf[0] = fp_led_scale(red, b);
	buf[1] = fp_led_scale(green, b);
	buf[2] = fp_led_scale(blue, b);
	fp_transmit_tlv(FP_CMD_LED_COLOR, buf, sizeof(buf));
}

static void fp_led_send_color(void)
{
	u8 buf[3];

	fp_led_scaled_color(buf);
	fp_transmit_tlv(FP_CMD_LED_COLOR, buf, sizeof(buf));
}

static void fp_led_send_blink(void)
{
	u32 blink = READ_ONCE(fp_led_blink);
	u32 on = ((blink >> 16) & 0xff) * FP_LED_BLINK_SCALE;
	u32 off = ((blink >> 8) & 0xff) * FP_LED_BLINK_SCALE;
	u8 buf[10];

	fp_led_scaled_color(buf);
	buf[3] = on & 0xff;
	buf[4] = (on >> 8) & 0xff;
	buf[5] = (on >> 16) & 0xff;
	buf[6] = off & 0xff;
	buf[7] = (off >> 8) & 0xff;
	buf[8] = (off >> 16) & 0xff;
	buf[9] = blink & 0xff;
	fp_transmit_tlv(FP_CMD_LED_BLINK, buf, sizeof(buf));
}

static void fp_led_send_fade(void)
{
	u8 fade = READ_ONCE(fp_led_fade) & 0xff;

	fp_transmit_tlv(FP_CMD_LED_FADE, &fade, 1);
}

/* Notifications read the variables, which the proc service has updated. */
static void fp_led_set_brightness_notify(struct stb_proc_entry *entry)
{
	pr_info("led_brightness 0x%x\n", READ_ONCE(fp_led_brightness));
	fp_led_send_color();
}

static void fp_led_set_color_notify(struct stb_proc_entry *entry)
{
	pr_info("led_color 0x%06x\n", READ_ONCE(fp_led_color));
	fp_led_send_color();
}

static void fp_led_set_blink_notify(struct stb_proc_entry *entry)
{
	pr_info("led_blink 0x%06x\n", READ_ONCE(fp_led_blink));
	fp_led_send_blink();
}

static void fp_led_set_fade_notify(struct stb_proc_entry *entry)
{
	pr_info("led_fade 0x%x\n", READ_ONCE(fp_led_fade));
	fp_led_send_fade();
}

static const struct {
	const char *name;
	u32 *var;
	void (*notify)(struct stb_proc_entry *entry);
} fp_led_entries[] = {
	{ "led_brightness", &fp_led_brightness, fp_led_set_brightness_notify },
	{ "led_color", &fp_led_color, fp_led_set_color_notify },
	{ "led_blink", &fp_led_blink, fp_led_set_blink_notify },
	{ "led_fade", &fp_led_fade, fp_led_set_fade_notify },
};

/*
 * Creates the four entries and sends each setting once, so that the LED
 * shows the driver's values from probe on.
 */
int fp_leds_init(struct proc_dir_entry *proc_fp)
{
	struct stb_proc_entry *e;
	unsigned int i;

	for (i = 0; i < ARRAY_SIZE(fp_led_entries); i++) {
		e = stb_proc_simple_add(proc_fp, fp_led_entries[i].name,
					fp_led_entries[i].var);
		if (e)
			e->notify = fp_led_entries[i].notify;
		fp_led_entries[i].notify(e);
	}
	return 0;
}

void fp_leds_exit(struct proc_dir_entry *proc_fp)
{
	unsigned int i;

	for (i = 0; i < ARRAY_SIZE(fp_led_entries); i++)
		stb_proc_simple_remove(proc_fp, fp_led_entries[i].name);
}
