/*
 * ulayer: the kernel interfaces that iscsi_tokenlink uses, mapped onto POSIX so that the same
 * module sources build and run as an ordinary user-space program for testing.
 *
 * Sockets are non-blocking descriptors whose blocking calls wait with poll(); kernel threads are
 * pthreads with a task record (signals, stop request, reference count); completions, spinlocks,
 * read-write semaphores and work queues are built on pthread primitives; jiffies are a virtual
 * clock that only the test moves on, so that every time-out lasts exactly its module time.
 *
 * Only the module's C sources see the short kernel macro names (current, jiffies, likely ...);
 * C++ tests include this header for the types and the ulayer_* controls.
 */
#ifndef ULAYER_H
#define ULAYER_H

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#ifndef __cplusplus
#include <stdbool.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The kernel's own spellings: u64 is unsigned long long on every architecture. */
typedef unsigned char u8;
typedef unsigned short u16;
typedef unsigned int u32;
typedef unsigned long long u64;
typedef signed int s32;
typedef signed long long s64;
typedef unsigned int __be32;
typedef unsigned long long __be64;
typedef unsigned int gfp_t;

#define HZ 250
/* Like the kernel, jiffies start five minutes before wrapping so that wrap bugs show early. */
#define INITIAL_JIFFIES ((unsigned long)(unsigned int)(-300 * HZ))

#define ERESTARTSYS 512
#define PF_KTHREAD 0x00200000u
#define GFP_KERNEL 0x1u
#define GFP_ATOMIC 0x2u
#define U64_MAX UINT64_MAX
#ifndef ARPHRD_LOOPBACK
#define ARPHRD_LOOPBACK 772
#endif

#define cpu_to_be32(x) htobe32(x)
#define be32_to_cpu(x) be32toh(x)
#define cpu_to_be64(x) htobe64(x)
#define be64_to_cpu(x) be64toh(x)

/* ---- lists ---- */
struct list_head {
	struct list_head *next, *prev;
};

#define LIST_HEAD_INIT(name) { &(name), &(name) }
#define LIST_HEAD(name) struct list_head name = LIST_HEAD_INIT(name)

static inline void INIT_LIST_HEAD(struct list_head *h)
{
	h->next = h;
	h->prev = h;
}

static inline void __list_add(struct list_head *n, struct list_head *prev, struct list_head *next)
{
	next->prev = n;
	n->next = next;
	n->prev = prev;
	prev->next = n;
}

static inline void list_add(struct list_head *n, struct list_head *head)
{
	__list_add(n, head, head->next);
}

static inline void list_add_tail(struct list_head *n, struct list_head *head)
{
	__list_add(n, head->prev, head);
}

static inline void list_del_init(struct list_head *e)
{
	e->next->prev = e->prev;
	e->prev->next = e->next;
	INIT_LIST_HEAD(e);
}

static inline void list_del(struct list_head *e)
{
	list_del_init(e);
}

static inline int list_empty(const struct list_head *h)
{
	return h->next == h;
}

static inline void list_splice_init(struct list_head *list, struct list_head *head)
{
	if (!list_empty(list)) {
		struct list_head *first = list->next, *last = list->prev, *at = head->next;

		first->prev = head;
		head->next = first;
		last->next = at;
		at->prev = last;
		INIT_LIST_HEAD(list);
	}
}

/* ---- locks, completions ---- */
typedef struct {
	pthread_mutex_t m;
} spinlock_t;

#define DEFINE_SPINLOCK(name) spinlock_t name = { PTHREAD_MUTEX_INITIALIZER }
void spin_lock_init(spinlock_t *l);
void spin_lock(spinlock_t *l);
void spin_unlock(spinlock_t *l);

struct rw_semaphore {
	pthread_rwlock_t rw;
};

#define DECLARE_RWSEM(name) struct rw_semaphore name = { PTHREAD_RWLOCK_INITIALIZER }
void down_read(struct rw_semaphore *s);
void up_read(struct rw_semaphore *s);
int down_write_trylock(struct rw_semaphore *s);
void up_write(struct rw_semaphore *s);

struct completion {
	pthread_mutex_t m;
	pthread_cond_t c;
	unsigned int done;
};

void init_completion(struct completion *c);
void reinit_completion(struct completion *c);
void complete(struct completion *c);
void wait_for_completion(struct completion *c);

