// SPDX-License-Identifier: GPL-2.0
/*
 * basemod: the box's base services used by panelmcu.
 */
#include <linux/module.h>
#include <linux/init.h>

static int __init basemod_init(void)
{
	return 0;
}

static void __exit basemod_exit(void)
{
}

module_init(basemod_init);
module_exit(basemod_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Base services of the box");
