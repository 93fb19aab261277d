// SPDX-License-Identifier: GPL-2.0
/*
 * ksim: device-managed release actions, kept in one list for all devices.
 */
#include <ksim/devres.h>

#include <stdlib.h>

struct devres {
	struct device *dev;
	void (*action)(void *data);
	void *data;
	struct devres *next;
};

static pthread_mutex_t devres_lock = PTHREAD_MUTEX_INITIALIZER;
static struct devres *devres_head; /* newest first */

int devm_add_action(struct device *dev, void (*action)(void *), void *data)
{
	struct devres *r;

	if (!dev || !action)
		return -EINVAL;
	r = calloc(1, sizeof(*r));
	if (!r)
		return -ENOMEM;
	r->dev = dev;
	r->action = action;
	r->data = data;
	pthread_mutex_lock(&devres_lock);
	r->next = devres_head;
	devres_head = r;
	pthread_mutex_unlock(&devres_lock);
	return 0;
}

int devm_add_action_or_reset(struct device *dev, void (*action)(void *),
			     void *data)
{
	int ret = devm_add_action(dev, action, data);

	if (ret && action)
		action(data);
	return ret;
}

/* Takes the newest action of dev off the list; NULL when none is left. */
static struct devres *devres_pop(struct device *dev)
{
	struct devres **p, *r = NULL;

	pthread_mutex_lock(&devres_lock);
	for (p = &devres_head; *p; p = &(*p)->next) {
		if ((*p)->dev == dev) {
			r = *p;
			*p = r->next;
			break;
		}
	}
	pthread_mutex_unlock(&devres_lock);
	return r;
}

void ksim_devres_release_all(struct device *dev)
{
	struct devres *r;

	/* actions run without the lock: they may add or release others */
	while ((r = devres_pop(dev))) {
		r->action(r->data);
		free(r);
	}
}

int ksim_devres_count(struct device *dev)
{
	struct devres *r;
	int n = 0;

	pthread_mutex_lock(&devres_lock);
	for (r = devres_head; r; r = r->next)
		n += r->dev == dev;
	pthread_mutex_unlock(&devres_lock);
	return n;
}
