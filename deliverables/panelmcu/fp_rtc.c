// SPDX-License-Identifier: GPL-2.0
/*
 * panelmcu: the microcontroller's real-time clock and wake-up time.
 *
 * Both are unsigned 32-bit seconds with a validity flag each, kept by the
 * microcontroller; the driver holds no time state of its own, every read
 * asks the microcontroller. "rtc" and "wakeup_time" share their callbacks
 * and tell the two apart by the entry's selector (0 clock, 1 wake-up).
 * "was_timer_wakeup" shows whether the timer powered the box on; writing 0
 * to it clears the power-on flags.
 *
 * The same clock is also an RTC class device with the wake-up time as its
 * alarm, so that hwclock and rtcwake work on the box.
 */
#include <linux/kernel.h>
#include <linux/printk.h>
#include <linux/seq_file.h>
#include <linux/errno.h>
#include <linux/mutex.h>
#include <linux/err.h>
#include <linux/module.h>
#include <linux/rtc.h>
#include <linux/pm_wakeup.h>

#include "fp.h"
#include "fp_compat.h"

#define FP_CMD_RTC_GET		0x30
#define FP_CMD_RTC_VALID	0x31
#define FP_CMD_RTC_SET		0x32
#define FP_CMD_RTC_SET_VALID	0x33
#define FP_CMD_WAKE_GET		0x38
#define FP_CMD_WAKE_VALID	0x39
#define FP_CMD_WAKE_SET		0x3a
#define FP_CMD_WAKE_SET_VALID	0x3b
#define FP_CMD_POWERON_REASON	0x50

#define FP_SEL_RTC		0
#define FP_SEL_WAKEUP		1

#define FP_REASON_TIMER		8

/* the RTC class device, see below */
static DEFINE_MUTEX(fp_rtc_class_lock);
static struct fp_link *fp_rtc_class_fp;
static struct device *fp_rtc_class_dev;
/*
 * Whether the wake-up time was last set through "wakeup_time". The RTC
 * core turns its alarm off through alarm_irq_enable(0) on its own, when
 * its alarm timer expires or is removed, and it knows nothing of a time
 * written to "wakeup_time": that time stays until "wakeup_time" is
 * written again, or an alarm is set through the RTC device. A time found
 * at load, or armed through the RTC device, is the RTC device's alarm.
 * Guarded by fp_rtc_class_lock.
 */
static bool fp_rtc_wakeup_is_users;

static u8 fp_time_cmd(int selector, u8 rtc_cmd, u8 wake_cmd)
{
	return selector == FP_SEL_RTC ? rtc_cmd : wake_cmd;
}

/* Reads the validity flag; returns the transfer result. */
static int fp_time_valid(struct fp_link *fp, int selector, u8 *valid)
{
	*valid = 0;
	return fp_transfer_cmd(fp, fp_time_cmd(selector, FP_CMD_RTC_VALID,
					       FP_CMD_WAKE_VALID),
			       NULL, 0, valid, 1);
}

int fp_time_read(struct fp_link *fp, u32 *t, int selector)
{
	u8 buf[4];
	int ret;

	ret = fp_transfer_cmd(fp, fp_time_cmd(selector, FP_CMD_RTC_GET,
					      FP_CMD_WAKE_GET),
			      NULL, 0, buf, sizeof(buf));
	if (ret == 0)
		*t = buf[0] | buf[1] << 8 | buf[2] << 16 | (u32)buf[3] << 24;
	return ret;
}

/*
 * Sends the time, then marks it valid. The two are separate transfers, so
 * the flag is only set once the time itself has arrived.
 */
static int fp_time_write(struct fp_link *fp, int selector, u32 v)
{
	u8 buf[4] = { v & 0xff, (v >> 8) & 0xff, (v >> 16) & 0xff, v >> 24 };
	u8 valid = 1;

	if (fp_transfer_cmd(fp, fp_time_cmd(selector, FP_CMD_RTC_SET,
					    FP_CMD_WAKE_SET),
			    buf, sizeof(buf), NULL, 0)) {
		fp_log("time xfer failed\n");
		fp_log("set time failed\n");
		return -1;
	}
	if (fp_transfer_cmd(fp, fp_time_cmd(selector, FP_CMD_RTC_SET_VALID,
					    FP_CMD_WAKE_SET_VALID),
			    &valid, 1, NULL, 0)) {
		fp_log("set valid failed\n");
		fp_log("set time failed\n");
		return -1;
	}
	return 0;
}

/* A time that is not flagged valid, or cannot be read, shows as 0. */
static void fp_time_encode(struct stb_proc_entry *entry, struct seq_file *m)
{
	struct fp_link *fp = entry->priv;
	u32 t = 0;
	u8 valid;

	if (fp_time_valid(fp, entry->selector, &valid) == 0 && valid)
		fp_time_read(fp, &t, entry->selector);
	seq_printf(m, "%u\n", t);
}

