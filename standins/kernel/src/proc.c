// SPDX-License-Identifier: GPL-2.0
/*
 * ksim: proc files, seq_file, user copies and number parsing.
 */
#define _GNU_SOURCE
#include "internal.h"

#include <stdio.h>
#include <stdlib.h>
#include <limits.h>
#include <ctype.h>

// Node of the proc tree. Children form a singly linked sibling list that starts at child, and
// add_entry pushes each new entry at its head, so the newest sibling comes first.
struct proc_dir_entry {
	char name[64];
	struct proc_dir_entry *parent;
	struct proc_dir_entry *child; /* first child */
	struct proc_dir_entry *next;  /* next sibling */
	const struct proc_ops *ops;
	void *data;
	bool dir;
	// Number of open readers or writers. get_entry and put_entry change it under proc_lock, and
	// unlink_tree waits for it to reach zero before it frees the entry.
	int users;
	// Set by unlink_tree before it waits. child_named then skips the entry, so no new user can
	// reach it while its removal waits for current users.
	bool gone;
};

// Guards the whole tree and every users count.
static pthread_mutex_t proc_lock = PTHREAD_MUTEX_INITIALIZER;
// put_entry broadcasts this each time a user leaves, which wakes any unlink_tree waiting for users
// to drop to zero.
static pthread_cond_t proc_idle = PTHREAD_COND_INITIALIZER;
// Unnamed root that a NULL parent stands for. lookup never returns it.
static struct proc_dir_entry proc_root = { .name = "", .dir = true };

// Matches on length plus strncmp, so a path component that is not NUL-terminated, such as "a"
// inside "a/b", matches the name "a" but not "ab". Gone entries are skipped. The caller holds
// proc_lock.
static struct proc_dir_entry *child_named(struct proc_dir_entry *dir,
					  const char *name, size_t len)
{
	struct proc_dir_entry *e;

	for (e = dir->child; e; e = e->next)
		if (!e->gone && strlen(e->name) == len &&
		    !strncmp(e->name, name, len))
			return e;
	return NULL;
}

static struct proc_dir_entry *add_entry(const char *name,
					struct proc_dir_entry *parent,
					bool dir)
{
	struct proc_dir_entry *e;

	if (!parent)
		parent = &proc_root;
	// Names containing '/' are refused because lookup would split them and never find them. Names
	// of 64 or more characters would not fit in name[64] with the NUL.
	if (!name || !*name || strchr(name, '/') || strlen(name) >= 64)
		return NULL;
	pthread_mutex_lock(&proc_lock);
	// Duplicate names among live siblings are refused with a warning and a NULL result.
	if (child_named(parent, name, strlen(name))) {
		pthread_mutex_unlock(&proc_lock);
		printk(KERN_WARNING "proc_dir_entry '%s/%s' already registered\n",
		       parent->name, name);
		return NULL;
	}
	e = calloc(1, sizeof(*e));
	if (e) {
		strcpy(e->name, name);
		e->parent = parent;
		e->dir = dir;
		e->next = parent->child;
		parent->child = e;
	}
	pthread_mutex_unlock(&proc_lock);
	return e;
}

struct proc_dir_entry *proc_mkdir(const char *name,
				  struct proc_dir_entry *parent)
{
	return add_entry(name, parent, true);
}

struct proc_dir_entry *proc_create_data(const char *name, umode_t mode,
					struct proc_dir_entry *parent,
					const struct proc_ops *ops, void *data)
{
	struct proc_dir_entry *e = add_entry(name, parent, false);

	(void)mode;
	// If calloc fails, NULL comes back from add_entry and nothing is set.
	if (e) {
		e->ops = ops;
		e->data = data;
	}
	return e;
}

/* unlinks e and its children, waiting for users; proc_lock held */
static void unlink_tree(struct proc_dir_entry *e)
{
	struct proc_dir_entry **pp;

	// Children go first, depth-first. Each recursive call unlinks e->child, so the loop ends and
	// every descendant is freed before e.
	while (e->child)
		unlink_tree(e->child);
	e->gone = true;
	// pthread_cond_wait gives up proc_lock while it sleeps, which lets put_entry take the lock and
	// decrement users.
	while (e->users)
		pthread_cond_wait(&proc_idle, &proc_lock);
	// Walks the sibling list through pointers to the links, so removing the first child updates
	// parent->child itself.
	for (pp = &e->parent->child; *pp; pp = &(*pp)->next) {
		if (*pp == e) {
			*pp = e->next;
			break;
		}
	}
	free(e);
}

