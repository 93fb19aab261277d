/* SPDX-License-Identifier: GPL-2.0 */
/* ksim: RTC class devices. */
#ifndef KSIM_LINUX_RTC_H
#define KSIM_LINUX_RTC_H

#include <ksim/dev.h>
#include <ksim/sync.h>
#include <ksim/devres.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Broken-down calendar time in the kernel's layout: tm_mon counts from 0 and tm_year from 1900. */
struct rtc_time {
	int tm_sec;
	int tm_min;
	int tm_hour;
	int tm_mday;
	int tm_mon;
	int tm_year;
	int tm_wday;
	int tm_yday;
	int tm_isdst;
};

/* An alarm time together with its enabled and pending flags. */
struct rtc_wkalrm {
	unsigned char enabled;
	unsigned char pending;
	struct rtc_time time;
};

/* Driver callbacks behind the ksim_rtc_* calls, each returning 0 or -errno. */
struct rtc_class_ops {
	int (*read_time)(struct device *dev, struct rtc_time *tm);
	int (*set_time)(struct device *dev, struct rtc_time *tm);
	int (*read_alarm)(struct device *dev, struct rtc_wkalrm *alrm);
	int (*set_alarm)(struct device *dev, struct rtc_wkalrm *alrm);
	int (*alarm_irq_enable)(struct device *dev, unsigned int enabled);
};

/* Bit numbers into rtc_device.features, not masks; RTC_FEATURE_CNT (7) bits fit in one unsigned
   long. */
#define RTC_FEATURE_ALARM 0
#define RTC_FEATURE_ALARM_RES_MINUTE 1
#define RTC_FEATURE_NEED_WEEK_DAY 2
#define RTC_FEATURE_ALARM_RES_2S 3
#define RTC_FEATURE_UPDATE_INTERRUPT 4
#define RTC_FEATURE_CORRECTION 5
#define RTC_FEATURE_BACKUP_SWITCH_MODE 6
#define RTC_FEATURE_CNT 7

/* One RTC class device, filled in between allocation and registration. */
struct rtc_device {
	int id;
	struct device *parent;
	struct module *owner;
	const struct rtc_class_ops *ops;
	struct mutex ops_lock;
	/* A single word holds every RTC_FEATURE_* bit. */
	unsigned long features[1];
	time64_t range_min;
	/* A range_max of 0 means the driver declared no range. */
	u64 range_max;
	char name[32];
	/* what user space could first see: features at registration */
	unsigned long features_registered[1];
	/* Tells an allocated clock apart from one that registration has made visible. */
	bool registered;
};

#define U32_MAX ((u32)~0U)

/* allocated, not yet visible; freed when the device's driver is unbound */
struct rtc_device *devm_rtc_allocate_device(struct device *dev);
/* Takes a device from devm_rtc_allocate_device; its ops, range and features should be set before
   this call, because features are captured at registration. */
int __devm_rtc_register_device(struct module *owner, struct rtc_device *rtc);
#define devm_rtc_register_device(rtc) \
	__devm_rtc_register_device(THIS_MODULE, rtc)

/* freed when the device's driver is unbound */
struct rtc_device *devm_rtc_device_register(struct device *dev,
					    const char *name,
					    const struct rtc_class_ops *ops,
					    struct module *owner);
/* Convert between seconds since the epoch and calendar time; rtc_valid_tm returns 0 or -EINVAL. */
void rtc_time64_to_tm(time64_t time, struct rtc_time *tm);
time64_t rtc_tm_to_time64(struct rtc_time *tm);
int rtc_valid_tm(struct rtc_time *tm);

#ifdef __cplusplus
}
#endif

#endif /* KSIM_LINUX_RTC_H */
