// SPDX-License-Identifier: GPL-2.0
/*
 * panelmcu: front-panel key and infrared input.
 *
 * Key messages (0x26) become events of the input device "quorvane front
 * panel"; infrared codes (0x13) go to basemod's infrared decoder. The
 * "nec_ir" entry switches the microcontroller's NEC decoder.
 */
#include <linux/kernel.h>
#include <linux/input.h>
#include <linux/spinlock.h>

#include "fp.h"

/*
 * Infrared payload byte 0 is the kind of code. Codes of kind 0x83 reach
 * the decoder with bit 14 set and bit 6 inverted.
 */
#define FP_IR_KIND_83		0x83
#define FP_IR_83_SET		0x4000
#define FP_IR_83_FLIP		0x40
#define FP_IR_CODE_BYTES	4
/* the decoder's source number of the front panel's receiver */
#define FP_IR_SOURCE		3

/* Linux key code by the driver's key code; doubles as the keycode table */
static u16 key_table[FP_KEY_PRESS + 1] = { [FP_KEY_PRESS] = KEY_POWER };
/*
 * fpk_lock guards fpk_input_dev and oldcode (the key held down, 0 when
 * none). The worker reports under it; set-up publishes the device under it
 * once registered, and tear-down takes it away under it before
 * unregistering, so no event can reach a device that is going away.
 */
static DEFINE_SPINLOCK(fpk_lock);
static u16 oldcode;
static struct input_dev *fpk_input_dev;

static void fp_keys_report(struct input_dev *dev, u16 key, int value)
{
	input_event(dev, EV_KEY, key, value);
	input_event(dev, EV_SYN, SYN_REPORT, 0);
}

/**
 * fp_keys_init() - create the front panel's input device
 *
 * Return: 0, or -1 when the device cannot be created or registered.
 */
int fp_keys_init(void)
{
	struct input_dev *dev;
	unsigned int i;

	dev = input_allocate_device();
	if (!dev) {
		fp_log("register frontpanel input device failed!\n");
		return -1;
	}
	dev->name = "quorvane front panel";
	set_bit(EV_KEY, dev->evbit);
	set_bit(EV_REP, dev->evbit);
	for (i = 0; i < ARRAY_SIZE(key_table); i++)
		if (key_table[i])
			set_bit(key_table[i], dev->keybit);
	dev->keycode = key_table;
	dev->keycodemax = ARRAY_SIZE(key_table);
	dev->keycodesize = sizeof(key_table[0]);

	if (input_register_device(dev)) {
		fp_log("register frontpanel input device failed!\n");
		input_free_device(dev);
		return -1;
	}
	spin_lock(&fpk_lock);
	oldcode = 0;
	fpk_input_dev = dev;
	spin_unlock(&fpk_lock);
	return 0;
}

/**
 * fp_keys_exit() - remove the front panel's input device
 *
 * Keys that the worker dispatches from now on are dropped; one it is
 * reporting right now is finished before the device is unregistered.
 */
void fp_keys_exit(void)
{
	struct input_dev *dev;

	spin_lock(&fpk_lock);
	dev = fpk_input_dev;
	fpk_input_dev = NULL;
	spin_unlock(&fpk_lock);
	/* unregistering releases a registered device */
	if (dev)
		input_unregister_device(dev);
}

/**
 * fp_keys_handle_code() - report a front-panel key
 * @code: driver key code: 3 power key pressed, 7 released
 *
 * Called by the link's worker thread only. Does nothing while there is no
 * input device (failed set-up, or tear-down begun).
 */
void fp_keys_handle_code(int code)
{
	struct input_dev *dev;
	unsigned int idx;
	u16 key;

	idx = code & 0xff;
	if (code != FP_KEY_RELEASE &&
	    (idx >= ARRAY_SIZE(key_table) || !key_table[idx])) {
		pr_err("rc: unknown key code %d\n", code);
		return;
	}

	spin_lock(&fpk_lock);
	dev = fpk_input_dev;
	if (!dev)
		goto out;
	if (code == FP_KEY_RELEASE) {
		if (oldcode) {
			fp_keys_report(dev, oldcode, 0);
			oldcode = 0;
		}
		goto out;
	}
	key = key_table[idx];
	if (key != oldcode) {
		if (oldcode)
			fp_keys_report(dev, oldcode, 0);
		oldcode = key;
	}
	fp_keys_report(dev, key, 1);
out:
	spin_unlock(&fpk_lock);
}

/**
 * fp_keys_handle_ir() - pass an infrared code to the decoder
 * @data: payload: kind byte, then the code most significant byte first
 * @len: payload length, at least 2
 *
 * Bytes missing from a short payload count as 0.
 */
void fp_keys_handle_ir(const u8 *data, int len)
{
	u32 code = 0;
	int i;

	for (i = 1; i <= FP_IR_CODE_BYTES; i++)
		code = (code << 8) | (i < len ? data[i] : 0);
	if (data[0] == FP_IR_KIND_83)
		code = (code | FP_IR_83_SET) ^ FP_IR_83_FLIP;
	ir_decoder_code(code, FP_IR_SOURCE);
}

/**
 * fp_nec_ir_notify() - write notification of "nec_ir"
 * @entry: the entry; its value is the new setting, priv the device record
 */
void fp_nec_ir_notify(struct stb_proc_entry *entry)
{
	struct fp_link *fp = entry->priv;
	u8 v = entry->value & 0xff;

	fp_log("fp: %s NEC ir decoder\n", v ? "enabled" : "disabled");
	fp_transfer_cmd(fp, FP_CMD_NEC_IR, &v, 1, NULL, 0);
}
