// SPDX-License-Identifier: GPL-2.0
/*
 * libFuzzer target over the receive path: the input is a byte stream as it
 * arrives from the panel, fed through the receive state machine and the
 * frame dispatch (keys, infrared, reply matching) of a device record of its
 * own. The first byte chooses the infrared gate and the awaited reply code.
 */
#include <stdio.h>
#include <stdlib.h>

#include <ksim/ksim.h>

#include "fp.h"

static struct fp_link *fp;

static void check(int ok, const char *what)
{
	if (!ok) {
		fprintf(stderr, "receive state broken: %s\n", what);
		abort();
	}
}

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	u8 *stream;

	if (!fp) {
		ksim_module_load("basemod");
		fp_keys_init();
		fp = calloc(1, sizeof(*fp));
		mutex_init(&fp->mutex);
		init_waitqueue_head(&fp->xfer_wait);
		spin_lock_init(&fp->xfer_lock);
	}
	if (!size)
		return 0;
	ksim_log_clear();
	ksim_input_clear();
	fp->rx_state = RX_IDLE;
	fp->nec_ir_enabled = data[0] & 1;
	fp->xfer_cmd = data[0] >> 1;

	/* a copy of exactly the input's size, so reads past it are caught */
	stream = malloc(size - 1 ? size - 1 : 1);
	memcpy(stream, data + 1, size - 1);
	fp_rx_feed(fp, stream, (int)size - 1);
	free(stream);

	check(fp->rx_state >= RX_IDLE && fp->rx_state <= RX_SUM2, "state");
	check(fp->pkt_count <= FP_PKT_SIZE, "pkt_count");
	check(fp->pkt_len <= 255, "pkt_len");
	check(fp->xfer_len <= 254, "reply length");
	return 0;
}
