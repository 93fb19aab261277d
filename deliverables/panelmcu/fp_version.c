// SPDX-License-Identifier: GPL-2.0
/*
 * panelmcu: the microcontroller's firmware version as "fp_version".
 */
#include <linux/kernel.h>
#include <linux/seq_file.h>

#include "fp.h"

/* A version that cannot be read shows as 0.0. */
static void fp_ble_version_encode(struct stb_proc_entry *entry,
				  struct seq_file *m)
{
	u8 ver[2] = { 0, 0 };	/* minor, major */

	fp_transfer_cmd(entry->priv, FP_CMD_VERSION, NULL, 0, ver,
			sizeof(ver));
	seq_printf(m, "%d.%d\n", ver[1], ver[0]);
}

int fp_version_init(struct proc_dir_entry *proc_fp, struct fp_link *fp)
{
	struct stb_proc_entry *e;

	e = stb_proc_simple_add_dec(proc_fp, "fp_version", NULL);
	if (e) {
		e->priv = fp;
		e->encode = fp_ble_version_encode;
	}
	return 0;
}

void fp_version_exit(struct proc_dir_entry *proc_fp)
{
	stb_proc_simple_remove(proc_fp, "fp_version");
}
