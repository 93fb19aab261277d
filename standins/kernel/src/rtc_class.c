// SPDX-License-Identifier: GPL-2.0
/*
 * ksim: RTC class devices and the calendar helpers of the RTC core.
 */
#include <ksim/rtc.h>

#include <stdio.h>
#include <stdlib.h>

// Bounds both tables. A clock's id is its index in rtcs, so names run from rtc0 to rtc7.
#define MAX_RTC 8

/* held across every class operation, so unregistering waits for them */
static pthread_mutex_t rtc_lock = PTHREAD_MUTEX_INITIALIZER;
// The slot index is the clock's id, and a NULL slot is free.
static struct rtc_device *rtcs[MAX_RTC];
// Devices whose wakeup is enabled; a NULL entry is a free slot.
static struct device *wakeup_devs[MAX_RTC];

int device_init_wakeup(struct device *dev, bool enable)
{
	// First clears every slot holding dev, so repeated calls never store it twice. When enabling,
	// dev goes into the lowest free slot. If no slot is free, it is not recorded, and the return
	// is 0 either way.
	int i, free_slot = -1;

	pthread_mutex_lock(&rtc_lock);
	for (i = 0; i < MAX_RTC; i++) {
		if (wakeup_devs[i] == dev)
			wakeup_devs[i] = NULL;
		if (!wakeup_devs[i] && free_slot < 0)
			free_slot = i;
	}
	if (enable && free_slot >= 0)
		wakeup_devs[free_slot] = dev;
	pthread_mutex_unlock(&rtc_lock);
	return 0;
}

// The caller holds rtc_lock. A NULL dev never matches, not even the empty NULL slots.
static bool may_wakeup_locked(struct device *dev)
{
	int i;

	for (i = 0; i < MAX_RTC; i++)
		if (dev && wakeup_devs[i] == dev)
			return true;
	return false;
}

bool ksim_device_may_wakeup(struct device *dev)
{
	bool r;

	pthread_mutex_lock(&rtc_lock);
	r = may_wakeup_locked(dev);
	pthread_mutex_unlock(&rtc_lock);
	return r;
}