static void fp_time_notify(struct stb_proc_entry *entry)
{
	if (entry->selector == FP_SEL_WAKEUP) {
		mutex_lock(&fp_rtc_class_lock);
		fp_rtc_wakeup_is_users = true;
		mutex_unlock(&fp_rtc_class_lock);
	}
	fp_time_write(entry->priv, entry->selector, entry->value);
}

static void fp_was_timer_wakeup_encode(struct stb_proc_entry *entry,
				       struct seq_file *m)
{
	u8 reason = 0;
	int ret;

	ret = fp_transfer_cmd(entry->priv, FP_CMD_POWERON_REASON, NULL, 0,
			      &reason, 1);
	seq_printf(m, "%d\n", ret == 0 && reason == FP_REASON_TIMER);
}

static void fp_was_timer_wakeup_notify(struct stb_proc_entry *entry)
{
	if (entry->value == 0)
		fp_clear_poweron_flags(entry->priv);
}

static void fp_rtc_add(struct proc_dir_entry *proc_fp, struct fp_link *fp,
		       const char *name, u32 selector,
		       void (*notify)(struct stb_proc_entry *entry),
		       void (*encode)(struct stb_proc_entry *entry,
				      struct seq_file *m))
{
	struct stb_proc_entry *e = stb_proc_simple_add_dec(proc_fp, name, NULL);

	if (!e)
		return;
	e->priv = fp;
	e->selector = selector;
	e->encode = encode;
	e->notify = notify;
}

/*
 * Sets the Linux wall clock from the microcontroller's clock. Only a clock
 * reported invalid is left alone; when the flag cannot be read the clock is
 * read all the same.
 */
static void fp_rtc_to_linux(struct fp_link *fp)
{
	u8 valid;
	u32 t;

	if (fp_time_valid(fp, FP_SEL_RTC, &valid) == 0 && !valid)
		return;
	if (fp_time_read(fp, &t, FP_SEL_RTC)) {
		fp_log("error in get rtc time\n");
		return;
	}
	fp_set_real_seconds(t);
}

void fp_set_rtc_to_linux_time(struct fp_link *fp)
{
	u8 valid;

	if (fp_time_valid(fp, FP_SEL_RTC, &valid) == 0 && !valid)
		return;
	fp_time_write(fp, FP_SEL_RTC, fp_get_real_seconds());
}

/*
 * RTC class device. The operations reach the microcontroller through the
 * same transfers as the proc entries. fp_rtc_class_fp is cleared at
 * tear-down, before the device record goes away, while the class device
 * itself is released with the platform device afterwards; until then its
 * operations fail with -ENODEV.
 */

static int fp_rtc_class_read(struct fp_link *fp, int selector, u32 *t,
			     u8 *valid)
{
	if (fp_time_valid(fp, selector, valid) || fp_time_read(fp, t, selector))
		return -EIO;
	return 0;
}

/* times beyond the microcontroller's 32-bit seconds cannot be kept */
static int fp_rtc_class_seconds(struct rtc_time *tm, u32 *t)
{
	time64_t s = rtc_tm_to_time64(tm);

	if (s < 0 || s > 0xffffffffLL)
		return -ERANGE;
	*t = (u32)s;
	return 0;
}

static int fp_rtc_class_read_time(struct device *dev, struct rtc_time *tm)
{
	struct fp_link *fp;
	u8 valid;
	u32 t = 0;
	int ret = -ENODEV;

	mutex_lock(&fp_rtc_class_lock);
	fp = fp_rtc_class_fp;
	if (fp) {
		ret = -EIO;
		if (fp_time_valid(fp, FP_SEL_RTC, &valid) == 0) {
			/* a clock never set has no time to give */
			ret = -EINVAL;
			if (valid)
				ret = fp_time_read(fp, &t, FP_SEL_RTC) ? -EIO : 0;
		}
	}
	mutex_unlock(&fp_rtc_class_lock);
	if (!ret)
		rtc_time64_to_tm(t, tm);
	return ret;
}

static int fp_rtc_class_set_time(struct device *dev, struct rtc_time *tm)
{
	u32 t;
	int ret = fp_rtc_class_seconds(tm, &t);

	if (ret)
		return ret;
	mutex_lock(&fp_rtc_class_lock);
	ret = -ENODEV;
	if (fp_rtc_class_fp)
		ret = fp_time_write(fp_rtc_class_fp, FP_SEL_RTC, t) ? -EIO : 0;
	mutex_unlock(&fp_rtc_class_lock);
	return ret;
}

static int fp_rtc_class_read_alarm(struct device *dev,
				   struct rtc_wkalrm *alrm)
{
	u8 valid = 0;
	u32 t = 0;
	int ret = -ENODEV;

	mutex_lock(&fp_rtc_class_lock);
	if (fp_rtc_class_fp)
		ret = fp_rtc_class_read(fp_rtc_class_fp, FP_SEL_WAKEUP, &t,
					&valid);
	mutex_unlock(&fp_rtc_class_lock);
	if (ret)
		return ret;
	alrm->enabled = !!valid;
	alrm->pending = 0;
	rtc_time64_to_tm(t, &alrm->time);
	return 0;
}

