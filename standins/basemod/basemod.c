// SPDX-License-Identifier: GPL-2.0
/*
 * basemod: base services of the box used by panelmcu and other modules:
 * small named values published under /proc, the identity store and the
 * infrared sink. The interface is described in include/basemod.h.
 */
#include <linux/module.h>
#include <linux/init.h>
#include <linux/kernel.h>
#include <linux/slab.h>
#include <linux/list.h>
#include <linux/mutex.h>
#include <linux/spinlock.h>
#include <linux/string.h>
#include <linux/proc_fs.h>
#include <linux/seq_file.h>
#include <linux/uaccess.h>

#include "basemod.h"

/* Kbuild probes the headers: older kernels use file_operations, PDE_DATA */
#ifndef BASEMOD_HAVE_PDE_DATA
#define pde_data(inode)		PDE_DATA(inode)
#endif

#define BASEMOD_WRITE_MAX	32
#define BASEMOD_IR_HISTORY	64

struct stb_proc_root {
	char name[STB_PROC_NAME_MAX];
	struct proc_dir_entry *pde;
	struct list_head entries;
	struct list_head node;
};

/* roots and their entry lists */
static LIST_HEAD(basemod_roots);
static DEFINE_MUTEX(basemod_lock);

static int model_id;
module_param(model_id, int, 0444);
MODULE_PARM_DESC(model_id,
		 "model number of the box (negative: no identity store, 0: no model tag)");

struct basemod_tpm {
	u8 model_tag[3];	/* tag, length, model number */
};

static struct basemod_tpm basemod_tpm;

static DEFINE_SPINLOCK(basemod_ir_lock);
static u32 basemod_ir_codes[BASEMOD_IR_HISTORY];
static unsigned int basemod_ir_count;

static struct stb_proc_root *basemod_root_by_pde(struct proc_dir_entry *pde)
{
	struct stb_proc_root *r;

	list_for_each_entry(r, &basemod_roots, node)
		if (r->pde == pde)
			return r;
	return NULL;
}

static struct stb_proc_root *basemod_root_by_name(const char *name)
{
	struct stb_proc_root *r;

	list_for_each_entry(r, &basemod_roots, node)
		if (!strcmp(r->name, name))
			return r;
	return NULL;
}

static int basemod_show(struct seq_file *m, void *v)
{
	struct stb_proc_entry *e = m->private;

	mutex_lock(&e->lock);
	if (e->encode)
		e->encode(e, m);
	else if (e->decimal)
		seq_printf(m, "%u\n", e->var ? READ_ONCE(*e->var) : e->value);
	else
		seq_printf(m, "0x%x\n", e->var ? READ_ONCE(*e->var) : e->value);
	mutex_unlock(&e->lock);
	return 0;
}

static int basemod_open(struct inode *inode, struct file *file)
{
	return single_open(file, basemod_show, pde_data(inode));
}

static int basemod_parse(const char *buf, bool decimal, u32 *value)
{
	unsigned int base = decimal ? 10 : 0;
	int ret;

	if (buf[0] == '-') {
		s32 s;

		ret = kstrtos32(buf, base, &s);
		if (!ret)
			*value = (u32)s;
		return ret;
	}
	return kstrtou32(buf, base, value);
}

static ssize_t basemod_write(struct file *file, const char __user *ubuf,
			     size_t count, loff_t *ppos)
{
	struct stb_proc_entry *e = pde_data(file_inode(file));
	char buf[BASEMOD_WRITE_MAX];
	u32 value;
	int ret;

	if (!count || count >= sizeof(buf))
		return -EINVAL;
	if (copy_from_user(buf, ubuf, count))
		return -EFAULT;
	buf[count] = 0;
	ret = basemod_parse(buf, e->decimal, &value);
	if (ret)
		return ret;

	mutex_lock(&e->lock);
	/* the notification reads the new value from either place */
	if (e->var)
		WRITE_ONCE(*e->var, value);
	e->value = value;
	if (e->notify)
		e->notify(e);
	mutex_unlock(&e->lock);
	return count;
}

#ifdef BASEMOD_HAVE_PROC_OPS
static const struct proc_ops basemod_proc_ops = {
	.proc_open = basemod_open,
	.proc_read = seq_read,
	.proc_lseek = seq_lseek,
	.proc_release = single_release,
	.proc_write = basemod_write,
};
#else
static const struct file_operations basemod_proc_ops = {
	.owner = THIS_MODULE,
	.open = basemod_open,
	.read = seq_read,
	.llseek = seq_lseek,
	.release = single_release,
	.write = basemod_write,
};
#endif

