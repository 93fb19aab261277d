/* SPDX-License-Identifier: GPL-2.0 */
#ifndef KSIM_PM_WAKEUP_H
#define KSIM_PM_WAKEUP_H
#include <ksim/dev.h>
#ifdef __cplusplus
extern "C" {
#endif
/* Records whether dev may wake the system; ksim_device_may_wakeup reports it back. */
int device_init_wakeup(struct device *dev, bool enable);
#ifdef __cplusplus
}
#endif
#endif