/* Turns the stored wake-up time on or off through its validity flag. */
static int fp_rtc_class_wakeup_valid(struct fp_link *fp, u8 valid)
{
	return fp_transfer_cmd(fp, FP_CMD_WAKE_SET_VALID, &valid, 1, NULL, 0) ?
	       -EIO : 0;
}

static int fp_rtc_class_set_alarm(struct device *dev,
				  struct rtc_wkalrm *alrm)
{
	struct fp_link *fp;
	u8 buf[4];
	u32 t;
	int ret = fp_rtc_class_seconds(&alrm->time, &t);

	if (ret)
		return ret;
	mutex_lock(&fp_rtc_class_lock);
	fp = fp_rtc_class_fp;
	ret = -ENODEV;
	if (fp && alrm->enabled) {
		/* time, then the flag, as a write of "wakeup_time" does */
		ret = fp_time_write(fp, FP_SEL_WAKEUP, t) ? -EIO : 0;
		fp_rtc_wakeup_is_users = false;
	} else if (fp && fp_rtc_wakeup_is_users) {
		/* the user's wake-up time stays */
		ret = 0;
	} else if (fp) {
		buf[0] = t & 0xff;
		buf[1] = (t >> 8) & 0xff;
		buf[2] = (t >> 16) & 0xff;
		buf[3] = t >> 24;
		ret = -EIO;
		if (!fp_transfer_cmd(fp, FP_CMD_WAKE_SET, buf, sizeof(buf),
				     NULL, 0))
			ret = fp_rtc_class_wakeup_valid(fp, 0);
	}
	mutex_unlock(&fp_rtc_class_lock);
	return ret;
}

static int fp_rtc_class_alarm_irq_enable(struct device *dev,
					 unsigned int enabled)
{
	int ret = -ENODEV;

	mutex_lock(&fp_rtc_class_lock);
	if (fp_rtc_class_fp && !enabled && fp_rtc_wakeup_is_users)
		ret = 0; /* the user's wake-up time stays */
	else if (fp_rtc_class_fp)
		ret = fp_rtc_class_wakeup_valid(fp_rtc_class_fp, !!enabled);
	if (!ret && enabled)
		fp_rtc_wakeup_is_users = false;
	mutex_unlock(&fp_rtc_class_lock);
	return ret;
}

static const struct rtc_class_ops fp_rtc_class_ops = {
	.read_time = fp_rtc_class_read_time,
	.set_time = fp_rtc_class_set_time,
	.read_alarm = fp_rtc_class_read_alarm,
	.set_alarm = fp_rtc_class_set_alarm,
	.alarm_irq_enable = fp_rtc_class_alarm_irq_enable,
};

static void fp_rtc_class_init(struct fp_link *fp)
{
	struct rtc_device *rtc;
	int ret;

	if (!fp->dev)
		return;
	mutex_lock(&fp_rtc_class_lock);
	fp_rtc_class_fp = fp;
	fp_rtc_wakeup_is_users = false;
	mutex_unlock(&fp_rtc_class_lock);
	/* the alarm powers the box on, so rtcwake may use it */
	device_init_wakeup(fp->dev, true);
	rtc = devm_rtc_allocate_device(fp->dev);
	if (IS_ERR(rtc)) {
		ret = PTR_ERR(rtc);
		goto fail;
	}
	/* all set before the device becomes visible to user space */
	rtc->ops = &fp_rtc_class_ops;
	rtc->range_min = 0;
	rtc->range_max = U32_MAX;
	fp_rtc_no_update_irq(rtc);
	ret = fp_rtc_register(rtc);
	if (ret)
		goto fail;
	fp_rtc_class_dev = fp->dev;
	return;

fail:
	pr_err("fp: rtc class device failed: %d\n", ret);
	device_init_wakeup(fp->dev, false);
}

static void fp_rtc_class_exit(void)
{
	mutex_lock(&fp_rtc_class_lock);
	fp_rtc_class_fp = NULL;
	mutex_unlock(&fp_rtc_class_lock);
	if (fp_rtc_class_dev)
		device_init_wakeup(fp_rtc_class_dev, false);
	fp_rtc_class_dev = NULL;
}

int fp_rtc_init(struct proc_dir_entry *proc_fp, struct fp_link *fp)
{
	fp_rtc_add(proc_fp, fp, "rtc", FP_SEL_RTC, fp_time_notify,
		   fp_time_encode);
	fp_rtc_add(proc_fp, fp, "was_timer_wakeup", FP_SEL_RTC,
		   fp_was_timer_wakeup_notify, fp_was_timer_wakeup_encode);
	fp_rtc_add(proc_fp, fp, "wakeup_time", FP_SEL_WAKEUP, fp_time_notify,
		   fp_time_encode);
	fp_rtc_to_linux(fp);
	fp_rtc_class_init(fp);
	return 0;
}

void fp_rtc_exit(struct proc_dir_entry *proc_fp)
{
	fp_rtc_class_exit();
	stb_proc_simple_remove(proc_fp, "rtc");
	stb_proc_simple_remove(proc_fp, "was_timer_wakeup");
	stb_proc_simple_remove(proc_fp, "wakeup_time");
}