/* ---- tasks ---- */
struct task_struct {
	unsigned int flags;
	char comm[16];
	pthread_t tid;
	int usage;                 /* references; the running thread holds one */
	int (*fn)(void *);
	void *data;
	int exit_code;
	unsigned long allowed;     /* signals let through by allow_signal() */
	unsigned long pending;     /* sticky, as a kernel thread never dequeues signals */
	int should_stop;
	int sig_fd;                /* eventfd, readable once a signal is pending */
	int stop_fd;               /* eventfd, readable once kthread_stop() was called */
	int timer_fd;              /* eventfd of the task's timed waits, opened by the first one */
	int woken;
	int exited;
	pthread_mutex_t m;
	pthread_cond_t c;
	struct list_head all;      /* every live kernel-thread task, for ulayer_tasks_alive() */
};

struct task_struct *ulayer_current(void);
struct task_struct *kthread_create_on_node(int (*fn)(void *), void *data, int node,
					   const char *fmt, ...) __attribute__((format(printf, 4, 5)));
int wake_up_process(struct task_struct *t);
int kthread_stop(struct task_struct *t);
bool kthread_should_stop(void);
int send_sig(int sig, struct task_struct *t, int priv);
void allow_signal(int sig);
int signal_pending(struct task_struct *t);
void schedule(void);
void might_sleep(void);
/* Sleeps until kthread_stop() is called for the calling kernel thread. */
void ulayer_kthread_wait_for_stop(void);

/* ---- time ---- */
unsigned long ulayer_jiffies(void);
unsigned long msecs_to_jiffies(unsigned int m);
#define time_after(a, b) ((long)((b) - (a)) < 0)
#define time_before(a, b) time_after(b, a)

/* ---- memory ---- */
void *kmalloc(size_t size, gfp_t flags);
void *kzalloc(size_t size, gfp_t flags);
void kfree(const void *p);

