// SPDX-License-Identifier: GPL-2.0
/*
 * fptest: test-only module of the kernel load test.
 *
 * Publishes /proc/fptest through basemod's proc-entry service:
 *
 *   plain   plain entry backed by a variable (initially 0x5a)
 *   dec     decimal entry without a variable, selector 1
 *   enc     decimal entry with a read callback ("encoded <value + 1000>")
 *   report  read callback only: what the write notifications saw
 *
 * Each notification records the variable and the entry's value as it finds
 * them, so the guest can tell whether a write stored its value before the
 * notification ran, and whether priv and selector reached the callback.
 */
#include <linux/module.h>
#include <linux/init.h>
#include <linux/mutex.h>
#include <linux/seq_file.h>

#include <basemod.h>

#define FPTEST_ROOT "fptest"

struct fptest_seen {
	u32 calls;
	u32 var;
	u32 value;
	u32 selector;
	bool priv_ok;
};

struct fptest_state {
	struct mutex lock;	/* guards the records below */
	struct fptest_seen plain;
	struct fptest_seen dec;
	struct fptest_seen enc;
};

static struct fptest_state state;
static u32 plain_var = 0x5a;
static struct proc_dir_entry *root;

static void fptest_record(struct fptest_seen *seen, struct stb_proc_entry *e,
			  u32 var)
{
	mutex_lock(&state.lock);
	seen->calls++;
	seen->var = var;
	seen->value = e->value;
	seen->selector = e->selector;
	seen->priv_ok = e->priv == &state;
	mutex_unlock(&state.lock);
}

static void fptest_plain_notify(struct stb_proc_entry *e)
{
	fptest_record(&state.plain, e, READ_ONCE(plain_var));
}

static void fptest_dec_notify(struct stb_proc_entry *e)
{
	fptest_record(&state.dec, e, 0);
}

static void fptest_enc_notify(struct stb_proc_entry *e)
{
	fptest_record(&state.enc, e, 0);
}

static void fptest_enc_encode(struct stb_proc_entry *e, struct seq_file *m)
{
	seq_printf(m, "encoded %u\n", e->value + 1000);
}

static void fptest_show(struct seq_file *m, const char *name,
			const struct fptest_seen *seen)
{
	seq_printf(m, "%s calls=%u var=%u value=%u selector=%u priv=%d\n",
		   name, seen->calls, seen->var, seen->value, seen->selector,
		   seen->priv_ok);
}

static void fptest_report_encode(struct stb_proc_entry *e, struct seq_file *m)
{
	mutex_lock(&state.lock);
	fptest_show(m, "plain", &state.plain);
	fptest_show(m, "dec", &state.dec);
	fptest_show(m, "enc", &state.enc);
	mutex_unlock(&state.lock);
}

static const char * const fptest_names[] = { "plain", "dec", "enc", "report" };

static void fptest_remove_all(void)
{
	int i;

	for (i = ARRAY_SIZE(fptest_names) - 1; i >= 0; i--)
		stb_proc_simple_remove(root, fptest_names[i]);
	/* Removing a name that was never added must be harmless. */
	stb_proc_simple_remove(root, "never_added");
	stb_proc_remove_root(FPTEST_ROOT);
}

static int __init fptest_init(void)
{
	struct stb_proc_entry *plain, *dec, *enc, *report;

	mutex_init(&state.lock);
	root = stb_proc_create_root(FPTEST_ROOT);
	if (!root)
		return -ENOMEM;

	plain = stb_proc_simple_add(root, "plain", &plain_var);
	dec = stb_proc_simple_add_dec(root, "dec", NULL);
	enc = stb_proc_simple_add_dec(root, "enc", NULL);
	report = stb_proc_simple_add_dec(root, "report", NULL);
	if (!plain || !dec || !enc || !report) {
		fptest_remove_all();
		return -ENOMEM;
	}

	plain->priv = &state;
	plain->notify = fptest_plain_notify;
	dec->priv = &state;
	dec->selector = 1;
	dec->notify = fptest_dec_notify;
	enc->priv = &state;
	enc->notify = fptest_enc_notify;
	enc->encode = fptest_enc_encode;
	report->encode = fptest_report_encode;
	return 0;
}

static void __exit fptest_exit(void)
{
	fptest_remove_all();
}

module_init(fptest_init);
module_exit(fptest_exit);
MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("Test-only user of the basemod proc-entry service");