// Searches only the direct children of parent, removes the whole subtree, and blocks until every
// user of it has left.
void remove_proc_entry(const char *name, struct proc_dir_entry *parent)
{
	struct proc_dir_entry *e;

	if (!parent)
		parent = &proc_root;
	pthread_mutex_lock(&proc_lock);
	e = child_named(parent, name, strlen(name));
	if (e)
		unlink_tree(e);
	pthread_mutex_unlock(&proc_lock);
	if (!e)
		printk(KERN_WARNING "remove_proc_entry: removing non-empty or missing '%s'\n",
		       name);
}

// Ignores NULL. Otherwise pde must still be live, because it is used without being looked up.
void proc_remove(struct proc_dir_entry *pde)
{
	if (!pde)
		return;
	pthread_mutex_lock(&proc_lock);
	unlink_tree(pde);
	pthread_mutex_unlock(&proc_lock);
}

// file_open sets i_private to the entry's data.
void *pde_data(const struct inode *inode)
{
	return inode->i_private;
}

// Descends one '/'-separated component at a time; the caller holds proc_lock. For "driver/rtc",
// the first pass matches 6 characters and skips 7, and the second matches "rtc". An empty
// component, as in "a//b", has length 0 and matches nothing, because names are never empty.
static struct proc_dir_entry *lookup(const char *path)
{
	struct proc_dir_entry *e = &proc_root;

	while (e && *path) {
		const char *slash = strchr(path, '/');
		size_t len = slash ? (size_t)(slash - path) : strlen(path);

		e = child_named(e, path, len);
		path += len + (slash ? 1 : 0);
	}
	// The root is never returned, so an empty path counts as missing.
	return e == &proc_root ? NULL : e;
}

// Only files are counted and returned. A directory gives NULL, the same as a missing path.
static struct proc_dir_entry *get_entry(const char *path)
{
	struct proc_dir_entry *e;

	pthread_mutex_lock(&proc_lock);
	e = lookup(path);
	if (e && !e->dir)
		e->users++;
	else if (e)
		e = NULL;
	pthread_mutex_unlock(&proc_lock);
	return e;
}

static void put_entry(struct proc_dir_entry *e)
{
	pthread_mutex_lock(&proc_lock);
	e->users--;
	pthread_cond_broadcast(&proc_idle);
	pthread_mutex_unlock(&proc_lock);
}

// Unlike get_entry, this also reports true for directories.
bool ksim_proc_exists(const char *path)
{
	bool r;

	pthread_mutex_lock(&proc_lock);
	r = lookup(path) != NULL;
	pthread_mutex_unlock(&proc_lock);
	return r;
}

// Zeroes the caller's inode and file, links them to the entry, then runs the driver's proc_open if
// it has one.
static int file_open(struct proc_dir_entry *e, struct inode *ino,
		     struct file *f)
{
	memset(ino, 0, sizeof(*ino));
	memset(f, 0, sizeof(*f));
	ino->i_private = e->data;
	ino->pde = e;
	f->f_inode = ino;
	return e->ops->proc_open ? e->ops->proc_open(ino, f) : 0;
}

static void file_release(struct proc_dir_entry *e, struct inode *ino,
			 struct file *f)
{
	if (e->ops->proc_release)
		e->ops->proc_release(ino, f);
}

/* looks the entry up and opens it; -errno when that fails */
static int open_path(const char *path, bool writing,
		     struct proc_dir_entry **pe, struct inode *ino,
		     struct file *f)
{
	struct proc_dir_entry *e = get_entry(path);
	int ret;

	if (!e)
		return -ENOENT;
	// Writing needs proc_write and reading needs proc_read; otherwise the result is -EIO.
	if (!(writing ? e->ops->proc_write != NULL : e->ops->proc_read != NULL)) {
		put_entry(e);
		return -EIO;
	}
	ret = file_open(e, ino, f);
	if (ret) {
		put_entry(e);
		return ret;
	}
	*pe = e;
	return 0;
}

static void close_path(struct proc_dir_entry *e, struct inode *ino,
		       struct file *f)
{
	// Release runs before put_entry, so the entry cannot be freed while proc_release is still
	// running.
	file_release(e, ino, f);
	put_entry(e);
}

