/* SPDX-License-Identifier: GPL-2.0 */
/*
 * panelmcu: the few kernel interfaces that differ between the box's older
 * kernel and current ones. Kbuild probes the kernel headers and defines
 * FP_HAVE_DO_GETTIMEOFDAY and FP_HAVE_ARCH___IOREMAP where the old calls
 * exist.
 *
 *   fp_get_real_seconds()   wall-clock seconds (do_gettimeofday where the
 *                           kernel has it, else ktime_get_real_ts64)
 *   fp_set_real_seconds()   set the wall clock to s seconds, 0 ns
 *   fp_ioremap()/fp_iounmap() device mapping of a register block
 *                           (__ioremap with device attributes
 *                           where the arch has it, as old arm64 kernels)
 *   FP_HAVE_SYS_OFF_HANDLER the kernel has register_sys_off_handler()
 *                           (5.19 on); older ones have only the
 *                           pm_power_off and pm_power_off_prepare hooks
 *                           (see fp_power.c)
 *   fp_rtc_register()       make an allocated RTC device visible
 *                           (FP_HAVE_DEVM_RTC_REGISTER from 5.11 on)
 *   fp_rtc_no_update_irq()  mark an RTC device as having no update
 *                           interrupt (a feature bit since 5.16)
 *   fp_halt()               never returns (end of the power-off hook)
 *   fp_get_irq()            the device's first interrupt, or <= 0: current
 *                           kernels keep device-tree interrupts out of the
 *                           resource table (FP_HAVE_PLATFORM_GET_IRQ_OPTIONAL)
 */
#ifndef FP_COMPAT_H
#define FP_COMPAT_H

#include <linux/types.h>
#include <linux/io.h>
#include <linux/platform_device.h>
#include <linux/pm.h>
#include <linux/processor.h>
#include <linux/time.h>
#include <linux/timekeeping.h>

static inline u32 fp_get_real_seconds(void)
{
#ifdef FP_HAVE_DO_GETTIMEOFDAY
	struct timeval tv;

	do_gettimeofday(&tv);
	return (u32)tv.tv_sec;
#else
	struct timespec64 ts;

	ktime_get_real_ts64(&ts);
	return (u32)ts.tv_sec;
#endif
}

static inline int fp_set_real_seconds(u32 s)
{
	struct timespec64 ts = { .tv_sec = s, .tv_nsec = 0 };

	return do_settimeofday64(&ts);
}

static inline void __iomem *fp_ioremap(phys_addr_t addr, size_t size)
{
#ifdef FP_HAVE_ARCH___IOREMAP
	return __ioremap(addr, size, __pgprot(PROT_DEVICE_nGnRE));
#else
	return ioremap(addr, size);
#endif
}

/* iounmap() undoes either mapping; arm64 dropped __iounmap in 5.x */
static inline void fp_iounmap(void __iomem *addr)
{
	iounmap(addr);
}

static inline int fp_get_irq(struct platform_device *pdev)
{
#ifdef FP_HAVE_PLATFORM_GET_IRQ_OPTIONAL
	return platform_get_irq_optional(pdev, 0);
#else
	struct resource *res = platform_get_resource(pdev, IORESOURCE_IRQ, 0);

	return res ? res->start : -ENXIO;
#endif
}

#ifdef KSIM
__noreturn void ksim_halt(void);
#endif

static inline __noreturn void fp_halt(void)
{
#ifdef KSIM
	ksim_halt();
#else
	for (;;)
		cpu_relax();
#endif
}

/* ---- RTC class device of the clock unit (fp_rtc.c) ---- */
#include <linux/rtc.h>

/*
 * The microcontroller has no update interrupt. Left enabled, the RTC core
 * would emulate one with the alarm, which is the box's wake-up time, and
 * hwclock's wait for the next second would overwrite it. Current kernels
 * say so in the feature bits, older ones with uie_unsupported.
 */
static inline void fp_rtc_no_update_irq(struct rtc_device *rtc)
{
#ifdef RTC_FEATURE_UPDATE_INTERRUPT
	clear_bit(RTC_FEATURE_UPDATE_INTERRUPT, rtc->features);
#else
	rtc->uie_unsupported = 1;
#endif
}

/*
 * Registers a device from devm_rtc_allocate_device(); the device-managed
 * call came with 5.11, before it the plain one was device-managed too.
 */
static inline int fp_rtc_register(struct rtc_device *rtc)
{
#ifdef FP_HAVE_DEVM_RTC_REGISTER
	return devm_rtc_register_device(rtc);
#else
	return rtc_register_device(rtc);
#endif
}

#endif /* FP_COMPAT_H */
