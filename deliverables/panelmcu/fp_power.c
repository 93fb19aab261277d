// SPDX-License-Identifier: GPL-2.0
/*
 * panelmcu: power-off through the microcontroller, the LCD backlight and
 * the PHY-powered setting.
 *
 * What exists depends on the box's model number from basemod's identity
 * store, read afresh on every use: above 24 the box has the "phy_powered"
 * entry and its power-off sequence turns the backlight off and sends the
 * PHY setting; only model 25 has a backlight that other modules may set.
 */
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/printk.h>
#include <linux/delay.h>
#include <linux/seq_file.h>
#include <linux/compiler.h>
#include <linux/err.h>
#include <linux/reboot.h>

#include "fp.h"
#include "fp_compat.h"

#define FP_CMD_CLEAR_POWERON	0x51
#define FP_CMD_POWER_OFF	0x52
#define FP_CMD_PHY_POWERED	0x8e
#define FP_CMD_LCD_BACKLIGHT	0x8f

#define FP_MODEL_TAG		1
#define FP_MODEL_PHY		24	/* models above have PHY and backlight */
#define FP_MODEL_BACKLIGHT	25	/* the one model with a settable level */

#define FP_POWER_OFF_MSG	"fp_power_off\n"
/* the power stays on this long after 0x52 before the next handler runs */
#define FP_POWER_OFF_GRACE_MS	100
/*
 * Ahead of the firmware's own handlers (ACPI, PSCI), which would cut the
 * power before the microcontroller has heard anything.
 */
#define FP_POWER_OFF_PRIO	(SYS_OFF_PRIO_FIRMWARE + 1)

static int fp_phy_powered;
static struct fp_link *s_fp;

u8 getMID(void)
{
	void *store = tpm_get(0);
	u8 *tag;

	if (!store)
		return 0;
	tag = tpm_ca_find_tag(store, FP_MODEL_TAG);
	if (!tag)
		return 0;
	return tag[2];
}

void fp_clear_poweron_flags(struct fp_link *fp)
{
	fp_transfer_cmd(fp, FP_CMD_CLEAR_POWERON, NULL, 0, NULL, 0);
}

/*
 * Power-off runs in two stages. The prepare stage runs in process context
 * with every CPU up: the clock is saved and the flags, backlight and PHY
 * frames are sent as ordinary transfers; then every further frame is
 * refused, so none is half sent when the final stage comes. It holds the
 * bound device throughout, as nothing else keeps an unbind from freeing
 * the record under it on kernels with the plain hooks. The final stage
 * runs with interrupts off and the other CPUs stopped: no interrupt or
 * worker can take a reply and no lock may be waited for, so 0x52 goes out
 * with the link's attempts and its reply is polled for. None of the
 * results change the sequence, as there is nothing left to do but try the
 * next step.
 */
static void fp_power_off_prepare(void)
{
	struct fp_link *fp;
	u8 off = 0;
	u8 phy;

	fp_log(FP_POWER_OFF_MSG);
	fp = fp_hold_bound();
	if (fp) {
		fp_set_rtc_to_linux_time(fp);
		fp_clear_poweron_flags(fp);
		if (getMID() > FP_MODEL_PHY) {
			phy = fp_phy_powered & 0xff;
			fp_transfer_cmd(fp, FP_CMD_LCD_BACKLIGHT, &off, 1,
					NULL, 0);
			fp_transfer_cmd(fp, FP_CMD_PHY_POWERED, &phy, 1,
					NULL, 0);
		}
		fp_transmit_shutdown();
	}
	fp_release_bound();
}

/* Tells the microcontroller to cut the power; gives it the grace time. */
static void fp_power_off_final(void)
{
	int i;

	/* a flag only: this stage uses the registers, not the record */
	if (!READ_ONCE(s_fp))
		return;
	if (fp_transfer_atomic(FP_CMD_POWER_OFF, NULL, 0))
		pr_err("fp: power-off command not acknowledged\n");
	for (i = 0; i < FP_POWER_OFF_GRACE_MS; i++)
		mdelay(1);
}

#ifdef FP_HAVE_SYS_OFF_HANDLER
static struct sys_off_handler *fp_off_prepare;
static struct sys_off_handler *fp_off_final;

static int fp_sys_off_prepare(struct sys_off_data *data)
{
	fp_power_off_prepare();
	return NOTIFY_DONE;
}

