// SPDX-License-Identifier: GPL-2.0
/*
 * fpuser: test-only module of the kernel load test, a user of the functions
 * that panelmcu exports to other modules (as a BLE module would be).
 *
 * At load it calls them and prints "fpuser: ok <what>" or "fpuser: FAIL
 * <what>" for each check, then "fpuser: done"; the load fails when a check
 * failed. With probed=1 a panelmcu device is bound but nothing answers on
 * its UART, so every transfer must end in a time-out; without a device the
 * calls must fail cleanly.
 */
#include <linux/module.h>
#include <linux/init.h>
#include <linux/errno.h>
#include <linux/string.h>

#include "fp.h"

static bool probed;
module_param(probed, bool, 0444);
MODULE_PARM_DESC(probed, "a panelmcu device is bound (its transfers time out)");

static int fpuser_fails;

static void fpuser_check(const char *what, bool good, int got)
{
	if (good) {
		pr_info("fpuser: ok %s\n", what);
	} else {
		pr_err("fpuser: FAIL %s (got %d)\n", what, got);
		fpuser_fails++;
	}
}

static void fpuser_recv(u8 cmd, const u8 *data, int len)
{
}

static void fpuser_recv_other(u8 cmd, const u8 *data, int len)
{
}

static void fpuser_ble(void)
{
	int r;

	r = fp_ble_available();
	fpuser_check("fp_ble_available is 1", r == 1, r);
	r = fp_register_ble_recv_handler(fpuser_recv);
	fpuser_check("first handler registered", r == 0, r);
	r = fp_register_ble_recv_handler(fpuser_recv_other);
	fpuser_check("second handler refused", r == -1, r);
	fp_unregister_ble_recv_handler();
	/* prints that none is registered */
	fp_unregister_ble_recv_handler();
	r = fp_register_ble_recv_handler(fpuser_recv_other);
	fpuser_check("handler registered again after unregistering", r == 0, r);
	fp_unregister_ble_recv_handler();
}

static void fpuser_transfers(void)
{
	static u8 big[124];
	u8 reply[2] = { 0xa5, 0xa5 };
	int r;

	r = uart_transfer_cmd(0x05, NULL, 0, reply, 2);
	if (probed)
		fpuser_check("unanswered transfer times out", r == -2, r);
	else
		fpuser_check("transfer without a device fails", r < 0, r);
	fpuser_check("failed transfer leaves the reply buffer alone",
		     reply[0] == 0xa5 && reply[1] == 0xa5, reply[0]);

	r = uart_transfer_cmd(0x40, big, sizeof(big), NULL, 0);
	fpuser_check("payload over 123 bytes refused", r < 0 && r != -2, r);
	if (probed) {
		r = uart_transfer_cmd(0x40, big, sizeof(big) - 1, NULL, 0);
		fpuser_check("123-byte payload sent, then times out", r == -2,
			     r);
	}

	r = fp_set_dvbt_5v_onoff(1);
	if (probed)
		fpuser_check("antenna 5 V switch times out", r == -2, r);
	else
		fpuser_check("antenna 5 V switch without a device fails", r < 0,
			     r);
	/* returns nothing; a crash or hang shows in the guest's log */
	fp_set_lcd_backlight(10);
}

static int __init fpuser_init(void)
{
	fpuser_ble();
	fpuser_transfers();
	pr_info("fpuser: done, %d failed\n", fpuser_fails);
	return fpuser_fails ? -EINVAL : 0;
}

static void __exit fpuser_exit(void)
{
}

module_init(fpuser_init);
module_exit(fpuser_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Test-only user of the panelmcu exports");