// Returns the bytes read, up to size, or a negative error. An error from proc_read discards the
// bytes already read.
ssize_t ksim_proc_read(const char *path, char *buf, size_t size)
{
	struct proc_dir_entry *e;
	struct inode ino;
	struct file f;
	ssize_t total = 0, n;
	loff_t pos = 0;
	int ret = open_path(path, false, &e, &ino, &f);

	if (ret)
		return ret;
	/* read(2) in small pieces until end of file, like cat */
	while ((size_t)total < size) {
		// Reads at most 7 bytes at a time, so a handler must resume at *pos. For example, a size
		// of 20 becomes reads of 7, 7 and 6 bytes.
		size_t want = min(size - (size_t)total, (size_t)7);

		n = e->ops->proc_read(&f, buf + total, want, &pos);
		if (n < 0) {
			total = n;
			break;
		}
		// A return of zero means end of file.
		if (n == 0)
			break;
		total += n;
	}
	close_path(e, &ino, &f);
	return total;
}

ssize_t ksim_proc_write(const char *path, const char *data, size_t len)
{
	struct proc_dir_entry *e;
	struct inode ino;
	struct file f;
	loff_t pos = 0;
	ssize_t n;
	int ret = open_path(path, true, &e, &ino, &f);

	if (ret)
		return ret;
	// The whole write goes to a single proc_write call starting at position 0.
	n = e->ops->proc_write(&f, data, len, &pos);
	close_path(e, &ino, &f);
	return n;
}

/* ---- seq_file ---- */

void seq_printf(struct seq_file *m, const char *fmt, ...)
{
	va_list ap;
	size_t room;
	int n;

	// Once the buffer is full, further output is dropped. count == size is the overflow marker
	// that seq_read tests.
	if (m->count >= m->size)
		return;
	room = m->size - m->count;
	va_start(ap, fmt);
	n = vsnprintf(m->buf + m->count, room, fmt, ap);
	va_end(ap);
	// On truncated or failed output, count is set to size. seq_read then doubles the buffer and
	// runs show again.
	if (n < 0 || (size_t)n >= room)
		m->count = m->size; /* overflow: the buffer grows and retries */
	else
		m->count += (size_t)n;
}

void seq_puts(struct seq_file *m, const char *s)
{
	// Passing s through "%s" keeps any '%' in s from being read as a format.
	seq_printf(m, "%s", s);
}

// The buffer is allocated later, by the first seq_read. The seq_file belongs to file->private_data
// until single_release frees it.
int single_open(struct file *file, int (*show)(struct seq_file *m, void *v),
		void *data)
{
	struct seq_file *m = calloc(1, sizeof(*m));

	if (!m)
		return -ENOMEM;
	m->show = show;
	m->private = data;
	file->private_data = m;
	return 0;
}

int single_release(struct inode *inode, struct file *file)
{
	struct seq_file *m = file->private_data;

	(void)inode;
	if (m)
		free(m->buf);
	free(m);
	file->private_data = NULL;
	return 0;
}

ssize_t seq_read(struct file *file, char __user *buf, size_t size,
		 loff_t *ppos)
{
	struct seq_file *m = file->private_data;
	size_t n;

	// The first read runs show into a 256-byte buffer and doubles it until the output fits. With
	// 300 bytes of output, 256 overflows and 512 holds it. Later reads copy from this cached text.
	if (!m->filled) {
		size_t sz = 256;
		int ret;

		for (;;) {
			free(m->buf);
			m->buf = malloc(sz);
			if (!m->buf)
				return -ENOMEM;
			m->size = sz;
			m->count = 0;
			ret = m->show(m, NULL);
			// filled stays false here, so the next read runs show again.
			if (ret < 0)
				return ret;
			if (m->count < m->size)
				break;
			sz *= 2;
		}
		m->filled = true;
	}
	if (*ppos < 0)
		return -EINVAL;
	// A position at or past the end returns 0, meaning end of file.
	if ((size_t)*ppos >= m->count)
		return 0;
	// With count 10, *ppos 7 and size 7, this copies 3 bytes.
	n = min(size, m->count - (size_t)*ppos);
	memcpy(buf, m->buf + *ppos, n);
	*ppos += (loff_t)n;
	return (ssize_t)n;
}

loff_t seq_lseek(struct file *file, loff_t offset, int whence)
{
	(void)whence;
	file->f_pos = offset;
	return offset;
}

