/* SPDX-License-Identifier: GPL-2.0 */
#ifndef KSIM_INTERNAL_H
#define KSIM_INTERNAL_H
#include <ksim/ksim.h>
/* True only on the call where the armed countdown of kind reaches zero. */
bool ksim_fault_hit(enum ksim_fault kind);
void ksim_fault_clear_all(void);
#endif