static bool is_leap(long long y)
{
	// Gregorian rule: 2024 and 2000 are leap years, 1900 is not.
	return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int rtc_month_days(unsigned int month, unsigned int year)
{
	static const int days[12] = { 31, 28, 31, 30, 31, 30,
				      31, 31, 30, 31, 30, 31 };

	// month is 0-based, so 1 is February: month 1 of 2024 gives 29. Months above 11 give 0.
	if (month > 11)
		return 0;
	return days[month] + (month == 1 && is_leap(year));
}

/* days since 1970-01-01 of a proleptic Gregorian date (month 1..12) */
static long long days_from_civil(long long y, unsigned int m, unsigned int d)
{
	long long era;
	unsigned int yoe, doy, doe;

	// Counts years from March, so the leap day falls at the end of a year. The era is a 400-year
	// block of 146097 days. Tracing 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306, doe
	// 135080, and 4*146097 + 135080 - 719468 = 0.
	y -= m <= 2;
	// Rounds negative years down, so y = -1 falls in era -1.
	era = (y >= 0 ? y : y - 399) / 400;
	yoe = (unsigned int)(y - era * 400);
	// Counts months from March (0) to February (11). The expression gives the days before that
	// month; m = 1 gives 306.
	doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
	doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
	return era * 146097 + (long long)doe - 719468;
}

time64_t rtc_tm_to_time64(struct rtc_time *tm)
{
	// tm_year counts from 1900 and tm_mon from 0, so both are converted. Nothing is validated
	// here. For 2000-03-01 00:00:00, days is 11017 and the result is 951868800.
	long long days = days_from_civil(tm->tm_year + 1900LL,
					 (unsigned int)tm->tm_mon + 1,
					 (unsigned int)tm->tm_mday);

	return days * 86400 + tm->tm_hour * 3600LL + tm->tm_min * 60LL +
	       tm->tm_sec;
}

void rtc_time64_to_tm(time64_t time, struct rtc_time *tm)
{
	long long days = time / 86400, secs = time % 86400;
	long long z, era, y;
	unsigned int doe, yoe, doy, mp, d, m;

	// The % operator truncates toward zero, so a negative time gets a negative remainder; this
	// shifts it back into the day. A time of -1 becomes day -1 at 86399 seconds, that is
	// 1969-12-31 23:59:59.
	if (secs < 0) {
		secs += 86400;
		days--;
	}
	memset(tm, 0, sizeof(*tm));
	// days % 7 can be negative, and adding 11 keeps the sum non-negative. Day 0 gives 4, Thursday
	// with Sunday as 0; day -1 gives 3.
	tm->tm_wday = (int)((days % 7 + 11) % 7); /* 1970-01-01 was Thursday */
	// Moves the epoch to a March 1 that lies 719468 days before 1970-01-01, matching
	// days_from_civil.
	z = days + 719468;
	era = (z >= 0 ? z : z - 146096) / 146097;
	doe = (unsigned int)(z - era * 146097);
	// Subtracts the leap days inside the era, giving a year of era from 0 to 399.
	yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
	y = (long long)yoe + era * 400;
	doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
	mp = (5 * doy + 2) / 153;
	d = doy - (153 * mp + 2) / 5 + 1;
	// Turns months counted from March back into 1..12. January and February belong to the next
	// civil year, which is the +1 that follows.
	m = mp < 10 ? mp + 3 : mp - 9;
	y += m <= 2;
	tm->tm_year = (int)(y - 1900);
	tm->tm_mon = (int)m - 1;
	tm->tm_mday = (int)d;
	// Day of the year counted from 0, found by subtracting January 1 of the same year.
	tm->tm_yday = (int)(days - days_from_civil(y, 1, 1));
	tm->tm_hour = (int)(secs / 3600);
	tm->tm_min = (int)(secs / 60 % 60);
	tm->tm_sec = (int)(secs % 60);
}

int rtc_valid_tm(struct rtc_time *tm)
{
	// Accepts years 1970 to 3000 and seconds up to 59. tm_mon is range-checked before it indexes
	// rtc_month_days, so 2023-02-29 is rejected while 2024-02-29 passes.
	if (tm->tm_year < 70 || tm->tm_year > 1100 || tm->tm_mon < 0 ||
	    tm->tm_mon > 11 || tm->tm_mday < 1 ||
	    tm->tm_mday > rtc_month_days((unsigned int)tm->tm_mon,
					 (unsigned int)tm->tm_year + 1900) ||
	    tm->tm_hour < 0 || tm->tm_hour > 23 || tm->tm_min < 0 ||
	    tm->tm_min > 59 || tm->tm_sec < 0 || tm->tm_sec > 59)
		return -EINVAL;
	return 0;
}

static void rtc_unregister(void *data)
{
	struct rtc_device *rtc = data;
	int i;

	// rtc_call holds rtc_lock for its whole call, so a call in progress finishes before the slot
	// and ops are cleared. After that, lookups find nothing.
	pthread_mutex_lock(&rtc_lock);
	for (i = 0; i < MAX_RTC; i++)
		if (rtcs[i] == rtc)
			rtcs[i] = NULL;
	rtc->ops = NULL;
	pthread_mutex_unlock(&rtc_lock);
	mutex_destroy(&rtc->ops_lock);
	free(rtc);
}

struct rtc_device *devm_rtc_allocate_device(struct device *dev)
{
	struct rtc_device *rtc;
	int ret;

	if (!dev)
		return ERR_PTR(-EINVAL);
	rtc = calloc(1, sizeof(*rtc));
	if (!rtc)
		return ERR_PTR(-ENOMEM);
	rtc->parent = dev;
	// The id stays -1 until registration takes a slot.
	rtc->id = -1;
	/* the core's defaults; the driver may clear them before registering */
	set_bit(RTC_FEATURE_UPDATE_INTERRUPT, rtc->features);
	set_bit(RTC_FEATURE_ALARM, rtc->features);
	mutex_init(&rtc->ops_lock);
	// Under devm_add_action_or_reset's contract, rtc_unregister runs when dev's managed resources
	// are released.
	ret = devm_add_action_or_reset(dev, rtc_unregister, rtc);
	if (ret)
		return ERR_PTR(ret);
	return rtc;
}

int __devm_rtc_register_device(struct module *owner, struct rtc_device *rtc)
{
	int i;

	if (!rtc || !rtc->ops)
		return -EINVAL;
	// A clock that cannot set alarms drops the alarm feature before it is recorded.
	if (!rtc->ops->set_alarm)
		clear_bit(RTC_FEATURE_ALARM, rtc->features);
	rtc->owner = owner;
	/* the kernel names the clock after the parent's driver */
	if (!rtc->name[0] && rtc->parent->driver && rtc->parent->driver->name)
		snprintf(rtc->name, sizeof(rtc->name), "%s",
			 rtc->parent->driver->name);
	pthread_mutex_lock(&rtc_lock);
	// Takes the lowest free slot. If i reaches MAX_RTC, the table is full and the result is
	// -ENOSPC.
	for (i = 0; i < MAX_RTC && rtcs[i]; i++)
		;
	if (i < MAX_RTC) {
		rtc->id = i;
		// Keeps the first feature word as it stands at registration, which is what
		// ksim_rtc_features_at_register reports.
		rtc->features_registered[0] = rtc->features[0];
		rtc->registered = true;
		rtcs[i] = rtc;
	}
	pthread_mutex_unlock(&rtc_lock);
	if (i == MAX_RTC)
		return -ENOSPC;
	printk(KERN_INFO "rtc rtc%d: registered as %s\n", rtc->id, rtc->name);
	return 0;
}

struct rtc_device *devm_rtc_device_register(struct device *dev,
					    const char *name,
					    const struct rtc_class_ops *ops,
					    struct module *owner)
{
	struct rtc_device *rtc;
	int ret;

	if (!ops)
		return ERR_PTR(-EINVAL);
	rtc = devm_rtc_allocate_device(dev);
	if (IS_ERR(rtc))
		return rtc;
	rtc->ops = ops;
	// A NULL or empty name leaves rtc->name empty, so registration falls back to the driver name.
	snprintf(rtc->name, sizeof(rtc->name), "%s", name ? name : "");
	ret = __devm_rtc_register_device(owner, rtc);
	return ret ? ERR_PTR(ret) : rtc;
}

/* the clock named rtcN; call with rtc_lock held */
static struct rtc_device *rtc_find(const char *name)
{
	int id;
	char end;

	// sscanf returns 1 only when digits follow "rtc" and nothing comes after them. "rtc0x" also
	// fills end and returns 2, and "rtc" alone returns less than 1. The caller holds rtc_lock.
	if (!name || sscanf(name, "rtc%d%c", &id, &end) != 1 || id < 0 ||
	    id >= MAX_RTC)
		return NULL;
	return rtcs[id];
}

int ksim_rtc_count(void)
{
	int i, n = 0;

	pthread_mutex_lock(&rtc_lock);
	for (i = 0; i < MAX_RTC; i++)
		n += rtcs[i] != NULL;
	pthread_mutex_unlock(&rtc_lock);
	return n;
}

bool ksim_rtc_exists(const char *name)
{
	bool found;

	pthread_mutex_lock(&rtc_lock);
	found = rtc_find(name) != NULL;
	pthread_mutex_unlock(&rtc_lock);
	return found;
}

int ksim_rtc_driver_name(const char *name, char *out, size_t size)
{
	struct rtc_device *rtc;
	int ret = -ENODEV;

	pthread_mutex_lock(&rtc_lock);
	rtc = rtc_find(name);
	if (rtc) {
		// Copies the clock's name, truncated to size.
		snprintf(out, size, "%s", rtc->name);
		ret = 0;
	}
	pthread_mutex_unlock(&rtc_lock);
	return ret;
}

bool ksim_rtc_may_wakeup(const char *name)
{
	struct rtc_device *rtc;
	bool r;

	pthread_mutex_lock(&rtc_lock);
	rtc = rtc_find(name);
	// Wakeup is recorded per parent device, so every clock of one device shares it.
	r = rtc && may_wakeup_locked(rtc->parent);
	pthread_mutex_unlock(&rtc_lock);
	return r;
}

enum rtc_op {
	RD_TIME,
	SET_TIME,
	RD_ALARM,
	SET_ALARM,
	UIE_ON,
	UIE_OFF,
	AIE_ON,
	AIE_OFF
};

/* the kernel's update-interrupt emulation: an alarm at the next second */
static int uie_emulate(struct rtc_device *rtc, bool on)
{
	const struct rtc_class_ops *ops = rtc->ops;
	struct rtc_wkalrm alrm;

	// The feature is set at allocation, but the driver may clear it. The caller holds both locks.
	if (!test_bit(RTC_FEATURE_UPDATE_INTERRUPT, rtc->features))
		return -EINVAL;
	// Turning updates off only disables the alarm interrupt, and counts as success when the driver
	// has no handler for that.
	if (!on)
		return ops->alarm_irq_enable ?
			       ops->alarm_irq_enable(rtc->parent, 0) : 0;
	if (!ops->set_alarm)
		return -EINVAL;
	memset(&alrm, 0, sizeof(alrm));
	alrm.enabled = 1;
	// Arms the alarm one second past the current real time, so a time of 1000 gives an alarm at
	// 1001.
	rtc_time64_to_tm(ktime_get_real_seconds() + 1, &alrm.time);
	return ops->set_alarm(rtc->parent, &alrm);
}

static int rtc_call(const char *name, enum rtc_op op, void *arg)
{
	struct rtc_wkalrm *alrm = arg;
	struct rtc_device *rtc;
	const struct rtc_class_ops *ops;
	int ret = -EINVAL;

	// Takes rtc_lock and then the clock's ops_lock for the whole call. Driver callbacks are
	// therefore serialized, and unregistering waits. An unknown name, or a clock whose ops were
	// cleared, gives -ENODEV.
	pthread_mutex_lock(&rtc_lock);
	rtc = rtc_find(name);
	ops = rtc ? rtc->ops : NULL;
	if (!ops) {
		pthread_mutex_unlock(&rtc_lock);
		return -ENODEV;
	}
	mutex_lock(&rtc->ops_lock);
	switch (op) {
	case RD_TIME:
		ret = ops->read_time ? ops->read_time(rtc->parent, arg) :
				       -EINVAL;
		// Even a successful driver read fails with -EINVAL if the time is invalid, for example a
		// date in 1969.
		if (!ret)
			ret = rtc_valid_tm(arg);
		break;
	case UIE_ON:
	case UIE_OFF:
		ret = uie_emulate(rtc, op == UIE_ON);
		break;
	case AIE_ON:
	case AIE_OFF:
		ret = ops->alarm_irq_enable ?
			      ops->alarm_irq_enable(rtc->parent, op == AIE_ON) :
			      -EINVAL;
		break;
	case SET_TIME:
		// Validates first, so the driver's set_time only ever sees valid times.
		ret = rtc_valid_tm(arg);
		if (!ret)
			ret = ops->set_time ? ops->set_time(rtc->parent, arg) :
					      -EINVAL;
		break;
	case RD_ALARM:
		// Zeroes the alarm so any field the driver does not fill reads as 0.
		memset(alrm, 0, sizeof(*alrm));
		ret = ops->read_alarm ? ops->read_alarm(rtc->parent, alrm) :
					-EINVAL;
		break;
	case SET_ALARM:
		ret = rtc_valid_tm(&alrm->time);
		if (ret)
			break;
		if (!ops->set_alarm) {
			ret = -EINVAL;
		} else if (alrm->enabled) {
			// An enabled alarm at or before now gives -ETIME without calling the driver. With now
			// at 1000, an alarm at 1000 is refused.
			if (rtc_tm_to_time64(&alrm->time) <=
			    ktime_get_real_seconds())
				ret = -ETIME;
			else
				ret = ops->set_alarm(rtc->parent, alrm);
		} else if (ops->alarm_irq_enable) {
			ret = ops->alarm_irq_enable(rtc->parent, 0);
		} else {
			ret = ops->set_alarm(rtc->parent, alrm);
		}
		break;
	}
	mutex_unlock(&rtc->ops_lock);
	pthread_mutex_unlock(&rtc_lock);
	return ret;
}

int ksim_rtc_read_time(const char *name, struct rtc_time *tm)
{
	return rtc_call(name, RD_TIME, tm);
}

int ksim_rtc_set_time(const char *name, struct rtc_time *tm)
{
	return rtc_call(name, SET_TIME, tm);
}

int ksim_rtc_read_alarm(const char *name, struct rtc_wkalrm *alrm)
{
	return rtc_call(name, RD_ALARM, alrm);
}

int ksim_rtc_set_alarm(const char *name, struct rtc_wkalrm *alrm)
{
	return rtc_call(name, SET_ALARM, alrm);
}

int ksim_rtc_update_irq_enable(const char *name, bool on)
{
	return rtc_call(name, on ? UIE_ON : UIE_OFF, NULL);
}

int ksim_rtc_alarm_irq_enable(const char *name, bool on)
{
	return rtc_call(name, on ? AIE_ON : AIE_OFF, NULL);
}

long ksim_rtc_features_at_register(const char *name)
{
	struct rtc_device *rtc;
	long r = -ENODEV;

	pthread_mutex_lock(&rtc_lock);
	rtc = rtc_find(name);
	// Gives the first feature word captured at registration, or -ENODEV.
	if (rtc)
		r = (long)rtc->features_registered[0];
	pthread_mutex_unlock(&rtc_lock);
	return r;
}

int ksim_rtc_range(const char *name, time64_t *min, u64 *max)
{
	struct rtc_device *rtc;
	int r = -ENODEV;

	pthread_mutex_lock(&rtc_lock);
	rtc = rtc_find(name);
	if (rtc) {
		*min = rtc->range_min;
		*max = rtc->range_max;
		r = 0;
	}
	pthread_mutex_unlock(&rtc_lock);
	return r;
}
