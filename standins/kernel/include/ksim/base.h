/* SPDX-License-Identifier: GPL-2.0 */
/*
 * ksim: the part of the kernel's API that the driver sources use, on POSIX
 * threads. Every linux/... header of ksim includes this one.
 */
#ifndef KSIM_BASE_H
#define KSIM_BASE_H

#include <stdarg.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Kernel integer names map straight onto the <stdint.h> types, so u32 is exactly uint32_t and s64
   exactly int64_t. */
typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;
typedef uint64_t phys_addr_t;
typedef uint64_t resource_size_t;
typedef int64_t time64_t;
typedef unsigned int gfp_t;
typedef int64_t ksim_loff_t;
/* loff_t is a macro rather than a typedef, so every later use of loff_t names ksim_loff_t,
   whatever <sys/types.h> declared under that name. */
#define loff_t ksim_loff_t

#define __iomem
#define __user
#define __force
#define __init
#define __exit
/* The annotations the compiler can check become GCC/Clang attributes. __printf(a, b) makes
   argument a a printf format, checked against the arguments from position b on. */
#define __must_check __attribute__((warn_unused_result))
#define __printf(a, b) __attribute__((format(printf, a, b)))
#define __noreturn __attribute__((noreturn))
#define __always_unused __attribute__((unused))
#define __maybe_unused __attribute__((unused))

#define BIT(n) (1UL << (n))
#define ARRAY_SIZE(a) (sizeof(a) / sizeof((a)[0]))
/* Steps back from a pointer to a member to its enclosing struct. If the member sits at offset 16,
   a pointer p to it yields (type *)((char *)p - 16), so ptr must really point into a type object. */
#define container_of(ptr, type, member) \
	((type *)((char *)(ptr) - offsetof(type, member)))
#ifndef __cplusplus
/* names that C++ headers use for their own members */
#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)
/* min and max expand their arguments more than once, so an argument with side effects, such as
   i++, runs twice. */
#define min(a, b) ((a) < (b) ? (a) : (b))
#define max(a, b) ((a) > (b) ? (a) : (b))
#endif
/* Both sides are cast to t before the comparison, so min_t(u8, 300, 5) compares 44 with 5. */
#define min_t(t, a, b) ((t)(a) < (t)(b) ? (t)(a) : (t)(b))
#define max_t(t, a, b) ((t)(a) > (t)(b) ? (t)(a) : (t)(b))

/*
 * Once-accessors and barriers. The accessors are acquire/release atomics so
 * that ThreadSanitizer sees the ordering the kernel's barriers give.
 */
#define READ_ONCE(x) __atomic_load_n(&(x), __ATOMIC_ACQUIRE)
/* The value is cast to the type of x before the release store. A READ_ONCE that sees the stored
   value also sees every write made before it. */
#define WRITE_ONCE(x, v) \
	__atomic_store_n(&(x), (__typeof__(x))(v), __ATOMIC_RELEASE)
#define smp_wmb() __atomic_thread_fence(__ATOMIC_RELEASE)
#define smp_rmb() __atomic_thread_fence(__ATOMIC_ACQUIRE)
#define smp_mb() __atomic_thread_fence(__ATOMIC_SEQ_CST)
/* barrier() only keeps the compiler from moving memory accesses across it; it emits no fence
   instruction. */
#define barrier() __asm__ __volatile__("" ::: "memory")
/* cpu_relax() yields the thread, so a busy-wait loop lets the thread it waits on run. */
#define cpu_relax() sched_yield()

#define MAX_ERRNO 4095
/* Error pointers take the top MAX_ERRNO values of the address space. ERR_PTR(-EINVAL) is -22 as a
   pointer, which as unsigned long is not below (unsigned long)-4095, so IS_ERR is true. NULL and
   ordinary addresses lie below that range. */
#define IS_ERR_VALUE(x) ((unsigned long)(x) >= (unsigned long)-MAX_ERRNO)
static inline void *ERR_PTR(long error)
{
	return (void *)error;
}

static inline long PTR_ERR(const void *ptr)
{
	return (long)ptr;
}

static inline bool IS_ERR(const void *ptr)
{
	return IS_ERR_VALUE((unsigned long)ptr);
}

/* One test for callers that may get either NULL or an error pointer. */
static inline bool IS_ERR_OR_NULL(const void *ptr)
{
	return !ptr || IS_ERR(ptr);
}

/* printk */
#define KERN_SOH "\001"
/* Each level is the start-of-header byte followed by a level character, joined to the format by
   string-literal concatenation. For example, KERN_ERR "x" becomes "\0013x", while KERN_DEFAULT
   adds nothing. */
#define KERN_EMERG KERN_SOH "0"
#define KERN_ALERT KERN_SOH "1"
#define KERN_CRIT KERN_SOH "2"
#define KERN_ERR KERN_SOH "3"
#define KERN_WARNING KERN_SOH "4"
#define KERN_NOTICE KERN_SOH "5"
#define KERN_INFO KERN_SOH "6"
#define KERN_DEBUG KERN_SOH "7"
#define KERN_DEFAULT ""
#define KERN_CONT KERN_SOH "c"
__printf(1, 2) int printk(const char *fmt, ...);
int vprintk(const char *fmt, va_list args);
#ifndef pr_fmt
/* A source that defines pr_fmt before including this header gets its prefix on every pr_* message
   except pr_cont, which passes fmt unchanged. */
