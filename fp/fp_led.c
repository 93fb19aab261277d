// SPDX-License-Identifier: GPL-2.0
#include "fp.h"

// Does nothing with proc_fp and always returns 0, success.
int fp_leds_init(struct proc_dir_entry *proc_fp)
{
	return 0;
}

void fp_leds_exit(struct proc_dir_entry *proc_fp)
{
}
