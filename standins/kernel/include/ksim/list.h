/* SPDX-License-Identifier: GPL-2.0 */
/* ksim: doubly linked lists as in the kernel. */
#ifndef KSIM_LIST_H
#define KSIM_LIST_H

#include <ksim/base.h>

/* Node of a circular, intrusive list that is embedded in the entry it links. A head is a node with
   no entry around it. An empty list's head points at itself in both directions. */
struct list_head {
	struct list_head *next, *prev;
};

#define LIST_HEAD_INIT(name) { &(name), &(name) }
#define LIST_HEAD(name) struct list_head name = LIST_HEAD_INIT(name)

/* Makes the list empty. A head not defined with LIST_HEAD needs this call before any add or test. */
static inline void INIT_LIST_HEAD(struct list_head *list)
{
	list->next = list;
	list->prev = list;
}

/* Links entry between the current last node and head. Adding with this and then taking head->next
   therefore gives first-in, first-out order. */
static inline void list_add_tail(struct list_head *entry,
				 struct list_head *head)
{
	entry->prev = head->prev;
	entry->next = head;
	head->prev->next = entry;
	head->prev = entry;
}

/* Links entry right after head, so the newest entry is the first one iterated. */
static inline void list_add(struct list_head *entry, struct list_head *head)
{
	entry->next = head->next;
	entry->prev = head;
	head->next->prev = entry;
	head->next = entry;
}

/* After unlinking, the entry points at itself, so list_empty on it is true and a second list_del
   on it changes nothing. */
static inline void list_del(struct list_head *entry)
{
	entry->prev->next = entry->next;
	entry->next->prev = entry->prev;
	entry->next = entry;
	entry->prev = entry;
}

/* Only head->next is tested; an empty list has next == head. */
static inline int list_empty(const struct list_head *head)
{
	return head->next == head;
}

#define list_entry(ptr, type, member) container_of(ptr, type, member)
#define list_first_entry_or_null(head, type, member) \
	(list_empty(head) ? NULL : list_entry((head)->next, type, member))
/* The body must not unlink pos, because the next step reads pos->member.next. */
#define list_for_each_entry(pos, head, member)                              \
	for (pos = list_entry((head)->next, __typeof__(*pos), member);      \
	     &pos->member != (head);                                        \
	     pos = list_entry(pos->member.next, __typeof__(*pos), member))
/* The next entry is fetched into n before the body runs, so the body may list_del or free pos, but
   not n. */
#define list_for_each_entry_safe(pos, n, head, member)                      \
	for (pos = list_entry((head)->next, __typeof__(*pos), member),      \
	    n = list_entry(pos->member.next, __typeof__(*pos), member);     \
	     &pos->member != (head);                                        \
	     pos = n, n = list_entry(n->member.next, __typeof__(*n), member))

#endif /* KSIM_LIST_H */