/* returns, so that the next handler gets its turn */
static int fp_sys_off_final(struct sys_off_data *data)
{
	fp_power_off_final();
	return NOTIFY_DONE;
}

static struct sys_off_handler *fp_sys_off_add(enum sys_off_mode mode,
					      int (*cb)(struct sys_off_data *))
{
	struct sys_off_handler *h;

	h = register_sys_off_handler(mode, FP_POWER_OFF_PRIO, cb, NULL);
	if (IS_ERR(h)) {
		pr_err("fp: power-off handler not registered: %ld\n",
		       PTR_ERR(h));
		return NULL;
	}
	return h;
}

static void fp_power_off_install(void)
{
	fp_off_prepare = fp_sys_off_add(SYS_OFF_MODE_POWER_OFF_PREPARE,
					fp_sys_off_prepare);
	fp_off_final = fp_sys_off_add(SYS_OFF_MODE_POWER_OFF,
				      fp_sys_off_final);
}

static void fp_power_off_uninstall(void)
{
	if (fp_off_prepare)
		unregister_sys_off_handler(fp_off_prepare);
	if (fp_off_final)
		unregister_sys_off_handler(fp_off_final);
	fp_off_prepare = NULL;
	fp_off_final = NULL;
}
#else
/* Older kernels: the two hook variables, chained to the hooks found. */
static void (*old_power_off_prepare)(void);
static void (*old_machine_power_off)(void);

static void fp_legacy_prepare(void)
{
	fp_power_off_prepare();
	if (old_power_off_prepare)
		old_power_off_prepare();
}

static void fp_legacy_power_off(void)
{
	fp_power_off_final();
	if (old_machine_power_off)
		old_machine_power_off();
	fp_halt();
}

static void fp_power_off_install(void)
{
	old_power_off_prepare = pm_power_off_prepare;
	pm_power_off_prepare = fp_legacy_prepare;
	old_machine_power_off = pm_power_off;
	pm_power_off = fp_legacy_power_off;
}

/* each hook goes back only if nobody replaced ours since */
static void fp_power_off_uninstall(void)
{
	if (pm_power_off_prepare == fp_legacy_prepare)
		pm_power_off_prepare = old_power_off_prepare;
	if (pm_power_off == fp_legacy_power_off)
		pm_power_off = old_machine_power_off;
}
#endif

/**
 * fp_set_lcd_backlight() - set the level of the front LCD's backlight
 * @level: backlight level, passed to the microcontroller as it is
 *
 * Only model 25 has a backlight the driver controls; on every other model,
 * and before the driver has bound to its device, the call does nothing.
 * May sleep: the level is sent as one command transfer.
 */
void fp_set_lcd_backlight(u8 level)
{
	if (getMID() != FP_MODEL_BACKLIGHT)
		return;
	fp_transfer_main(FP_CMD_LCD_BACKLIGHT, &level, 1, NULL, 0);
}
EXPORT_SYMBOL(fp_set_lcd_backlight);

/* Only 0 and 1 are taken; the microcontroller learns it at power-off. */
static void fp_phy_powered_notify(struct stb_proc_entry *entry)
{
	u32 v = entry->value;

	if (v > 1) {
		fp_log("fp_power: phy_powered - INVALID VALUE: %i", (int)v);
		return;
	}
	WRITE_ONCE(fp_phy_powered, v);
	fp_log("fp_power: phy_powered: %i", (int)v);
}

static void fp_phy_powered_encode(struct stb_proc_entry *entry,
				  struct seq_file *m)
{
	seq_printf(m, "%i", READ_ONCE(fp_phy_powered));
}

int fp_power_init(struct proc_dir_entry *proc_fp, struct fp_link *fp)
{
	struct stb_proc_entry *e;

	WRITE_ONCE(s_fp, fp);
	fp_power_off_install();
	if (getMID() > FP_MODEL_PHY) {
		e = stb_proc_simple_add_dec(proc_fp, "phy_powered", NULL);
		if (e) {
			e->priv = fp;
			e->encode = fp_phy_powered_encode;
			e->notify = fp_phy_powered_notify;
		}
	}
	return 0;
}

void fp_power_exit(struct proc_dir_entry *proc_fp)
{
	/*
	 * Removed whatever the model number says now: it may have changed
	 * since set-up, and a name that does not exist is ignored.
	 */
	stb_proc_simple_remove(proc_fp, "phy_powered");
	fp_power_off_uninstall();
	/* the device record goes away with the device */
	WRITE_ONCE(s_fp, NULL);
}
