/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ksim: device-managed resources.
 *
 * devm_add_action() ties a release action to a device; the platform bus
 * runs a device's actions, newest first, once its driver's remove has
 * returned or its probe has failed (ksim_devres_release_all), as the
 * kernel's driver core does.
 */
#ifndef KSIM_DEVRES_H
#define KSIM_DEVRES_H

#include <ksim/base.h>
#include <ksim/dev.h>

#ifdef __cplusplus
extern "C" {
#endif

int devm_add_action(struct device *dev, void (*action)(void *), void *data);
int devm_add_action_or_reset(struct device *dev, void (*action)(void *),
			     void *data);
void ksim_devres_release_all(struct device *dev);
/* actions still registered for dev */
int ksim_devres_count(struct device *dev);

#ifdef __cplusplus
}
#endif

#endif /* KSIM_DEVRES_H */