#define pr_fmt(fmt) fmt
#endif
#define pr_err(fmt, ...) printk(KERN_ERR pr_fmt(fmt), ##__VA_ARGS__)
#define pr_warn(fmt, ...) printk(KERN_WARNING pr_fmt(fmt), ##__VA_ARGS__)
#define pr_notice(fmt, ...) printk(KERN_NOTICE pr_fmt(fmt), ##__VA_ARGS__)
#define pr_info(fmt, ...) printk(KERN_INFO pr_fmt(fmt), ##__VA_ARGS__)
#define pr_debug(fmt, ...) printk(KERN_DEBUG pr_fmt(fmt), ##__VA_ARGS__)
#define pr_cont(fmt, ...) printk(KERN_CONT fmt, ##__VA_ARGS__)
int scnprintf(char *buf, size_t size, const char *fmt, ...);

/* memory */
#define GFP_KERNEL 0x1u
#define GFP_ATOMIC 0x2u
void *kmalloc(size_t size, gfp_t flags);
void *kzalloc(size_t size, gfp_t flags);
void kfree(const void *p);
ssize_t strscpy(char *dst, const char *src, size_t size);

/* bit operations on unsigned long bitmaps */
#define BITS_PER_LONG 64
/* For bit 70, BIT_WORD gives word 1 and BIT_MASK gives 1UL << 6. BITS_TO_LONGS rounds up, so 65
   bits need 2 longs. */
#define BIT_WORD(nr) ((nr) / BITS_PER_LONG)
#define BIT_MASK(nr) (1UL << ((nr) % BITS_PER_LONG))
#define BITS_TO_LONGS(n) (((n) + BITS_PER_LONG - 1) / BITS_PER_LONG)
/* A plain read-modify-write, so it holds only where no other thread updates the same word at the
   same time. */
static inline void __set_bit(unsigned int nr, unsigned long *addr)
{
	addr[BIT_WORD(nr)] |= BIT_MASK(nr);
}

/* set_bit and clear_bit are atomic read-modify-writes, so concurrent changes to other bits of the
   same word are not lost. */
static inline void set_bit(unsigned int nr, unsigned long *addr)
{
	__atomic_fetch_or(&addr[BIT_WORD(nr)], BIT_MASK(nr), __ATOMIC_SEQ_CST);
}

static inline void clear_bit(unsigned int nr, unsigned long *addr)
{
	__atomic_fetch_and(&addr[BIT_WORD(nr)], ~BIT_MASK(nr), __ATOMIC_SEQ_CST);
}

/* A relaxed load: the bit is read atomically, but no other memory access is ordered around it. */
static inline bool test_bit(unsigned int nr, const unsigned long *addr)
{
	return (__atomic_load_n(&addr[BIT_WORD(nr)], __ATOMIC_RELAXED) &
		BIT_MASK(nr)) != 0;
}

/* modules */
struct module;
/* THIS_MODULE is a null pointer, so every owner passed through it is NULL. */
#define THIS_MODULE ((struct module *)0)
#ifndef KBUILD_MODNAME
#define KBUILD_MODNAME "ksim"
#endif
typedef int (*ksim_initcall_t)(void);
typedef void (*ksim_exitcall_t)(void);
void ksim_register_init(const char *mod, ksim_initcall_t fn);
void ksim_register_exit(const char *mod, ksim_exitcall_t fn);
/* module_init and module_exit each emit a constructor that runs before main and only registers fn
   under KBUILD_MODNAME. The constructor's name is built from fn, so one source cannot register the
   same fn twice. */
#define module_init(fn)                                                   \
	static void __attribute__((constructor)) __ksim_init_##fn(void)   \
	{                                                                 \
		ksim_register_init(KBUILD_MODNAME, fn);                    \
	}
#define module_exit(fn)                                                   \
	static void __attribute__((constructor)) __ksim_exit_##fn(void)   \
	{                                                                 \
		ksim_register_exit(KBUILD_MODNAME, fn);                    \
	}
/* Module metadata, parameters and exports expand to nothing, so a module_param variable keeps its
   initial value. */
#define MODULE_LICENSE(x)
#define MODULE_DESCRIPTION(x)
#define MODULE_AUTHOR(x)
#define MODULE_ALIAS(x)
#define MODULE_SOFTDEP(x)
#define MODULE_DEVICE_TABLE(type, name)
#define MODULE_PARM_DESC(name, text)
#define module_param(name, type, perm)
#define EXPORT_SYMBOL(sym)
#define EXPORT_SYMBOL_GPL(sym)

/* errno values the kernel has and libc lacks */
#ifndef ERESTARTSYS
#define ERESTARTSYS 512
#endif

#ifdef __cplusplus
}
#endif

#endif /* KSIM_BASE_H */