unsigned long copy_from_user(void *to, const void __user *from,
			     unsigned long n)
{
	// User and kernel memory share one address space here. The result 0 means no bytes were left
	// uncopied.
	memcpy(to, from, n);
	return 0;
}

unsigned long copy_to_user(void __user *to, const void *from,
			   unsigned long n)
{
	memcpy(to, from, n);
	return 0;
}

/* ---- numbers, with the kernel's rules: one trailing newline allowed ---- */

static int parse_ull(const char *s, unsigned int base, unsigned long long *res)
{
	unsigned long long v = 0;
	unsigned int b = base;
	bool any = false;

	// Accepts a single leading '+'. A '-' is handled only by kstrtol.
	if (*s == '+')
		s++;
	// With base 0, "0x" followed by a hex digit selects 16 and a leading "0" selects 8; otherwise
	// the base is 10. In "0x" with no digit after it, the 'x' becomes digit 33, which base 8
	// rejects.
	if (b == 0) {
		if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') &&
		    isxdigit((unsigned char)s[2])) {
			b = 16;
			s += 2;
		} else if (s[0] == '0') {
			b = 8;
		} else {
			b = 10;
		}
	} else if (b == 16 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
		s += 2;
	}
	// Parsing stops at the NUL or at a newline.
	for (; *s && *s != '\n'; s++) {
		unsigned int d;

		// Letters map to 10..35, so the base check below rejects any letter that is out of range.
		if (*s >= '0' && *s <= '9')
			d = (unsigned int)(*s - '0');
		else if (*s >= 'a' && *s <= 'z')
			d = (unsigned int)(*s - 'a' + 10);
		else if (*s >= 'A' && *s <= 'Z')
			d = (unsigned int)(*s - 'A' + 10);
		else
			return -EINVAL;
		if (d >= b)
			return -EINVAL;
		// v*b+d stays within ULLONG_MAX only if v <= (ULLONG_MAX-d)/b. In base 10,
		// "18446744073709551615" passes and "18446744073709551616" gives -ERANGE.
		if (v > (ULLONG_MAX - d) / b)
			return -ERANGE;
		v = v * b + d;
		any = true;
	}
	// A string with no digits, such as "" or "\n", is rejected. A newline is allowed only as the
	// very last character: "5\n" parses, but "5\nx" does not.
	if (!any || (*s == '\n' && s[1]))
		return -EINVAL;
	*res = v;
	return 0;
}

int kstrtoul(const char *s, unsigned int base, unsigned long *res)
{
	unsigned long long v;
	int ret = parse_ull(s, base, &v);

	if (ret)
		return ret;
	*res = (unsigned long)v;
	return 0;
}

int kstrtouint(const char *s, unsigned int base, unsigned int *res)
{
	unsigned long long v;
	int ret = parse_ull(s, base, &v);

	if (ret)
		return ret;
	// Parsing succeeded, but the value must still fit in an unsigned int.
	if (v > UINT_MAX)
		return -ERANGE;
	*res = (unsigned int)v;
	return 0;
}

int kstrtol(const char *s, unsigned int base, long *res)
{
	unsigned long long v;
	int ret;

	if (*s == '-') {
		ret = parse_ull(s + 1, base, &v);
		if (ret)
			return ret;
		// The magnitude may reach LONG_MAX + 1, so LONG_MIN itself parses.
		if (v > (unsigned long long)LONG_MAX + 1)
			return -ERANGE;
		*res = (long)(0 - v);
		return 0;
	}
	ret = parse_ull(s, base, &v);
	if (ret)
		return ret;
	if (v > LONG_MAX)
		return -ERANGE;
	*res = (long)v;
	return 0;
}

int kstrtoint(const char *s, unsigned int base, int *res)
{
	long v;
	int ret = kstrtol(s, base, &v);

	if (ret)
		return ret;
	// With a 32-bit int, "-2147483649" parses as a long but is rejected here.
	if (v < INT_MIN || v > INT_MAX)
		return -ERANGE;
	*res = (int)v;
	return 0;
}

/* ---- reset between tests ---- */

void ksim_reset(void)
{
	// Returns each simulator subsystem to its start state, so logs, faults and context violations
	// from one test do not carry into the next. The last call sets the tick rate back to 250.
	ksim_log_clear();
	ksim_input_clear();
	ksim_input_on_unregister(NULL, NULL);
	ksim_mmio_clear_log();
	ksim_fault_clear_all();
	ksim_context_reset();
	ksim_power_reset();
	ksim_set_hz(250);
}
