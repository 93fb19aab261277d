/* SPDX-License-Identifier: GPL-2.0 */
#ifndef KSIM_VERSION_H
#define KSIM_VERSION_H
/* Packs a.b.c into one number, with c capped at 255; for example 6.1.0 becomes 0x060100. */
#define KERNEL_VERSION(a, b, c) (((a) << 16) + ((b) << 8) + ((c) > 255 ? 255 : (c)))
#define LINUX_VERSION_CODE KERNEL_VERSION(6, 1, 0)
#endif
