/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ksim: register access, interrupts, platform devices, input, proc files.
 */
#ifndef KSIM_DEV_H
#define KSIM_DEV_H

#include <ksim/base.h>
#include <ksim/list.h>

#ifdef __cplusplus
extern "C" {
#endif

/* register access: ioremap gives a token that readl/writel dispatch */
void __iomem *ioremap(phys_addr_t addr, size_t size);
void iounmap(volatile void __iomem *addr);
u32 readl(const volatile void __iomem *addr);
void writel(u32 value, volatile void __iomem *addr);
/* The io*32 and _relaxed forms all call readl/writel, so relaxed accesses are ordered exactly like
   plain ones. */
#define ioread32(a) readl(a)
#define iowrite32(v, a) writel(v, a)
#define readl_relaxed(a) readl(a)
#define writel_relaxed(v, a) writel(v, a)

/* interrupts */
typedef enum irqreturn {
	IRQ_NONE = 0,
	IRQ_HANDLED = 1,
	IRQ_WAKE_THREAD = 2,
} irqreturn_t;
/* The handler gets the interrupt number and the dev pointer given when it was requested. free_irq
   takes the same dev to name which handler to release. */
typedef irqreturn_t (*irq_handler_t)(int irq, void *dev);
#define IRQF_SHARED 0x80u
#define IRQF_NO_THREAD 0x10000u
int request_threaded_irq(unsigned int irq, irq_handler_t handler,
			 irq_handler_t thread_fn, unsigned long flags,
			 const char *name, void *dev);
/* request_irq is request_threaded_irq with no thread function, so the handler given here does all
   the work. */
static inline int request_irq(unsigned int irq, irq_handler_t handler,
			      unsigned long flags, const char *name, void *dev)
{
	return request_threaded_irq(irq, handler, NULL, flags, name, dev);
}
const void *free_irq(unsigned int irq, void *dev);

/* platform bus and device-tree matching */
struct of_device_id {
	/* Match fields are fixed-size arrays, so a compatible string must fit in 127 characters plus
	   its terminator. */
	char name[32];
	char type[32];
	char compatible[128];
	const void *data;
};

#define IORESOURCE_IO 0x100u
#define IORESOURCE_MEM 0x200u
#define IORESOURCE_IRQ 0x400u

struct resource {
	resource_size_t start;
	resource_size_t end;
	const char *name;
	unsigned long flags;
};

struct device_driver {
	const char *name;
	struct module *owner;
	const struct of_device_id *of_match_table;
};

struct device {
	struct device_driver *driver;
	void *driver_data;
	const char *of_compatible; /* stands in for the device-tree node */
	bool wakeup;
};

struct platform_device {
	const char *name;
	int id;
	struct device dev;
	u32 num_resources;
	struct resource *resource;
};

struct platform_driver {
	int (*probe)(struct platform_device *pdev);
	int (*remove)(struct platform_device *pdev);
	struct device_driver driver;
};

int __platform_driver_register(struct platform_driver *drv,
			       struct module *owner);
/* platform_driver_register passes THIS_MODULE, so the owner argument is always NULL through this
   macro. */
#define platform_driver_register(drv) \
	__platform_driver_register(drv, THIS_MODULE)
void platform_driver_unregister(struct platform_driver *drv);
struct resource *platform_get_resource(struct platform_device *pdev,
				       unsigned int type, unsigned int num);
/* Driver data lives in dev.driver_data, so platform_get_drvdata returns whatever
   platform_set_drvdata last stored on the same pdev. */
static inline void platform_set_drvdata(struct platform_device *pdev,
					void *data)
{
	pdev->dev.driver_data = data;
}

static inline void *platform_get_drvdata(const struct platform_device *pdev)
{
	return pdev->dev.driver_data;
}

/* input */
#define EV_SYN 0x00
#define EV_KEY 0x01
#define EV_REP 0x14
#define EV_MAX 0x1f
/* EV_CNT is 32 and KEY_CNT is 768, so evbit takes one unsigned long and keybit twelve. A code must
   be below its count to fit its bitmap. */
#define EV_CNT (EV_MAX + 1)
#define SYN_REPORT 0
#define KEY_POWER 116
#define KEY_MAX 0x2ff
#define KEY_CNT (KEY_MAX + 1)

struct input_dev {
	const char *name;
	unsigned long evbit[BITS_TO_LONGS(EV_CNT)];
	unsigned long keybit[BITS_TO_LONGS(KEY_CNT)];
	void *keycode;
	unsigned int keycodemax;
	unsigned int keycodesize;
	bool registered;
};

struct input_dev *input_allocate_device(void);
void input_free_device(struct input_dev *dev);
int __must_check input_register_device(struct input_dev *dev);
void input_unregister_device(struct input_dev *dev);
void input_event(struct input_dev *dev, unsigned int type, unsigned int code,
		 int value);
static inline void input_sync(struct input_dev *dev)
{
	/* Closes a group of reported events with an EV_SYN/SYN_REPORT event of value 0. */
	input_event(dev, EV_SYN, SYN_REPORT, 0);
}

static inline void input_report_key(struct input_dev *dev, unsigned int code,
				    int value)
{
	/* !!value folds any nonzero state to 1, so input_report_key(dev, KEY_POWER, 5) sends value 1
	   and 0 stays 0. */
	input_event(dev, EV_KEY, code, !!value);
}

/* files, seq_file and proc */
struct inode {
	void *i_private;
	struct proc_dir_entry *pde;
};

struct file {
	void *private_data;
	loff_t f_pos;
	struct inode *f_inode;
};

static inline struct inode *file_inode(const struct file *f)
{
	return f->f_inode;
}

struct seq_file {
	char *buf;
	size_t size;
	size_t count;
#ifdef __cplusplus
	/* private is a C++ keyword, so C++ code sees the member as private_. The layout is the same,
	   so C and C++ code share one struct. */
	void *private_;
#else
	void *private;
#endif
	int (*show)(struct seq_file *m, void *v);
	bool filled;
};

__printf(2, 3) void seq_printf(struct seq_file *m, const char *fmt, ...);
void seq_puts(struct seq_file *m, const char *s);
int single_open(struct file *file, int (*show)(struct seq_file *m, void *v),
		void *data);
int single_release(struct inode *inode, struct file *file);
ssize_t seq_read(struct file *file, char __user *buf, size_t size,
		 loff_t *ppos);
loff_t seq_lseek(struct file *file, loff_t offset, int whence);

typedef unsigned short umode_t;

/* proc_create_data ties these callbacks and a data pointer to an entry; the callbacks get the data
   back through pde_data(inode). */
struct proc_ops {
	int (*proc_open)(struct inode *inode, struct file *file);
	ssize_t (*proc_read)(struct file *file, char __user *buf, size_t size,
			     loff_t *ppos);
	ssize_t (*proc_write)(struct file *file, const char __user *buf,
			      size_t size, loff_t *ppos);
	loff_t (*proc_lseek)(struct file *file, loff_t offset, int whence);
	int (*proc_release)(struct inode *inode, struct file *file);
};

struct proc_dir_entry *proc_mkdir(const char *name,
				  struct proc_dir_entry *parent);
struct proc_dir_entry *proc_create_data(const char *name, umode_t mode,
					struct proc_dir_entry *parent,
					const struct proc_ops *ops, void *data);
void remove_proc_entry(const char *name, struct proc_dir_entry *parent);
void proc_remove(struct proc_dir_entry *pde);
void *pde_data(const struct inode *inode);

/* As in the kernel, these return the number of bytes not copied, so 0 means the whole range was
   copied. */
unsigned long copy_from_user(void *to, const void __user *from,
			     unsigned long n);
unsigned long copy_to_user(void __user *to, const void *from,
			   unsigned long n);

int kstrtouint(const char *s, unsigned int base, unsigned int *res);
int kstrtoint(const char *s, unsigned int base, int *res);
int kstrtoul(const char *s, unsigned int base, unsigned long *res);
int kstrtol(const char *s, unsigned int base, long *res);
/* Aliases that pass a u32 or s32 pointer straight to the unsigned int and int parsers. */
#define kstrtou32(s, b, r) kstrtouint(s, b, r)
#define kstrtos32(s, b, r) kstrtoint(s, b, r)

#ifdef __cplusplus
}
#endif

#endif /* KSIM_DEV_H */
