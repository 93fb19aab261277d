/* SPDX-License-Identifier: GPL-2.0 */
/*
 * basemod: base services of the box used by panelmcu and other modules.
 *
 * Proc-entry service
 * ------------------
 * Publishes small named 32-bit values as files under /proc/<root>/.
 *
 *   struct proc_dir_entry *stb_proc_create_root(const char *name);
 *	Creates /proc/<name> (or returns the existing root of that name).
 *	Returns the root handle, NULL on failure.
 *   void stb_proc_remove_root(const char *name);
 *	Removes /proc/<name> and any entry still left in it.
 *   struct stb_proc_entry *stb_proc_simple_add(root, name, u32 *var);
 *	Plain entry: a read shows the value as "0x%x\n"; a write accepts a
 *	number in any C base ("255", "0xff", "0377", also "-1").
 *   struct stb_proc_entry *stb_proc_simple_add_dec(root, name, u32 *var);
 *	Decimal entry: a read shows "%u\n"; a write accepts a decimal
 *	number, a leading '-' giving its two's complement ("-1" = 0xffffffff).
 *	Both return NULL on failure; var may be NULL.
 *   void stb_proc_simple_remove(root, name);
 *	Removes the entry; a name that does not exist is ignored.  Waits until
 *	no read or write of the entry is in progress.
 *
 * Fields of struct stb_proc_entry a user sets or reads after creation:
 *   value	the last value written (initially *var, or 0 without var)
 *   notify	run after each successful write, once the new value is stored
 *		in both the variable (when given) and value
 *   priv	the user's private pointer
 *   selector	free for the user (chooses between related entries)
 *   encode	read callback; when set, a read shows what it prints into the
 *		seq_file (seq_printf) instead of the value
 * A write that does not parse fails with -EINVAL and stores nothing.
 * Writes and reads of one entry are serialised by the entry's own lock;
 * notify and encode run in the reader's/writer's process context and may
 * sleep.
 *
 * Identity store
 * --------------
 *   void *tpm_get(int index);
 *	The identity store; NULL when absent.  Only index 0 exists.
 *   u8 *tpm_ca_find_tag(void *store, int tag);
 *	The record of a tag in the store: byte 0 tag, byte 1 length, from
 *	byte 2 the value; NULL when the tag is not present.  Tag 1 holds the
 *	box's model number (one byte at offset 2).
 * The model number comes from the module parameter "model_id": a negative
 * value means "no identity store", 0 a store without tag 1.
 *
 * Infrared sink
 * -------------
 *   int ir_decoder_code(u32 code, int source);
 *	Takes one decoded remote-control code; returns 0.  The last codes are
 *	kept for inspection: basemod_ir_history() copies up to max of them,
 *	oldest first, and returns how many it copied.
 */
#ifndef BASEMOD_H
#define BASEMOD_H

#include <linux/types.h>
#include <linux/list.h>
#include <linux/mutex.h>

struct proc_dir_entry;
struct seq_file;

#define STB_PROC_NAME_MAX 32

struct stb_proc_entry {
	u32 value;
	void (*notify)(struct stb_proc_entry *entry);
	void *priv;
	u32 selector;
	void (*encode)(struct stb_proc_entry *entry, struct seq_file *m);

	/* Owned by basemod. */
	u32 *var;
	bool decimal;
	char name[STB_PROC_NAME_MAX];
	struct proc_dir_entry *root;
	struct proc_dir_entry *pde;
	struct mutex lock;
	struct list_head node;
};

struct proc_dir_entry *stb_proc_create_root(const char *name);
void stb_proc_remove_root(const char *name);
struct stb_proc_entry *stb_proc_simple_add(struct proc_dir_entry *root,
					   const char *name, u32 *var);
struct stb_proc_entry *stb_proc_simple_add_dec(struct proc_dir_entry *root,
					       const char *name, u32 *var);
void stb_proc_simple_remove(struct proc_dir_entry *root, const char *name);

void *tpm_get(int index);
u8 *tpm_ca_find_tag(void *store, int tag);

int ir_decoder_code(u32 code, int source);
int basemod_ir_history(u32 *codes, int max);

#ifdef KSIM
/* Simulator only: change the model number while loaded (see model_id). */
void basemod_sim_set_model_id(int model_id);
#endif

#endif /* BASEMOD_H */
