// SPDX-License-Identifier: GPL-2.0
/*
 * panelmcu: driver of the front-panel microcontroller.
 */
#include <linux/module.h>
#include <linux/init.h>

static int __init fp_init(void)
{
	printk("fp_init\n");
	return 0;
}

static void __exit fp_exit(void)
{
	printk("fp_exit\n");
}

module_init(fp_init);
module_exit(fp_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Front-panel microcontroller driver");
