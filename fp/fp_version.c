// SPDX-License-Identifier: GPL-2.0
#include "fp.h"

// Creates nothing under proc_fp and always returns 0, success.
int fp_version_init(struct proc_dir_entry *proc_fp, struct fp_link *fp)
{
	return 0;
}

void fp_version_exit(struct proc_dir_entry *proc_fp)
{
}