/**
 * stb_proc_create_root() - create a folder of entries under /proc
 * @name: folder name
 *
 * Return: the root handle (the existing one if the root exists), or NULL.
 */
struct proc_dir_entry *stb_proc_create_root(const char *name)
{
	struct stb_proc_root *r;
	struct proc_dir_entry *pde = NULL;

	if (!name || strlen(name) >= STB_PROC_NAME_MAX)
		return NULL;
	mutex_lock(&basemod_lock);
	r = basemod_root_by_name(name);
	if (r) {
		pde = r->pde;
		goto out;
	}
	r = kzalloc(sizeof(*r), GFP_KERNEL);
	if (!r)
		goto out;
	strscpy(r->name, name, sizeof(r->name));
	INIT_LIST_HEAD(&r->entries);
	r->pde = proc_mkdir(name, NULL);
	if (!r->pde) {
		kfree(r);
		goto out;
	}
	list_add_tail(&r->node, &basemod_roots);
	pde = r->pde;
out:
	mutex_unlock(&basemod_lock);
	return pde;
}
EXPORT_SYMBOL(stb_proc_create_root);

static void basemod_free_entry(struct stb_proc_entry *e)
{
	/* waits for reads and writes in progress */
	proc_remove(e->pde);
	mutex_destroy(&e->lock);
	kfree(e);
}

/**
 * stb_proc_remove_root() - remove a root and every entry left in it
 * @name: folder name given to stb_proc_create_root()
 */
void stb_proc_remove_root(const char *name)
{
	struct stb_proc_entry *e, *tmp;
	struct stb_proc_root *r;
	LIST_HEAD(gone);

	mutex_lock(&basemod_lock);
	r = basemod_root_by_name(name);
	if (r) {
		list_del(&r->node);
		list_for_each_entry_safe(e, tmp, &r->entries, node) {
			list_del(&e->node);
			list_add_tail(&e->node, &gone);
		}
	}
	mutex_unlock(&basemod_lock);
	if (!r)
		return;
	list_for_each_entry_safe(e, tmp, &gone, node)
		basemod_free_entry(e);
	proc_remove(r->pde);
	kfree(r);
}
EXPORT_SYMBOL(stb_proc_remove_root);

static struct stb_proc_entry *basemod_add(struct proc_dir_entry *root,
					  const char *name, u32 *var,
					  bool decimal)
{
	struct stb_proc_entry *e, *old;
	struct stb_proc_root *r;

	if (!root || !name || strlen(name) >= STB_PROC_NAME_MAX)
		return NULL;
	e = kzalloc(sizeof(*e), GFP_KERNEL);
	if (!e)
		return NULL;
	strscpy(e->name, name, sizeof(e->name));
	e->var = var;
	e->value = var ? *var : 0;
	e->decimal = decimal;
	e->root = root;
	mutex_init(&e->lock);

	mutex_lock(&basemod_lock);
	r = basemod_root_by_pde(root);
	if (!r)
		goto fail;
	list_for_each_entry(old, &r->entries, node)
		if (!strcmp(old->name, name))
			goto fail;
	e->pde = proc_create_data(name, 0644, root, &basemod_proc_ops, e);
	if (!e->pde)
		goto fail;
	list_add_tail(&e->node, &r->entries);
	mutex_unlock(&basemod_lock);
	return e;
fail:
	mutex_unlock(&basemod_lock);
	mutex_destroy(&e->lock);
	kfree(e);
	return NULL;
}

/**
 * stb_proc_simple_add() - add an entry shown and written as a number in any base
 * @root: root handle from stb_proc_create_root()
 * @name: entry name
 * @var: variable that receives each written value, or NULL
 *
 * Return: the entry, or NULL when the root is unknown, the name taken or
 * memory short.
 */
struct stb_proc_entry *stb_proc_simple_add(struct proc_dir_entry *root,
					   const char *name, u32 *var)
{
	return basemod_add(root, name, var, false);
}
EXPORT_SYMBOL(stb_proc_simple_add);

/**
 * stb_proc_simple_add_dec() - add an entry shown and written in decimal
 * @root: root handle from stb_proc_create_root()
 * @name: entry name
 * @var: variable that receives each written value, or NULL
 *
 * Return: the entry, or NULL as for stb_proc_simple_add().
 */
