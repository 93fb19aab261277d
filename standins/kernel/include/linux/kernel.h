/* SPDX-License-Identifier: GPL-2.0 */
#include <ksim/base.h>
