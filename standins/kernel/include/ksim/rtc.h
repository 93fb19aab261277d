/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ksim: what user space does with a registered RTC class device.
 *
 * Clocks are named "rtc0", "rtc1", ... in registration order, the lowest
 * free number first. The calls behave like the kernel's RTC core under the
 * /dev/rtcN ioctls: RTC_RD_TIME, RTC_SET_TIME, RTC_WKALM_RD, RTC_WKALM_SET.
 * Each returns 0 or -errno (-ENODEV when no such clock is registered).
 *
 *   read_time    the driver's read_time, then the result checked as a
 *                calendar time (-EINVAL when it is none)
 *   set_time     the time checked first (-EINVAL), then the driver's
 *                set_time
 *   read_alarm   the driver's read_alarm (the kernel asks the driver once,
 *                at registration, and then answers from its own copy of
 *                the alarm; tests should not rely on the difference)
 *   set_alarm    the time checked (-EINVAL); an enabled alarm must lie in
 *                the future (-ETIME) and goes to the driver's set_alarm; a
 *                disabled one turns the driver's alarm interrupt off
 *                (alarm_irq_enable(0)) when it has one, else goes to
 *                set_alarm with enabled 0
 *   alarm_irq_enable  RTC_AIE_ON/OFF: the driver's alarm_irq_enable, as the
 *                core also calls it when its alarm timer expires or is
 *                removed
 *   update_irq_enable  RTC_UIE_ON/OFF (hwclock waits for the next second
 *                with it): -EINVAL when the driver cleared
 *                RTC_FEATURE_UPDATE_INTERRUPT; otherwise emulated like the
 *                kernel does, with an alarm one second ahead (set_alarm)
 *
 * device_init_wakeup() is recorded; ksim_device_may_wakeup() tells it, as
 * /sys/.../power/wakeup does, which rtcwake checks before it sets an alarm.
 */
#ifndef KSIM_RTC_H
#define KSIM_RTC_H

#include <linux/rtc.h>
#include <linux/pm_wakeup.h>

#ifdef __cplusplus
extern "C" {
#endif

int ksim_rtc_count(void);
bool ksim_rtc_exists(const char *name);
/* the name the driver registered the clock under ("" when none) */
int ksim_rtc_driver_name(const char *name, char *out, size_t size);
int ksim_rtc_read_time(const char *name, struct rtc_time *tm);
int ksim_rtc_set_time(const char *name, struct rtc_time *tm);
int ksim_rtc_read_alarm(const char *name, struct rtc_wkalrm *alrm);
int ksim_rtc_set_alarm(const char *name, struct rtc_wkalrm *alrm);
int ksim_rtc_update_irq_enable(const char *name, bool on);
int ksim_rtc_alarm_irq_enable(const char *name, bool on);
/* feature bits when the clock became visible; -ENODEV when none */
long ksim_rtc_features_at_register(const char *name);
/* the range of seconds the driver declared (max 0: none declared) */
int ksim_rtc_range(const char *name, time64_t *min, u64 *max);
/* the clock's parent device may wake the system */
bool ksim_rtc_may_wakeup(const char *name);
bool ksim_device_may_wakeup(struct device *dev);

#ifdef __cplusplus
}
#endif

#endif /* KSIM_RTC_H */