struct stb_proc_entry *stb_proc_simple_add_dec(struct proc_dir_entry *root,
					       const char *name, u32 *var)
{
	return basemod_add(root, name, var, true);
}
EXPORT_SYMBOL(stb_proc_simple_add_dec);

/**
 * stb_proc_simple_remove() - remove an entry
 * @root: root handle
 * @name: entry name; an entry that does not exist is ignored
 *
 * Waits until no read or write of the entry is in progress.
 */
void stb_proc_simple_remove(struct proc_dir_entry *root, const char *name)
{
	struct stb_proc_entry *e, *found = NULL;
	struct stb_proc_root *r;

	mutex_lock(&basemod_lock);
	r = basemod_root_by_pde(root);
	if (r) {
		list_for_each_entry(e, &r->entries, node) {
			if (!strcmp(e->name, name)) {
				found = e;
				list_del(&e->node);
				break;
			}
		}
	}
	mutex_unlock(&basemod_lock);
	if (found)
		basemod_free_entry(found);
}
EXPORT_SYMBOL(stb_proc_simple_remove);

static void basemod_set_model(int id)
{
	basemod_tpm.model_tag[0] = 1;
	basemod_tpm.model_tag[1] = 1;
	basemod_tpm.model_tag[2] = (u8)id;
	WRITE_ONCE(model_id, id);
}

/**
 * tpm_get() - the identity store
 * @index: store number; only 0 exists
 *
 * Return: the store, or NULL when the box has none.
 */
void *tpm_get(int index)
{
	if (index != 0 || READ_ONCE(model_id) < 0)
		return NULL;
	return &basemod_tpm;
}
EXPORT_SYMBOL(tpm_get);

/**
 * tpm_ca_find_tag() - find a record in the identity store
 * @store: the store from tpm_get()
 * @tag: record tag (1: model number)
 *
 * Return: the record (tag, length, value bytes), or NULL when absent.
 */
u8 *tpm_ca_find_tag(void *store, int tag)
{
	if (store != &basemod_tpm || tag != 1 || READ_ONCE(model_id) <= 0)
		return NULL;
	return basemod_tpm.model_tag;
}
EXPORT_SYMBOL(tpm_ca_find_tag);

/**
 * ir_decoder_code() - take one decoded remote-control code
 * @code: the 32-bit code
 * @source: the receiver it came from
 *
 * Return: 0.
 */
int ir_decoder_code(u32 code, int source)
{
	unsigned long flags;

	spin_lock_irqsave(&basemod_ir_lock, flags);
	basemod_ir_codes[basemod_ir_count % BASEMOD_IR_HISTORY] = code;
	basemod_ir_count++;
	spin_unlock_irqrestore(&basemod_ir_lock, flags);
	pr_debug("basemod: ir code %08x from %d\n", code, source);
	return 0;
}
EXPORT_SYMBOL(ir_decoder_code);

/**
 * basemod_ir_history() - the last codes given to ir_decoder_code()
 * @codes: where to copy them, oldest first
 * @max: room in @codes
 *
 * Return: the number of codes copied.
 */
int basemod_ir_history(u32 *codes, int max)
{
	unsigned long flags;
	unsigned int n, first, i;

	if (max <= 0)
		return 0;
	spin_lock_irqsave(&basemod_ir_lock, flags);
	n = min_t(unsigned int, basemod_ir_count, BASEMOD_IR_HISTORY);
	n = min_t(unsigned int, n, max);
	first = basemod_ir_count - n;
	for (i = 0; i < n; i++)
		codes[i] = basemod_ir_codes[(first + i) % BASEMOD_IR_HISTORY];
	spin_unlock_irqrestore(&basemod_ir_lock, flags);
	return n;
}
EXPORT_SYMBOL(basemod_ir_history);

#ifdef KSIM
void basemod_sim_set_model_id(int id)
{
	basemod_set_model(id);
}
#endif

static int __init basemod_init(void)
{
	basemod_set_model(model_id);
	basemod_ir_count = 0;
	return 0;
}

static void __exit basemod_exit(void)
{
	struct stb_proc_root *r;

	for (;;) {
		mutex_lock(&basemod_lock);
		r = list_first_entry_or_null(&basemod_roots,
					     struct stb_proc_root, node);
		mutex_unlock(&basemod_lock);
		if (!r)
			break;
		stb_proc_remove_root(r->name);
	}
}

module_init(basemod_init);
module_exit(basemod_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Base services of the box: proc values, identity, infrared sink");