/* ---- log ---- */
#define KERN_ERR "<3>"
#define KERN_INFO "<6>"
int printk(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
int __printk_ratelimit(const char *func);

/* ---- work ---- */
struct work_struct;
typedef void (*work_func_t)(struct work_struct *work);

struct work_struct {
	work_func_t func;
};

struct workqueue_struct;

struct delayed_work {
	struct work_struct work;
	struct workqueue_struct *wq;
	unsigned long due;
	int pending;
	struct list_head node;
};

#define INIT_DELAYED_WORK(dw, f) ulayer_init_delayed_work((dw), (f))
void ulayer_init_delayed_work(struct delayed_work *dw, work_func_t f);
int schedule_delayed_work(struct delayed_work *dw, unsigned long delay);
bool cancel_delayed_work_sync(struct delayed_work *dw);
void flush_scheduled_work(void);

static inline struct delayed_work *to_delayed_work(struct work_struct *w)
{
	return (struct delayed_work *)((char *)w - offsetof(struct delayed_work, work));
}

/* ---- sockets ---- */
struct kvec {
	void *iov_base;
	size_t iov_len;
};

struct sock {
	int fd;
};

struct socket;

struct proto_ops {
	int (*getname)(struct socket *sock, struct sockaddr *addr, int peer);
};

struct socket {
	struct sock *sk;
	const struct proto_ops *ops;
	struct sock sk_store;
};

struct net {
	int unused;
};

extern struct net init_net;

int sock_create_kern(struct net *net, int family, int type, int proto, struct socket **res);
void sock_release(struct socket *sock);
void sock_set_reuseaddr(struct sock *sk);
int kernel_bind(struct socket *sock, struct sockaddr *addr, int addrlen);
int kernel_listen(struct socket *sock, int backlog);
int kernel_accept(struct socket *sock, struct socket **newsock, int flags);
int kernel_connect(struct socket *sock, struct sockaddr *addr, int addrlen, int flags);
int kernel_sendmsg(struct socket *sock, struct msghdr *msg, struct kvec *vec, size_t num,
		   size_t size);
int kernel_recvmsg(struct socket *sock, struct msghdr *msg, struct kvec *vec, size_t num,
		   size_t size, int flags);
/*
 * Waits up to timeo jiffies until the socket has something to read (data, end of stream or an
 * error) or the calling kernel thread is asked to stop; returns -ERESTARTSYS at once while a
 * signal is pending, as an interruptible kernel wait does.
 */
long ulayer_sock_wait_readable(struct socket *sock, long timeo);

/* ---- network devices ---- */
struct net_device {
	char name[16];
	unsigned char addr_len;
	unsigned short type;
	unsigned char dev_addr[32];
};

void rtnl_lock(void);
void rtnl_unlock(void);
struct net_device *ulayer_netdev_at(int i);
#define for_each_netdev(net, d) \
	for (int ulayer_nd_i_ = ((void)(net), 0); ((d) = ulayer_netdev_at(ulayer_nd_i_)); ulayer_nd_i_++)

u32 get_random_u32(void);

/* ---- module glue ---- */
#define EXPORT_SYMBOL(sym) extern int ulayer_exported_##sym
#define MODULE_LICENSE(s) extern int ulayer_module_license
#define MODULE_DESCRIPTION(s) extern int ulayer_module_description
#define module_init(fn) int ulayer_module_init(void) { return fn(); }
#define module_exit(fn) void ulayer_module_exit(void) { fn(); }
int ulayer_module_init(void);
void ulayer_module_exit(void);

#define BUILD_BUG_ON(cond) ((void)sizeof(char[1 - 2 * !!(cond)]))
#define IS_ERR(p) ((uintptr_t)(p) >= (uintptr_t)-4095)
#define PTR_ERR(p) ((long)(intptr_t)(p))
#define ERR_PTR(e) ((void *)(intptr_t)(e))

#ifndef __cplusplus
#define __force
#define __user
#define __init
#define __exit
#define current ulayer_current()
#define jiffies ulayer_jiffies()
#define likely(x) __builtin_expect(!!(x), 1)
#define unlikely(x) __builtin_expect(!!(x), 0)
#define READ_ONCE(x) __atomic_load_n(&(x), __ATOMIC_RELAXED)
#define WRITE_ONCE(x, v) __atomic_store_n(&(x), (v), __ATOMIC_RELAXED)
#define min_t(type, a, b) ((type)(a) < (type)(b) ? (type)(a) : (type)(b))
#define container_of(ptr, type, member) ((type *)((char *)(ptr) - offsetof(type, member)))
#define list_entry(ptr, type, member) container_of(ptr, type, member)
#define list_first_entry(head, type, member) list_entry((head)->next, type, member)
#define list_for_each_entry(pos, head, member) \
	for (pos = list_first_entry(head, __typeof__(*pos), member); &pos->member != (head); \
	     pos = list_entry(pos->member.next, __typeof__(*pos), member))
#define list_for_each_entry_safe(pos, n, head, member) \
	for (pos = list_first_entry(head, __typeof__(*pos), member), \
	     n = list_entry(pos->member.next, __typeof__(*pos), member); \
	     &pos->member != (head); \
	     pos = n, n = list_entry(n->member.next, __typeof__(*n), member))
#endif

/* ---- test controls (not kernel interfaces) ---- */

/*
 * Module time is virtual: jiffies stand still until ulayer_advance() moves them on by `j`, and
 * then every timed socket wait and delayed work item whose due time has come wakes.
 */
void ulayer_advance(unsigned long j);
/*
 * Timed socket waits that still wait: begun, not ended, and their due time not yet come (one
 * whose time came counts no more, even before its thread runs). And how many have begun so far.
 */
int ulayer_sleepers(void);
unsigned long ulayer_sleeps_begun(void);
/* Every bind goes to 127.0.0.1; with a remap, port `from` becomes `to` (0: any free port). */
void ulayer_remap_port(u16 from, u16 to);
/* The port the last listening socket was bound to, in host order. */
u16 ulayer_listen_port(void);
/* The network devices that for_each_netdev() walks (copied); none by default. */
void ulayer_set_netdevs(const struct net_device *devs, int count);
/* Wraps a connected descriptor (for example one end of a socketpair) as a kernel socket. */
struct socket *ulayer_socket_from_fd(int fd);
/* The next `count` allocations of at least `min_size` bytes fail. */
void ulayer_fail_kmalloc(size_t min_size, int count);
/* The next kthread_create_on_node() fails with -ENOMEM. */
void ulayer_fail_next_kthread(void);
/* Each socket send or receive moves at most `max` bytes (0: no limit), like an interrupted call. */
void ulayer_limit_transfer(size_t max);
/* While on, sock_release() called from a work item waits; the second counts those waiting. */
void ulayer_hold_sock_release_in_work(bool hold);
int ulayer_sock_releases_held(void);
/* Sends `sig` to every live kernel thread whose name is `comm`; returns how many. */
int ulayer_signal_threads(const char *comm, int sig);
/* Live kernel threads, all or by name. */
int ulayer_tasks_alive(const char *comm);
/* Blocks allocated by kmalloc/kzalloc and not yet freed. */
long ulayer_kmem_live(void);
/* True while a work item runs or is queued on the shared queue. */
bool ulayer_work_busy(void);
/* Delayed work items queued whose due time has not come. */
int ulayer_work_waiting(void);
/* Copies the kernel log so far (NUL-terminated, truncated to size); returns its full length. */
size_t ulayer_log_read(char *buf, size_t size);
void ulayer_log_clear(void);

#ifdef __cplusplus
}
#endif

#endif /* ULAYER_H */
