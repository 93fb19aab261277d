// SPDX-License-Identifier: GPL-2.0
/*
 * fpble: test-only module that plays a Bluetooth Low Energy module on top
 * of panelmcu: it registers a receive handler at load, logs every frame the
 * handler sees as "fpble: rx CMD LEN: PAYLOAD" (hex) and unregisters at
 * unload.
 *
 * With xfer_loop=1 it also keeps one exported transfer after another in
 * flight from a thread of its own until unload, as a module polling the
 * panel would, and prints "fpble: N transfers, M answered" at unload.
 */
#include <linux/module.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/kthread.h>
#include <linux/delay.h>
#include <linux/err.h>

#include "fp.h"

#define FPBLE_SHOW_MAX	32
#define FPBLE_CMD_VERSION	0x05

static bool xfer_loop;
module_param(xfer_loop, bool, 0444);
MODULE_PARM_DESC(xfer_loop, "keep version transfers in flight until unload");

static struct task_struct *fpble_task;
static unsigned long fpble_xfers, fpble_answered;

static void fpble_recv(u8 cmd, const u8 *data, int len)
{
	char line[FPBLE_SHOW_MAX * 3 + 1] = "";
	int i, pos = 0;

	for (i = 0; i < len && i < FPBLE_SHOW_MAX; i++)
		pos += scnprintf(line + pos, sizeof(line) - pos, " %02x",
				 data[i]);
	pr_info("fpble: rx %02x %d:%s\n", cmd, len, line);
}

static int fpble_xfer_thread(void *arg)
{
	u8 reply[2];

	while (!kthread_should_stop()) {
		fpble_xfers++;
		if (!uart_transfer_cmd(FPBLE_CMD_VERSION, NULL, 0, reply, 2))
			fpble_answered++;
		else
			usleep_range(1000, 2000);
		cond_resched();
	}
	return 0;
}

static int __init fpble_init(void)
{
	if (!fp_ble_available())
		return -ENODEV;
	if (fp_register_ble_recv_handler(fpble_recv))
		return -EBUSY;
	pr_info("fpble: handler registered\n");
	if (xfer_loop) {
		fpble_task = kthread_run(fpble_xfer_thread, NULL, "fpble_xfer");
		if (IS_ERR(fpble_task)) {
			fp_unregister_ble_recv_handler();
			return PTR_ERR(fpble_task);
		}
	}
	return 0;
}

static void __exit fpble_exit(void)
{
	if (fpble_task) {
		kthread_stop(fpble_task);
		pr_info("fpble: %lu transfers, %lu answered\n", fpble_xfers,
			fpble_answered);
	}
	fp_unregister_ble_recv_handler();
	pr_info("fpble: handler unregistered\n");
}

module_init(fpble_init);
module_exit(fpble_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Test-only BLE user of the front-panel link");
