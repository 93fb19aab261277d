// SPDX-License-Identifier: GPL-2.0
/*
 * fpble: test-only module that plays a Bluetooth Low Energy module on top
 * of panelmcu: it registers a receive handler at load, logs every frame the
 * handler sees as "fpble: rx CMD LEN: PAYLOAD" (hex) and unregisters at
 * unload.
 */
#include <linux/module.h>
#include <linux/init.h>
#include <linux/kernel.h>

#include "fp.h"

#define FPBLE_SHOW_MAX	32

static void fpble_recv(u8 cmd, const u8 *data, int len)
{
	char line[FPBLE_SHOW_MAX * 3 + 1] = "";
	int i, pos = 0;

	for (i = 0; i < len && i < FPBLE_SHOW_MAX; i++)
		pos += scnprintf(line + pos, sizeof(line) - pos, " %02x",
				 data[i]);
	pr_info("fpble: rx %02x %d:%s\n", cmd, len, line);
}

static int __init fpble_init(void)
{
	if (!fp_ble_available())
		return -ENODEV;
	if (fp_register_ble_recv_handler(fpble_recv))
		return -EBUSY;
	pr_info("fpble: handler registered\n");
	return 0;
}

static void __exit fpble_exit(void)
{
	fp_unregister_ble_recv_handler();
	pr_info("fpble: handler unregistered\n");
}

module_init(fpble_init);
module_exit(fpble_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Test-only BLE user of the front-panel link");
