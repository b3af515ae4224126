/*
 * ulayer: kernel interfaces on POSIX (see ulayer.h). Behaviour follows the kernel where the
 * module depends on it: blocking socket calls end early only for a pending signal, which stays
 * pending for good; kthread_stop() on a task that is already gone is a use after free, as it is
 * in the kernel; sleeping while a spinlock is held aborts the program.
 */
#define _GNU_SOURCE
#include "ulayer.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <sys/eventfd.h>
#include <sys/random.h>

#define ULAYER_MAX_NETDEVS 8

/*
 * ---- time ----
 *
 * Jiffies are virtual: they stand still until the test moves them on with ulayer_advance(), so
 * that a time-out lasts exactly as long in module time however busy the machine is. A timed
 * socket wait is a sleeper with its due time and its thread's timer descriptor (an eventfd); an
 * advance makes the descriptor of every sleeper that has come due readable, and wakes the work
 * queue, whose delayed items wait on its condition variable.
 */

struct sleeper {
	/* The entry lives on the waiting thread's stack, so sleeper_del() must unlink it before that
	   function returns. */
	struct list_head link;
	unsigned long due;
	int fd;
};

/* Guards the virtual clock, the sleeper list and the sleep counter. The worker takes it while
   holding the queue's mutex, so never take the queue's mutex with this one held. */
static pthread_mutex_t g_time_lock = PTHREAD_MUTEX_INITIALIZER;
static unsigned long g_jiffies = INITIAL_JIFFIES;
static LIST_HEAD(g_sleepers);
/* Only ever grows, so comparing two readings shows that a new sleep began even if it has already
   ended. */
static unsigned long g_sleeps_begun;

static void wq_wake(void);

unsigned long ulayer_jiffies(void)
{
	unsigned long j;

	pthread_mutex_lock(&g_time_lock);
	j = g_jiffies;
	pthread_mutex_unlock(&g_time_lock);
	return j;
}

void ulayer_advance(unsigned long j)
{
	struct sleeper *s;

	pthread_mutex_lock(&g_time_lock);
	g_jiffies += j;
	/* The write happens under g_time_lock, so a sleeper cannot unlink itself and leave its stack
	   frame during the walk. Entries stay listed here; each sleeper removes its own. */
	list_for_each_entry(s, &g_sleepers, link)
		if (!time_before(g_jiffies, s->due))
			eventfd_write(s->fd, 1);
	pthread_mutex_unlock(&g_time_lock);
	/* Called after g_time_lock is dropped: wq_wake() takes the queue's mutex, and the worker reads
	   the clock with that mutex held, so the opposite order could deadlock. */
	wq_wake();
}

int ulayer_sleepers(void)
{
	struct sleeper *s;
	int n = 0;

	pthread_mutex_lock(&g_time_lock);
	/* A sleeper that has come due but has not yet run is left out, so right after an advance this
	   counts just the threads that need still more time. */
	list_for_each_entry(s, &g_sleepers, link)
		if (time_before(g_jiffies, s->due))
			n++;
	pthread_mutex_unlock(&g_time_lock);
	return n;
}

unsigned long ulayer_sleeps_begun(void)
{
	unsigned long n;

	pthread_mutex_lock(&g_time_lock);
	n = g_sleeps_begun;
	pthread_mutex_unlock(&g_time_lock);
	return n;
}

/* Starts a sleep of `timeo` jiffies (more than 0) on the timer descriptor `fd`. */
static void sleeper_add(struct sleeper *s, int fd, long timeo)
{
	s->fd = fd;
	pthread_mutex_lock(&g_time_lock);
	/* The due time is fixed and the entry linked in one locked step, so an advance either counts
	   before the sleep starts or finds the sleeper on the list. */
	s->due = g_jiffies + timeo;
	list_add_tail(&s->link, &g_sleepers);
	g_sleeps_begun++;
	pthread_mutex_unlock(&g_time_lock);
}

/* Ends the sleep and returns the jiffies it had left; the timer descriptor is read empty. */
static long sleeper_del(struct sleeper *s)
{
	eventfd_t v;
	long left;

	pthread_mutex_lock(&g_time_lock);
	list_del(&s->link);
	/* The unsigned difference is read as signed, which stays right when jiffies wrap. Due at 150
	   with the clock at 120 gives 30; with the clock at 160 it gives -10. */
	left = (long)(s->due - g_jiffies);
	pthread_mutex_unlock(&g_time_lock);
	/* Done after unlinking, when no advance can write to the descriptor for this sleep any more; a
	   leftover count would end the thread's next sleep at once. The descriptor is non-blocking, so
	   reading it empty does not hang. */
	eventfd_read(s->fd, &v);
	return left;
}

unsigned long msecs_to_jiffies(unsigned int m)
{
	/* Rounds up, so that a non-zero wait never becomes zero jiffies. If HZ were 250, 5 ms would
	   give (1250 + 999) / 1000 = 2, and 0 ms stays 0. */
	return ((unsigned long)m * HZ + 999) / 1000;
}

/* ---- atomic-context check ---- */

static __thread int t_atomic_depth;

/* The depth is kept per thread and counts nested spinlocks. Calls that may block start with this
   check, so the mistake shows even on runs where they would not have had to wait. */
void might_sleep(void)
{
	if (t_atomic_depth > 0) {
		fprintf(stderr, "ulayer: sleeping call while a spinlock is held\n");
		abort();
	}
}

/* ---- locks ---- */

void spin_lock_init(spinlock_t *l)
{
	pthread_mutex_init(&l->m, NULL);
}

void spin_lock(spinlock_t *l)
{
	/* No might_sleep() here, since taking a second spinlock while holding one is allowed. The
	   depth rises only once the lock is held. */
	pthread_mutex_lock(&l->m);
	t_atomic_depth++;
}

void spin_unlock(spinlock_t *l)
{
	t_atomic_depth--;
	pthread_mutex_unlock(&l->m);
}

void down_read(struct rw_semaphore *s)
{
	might_sleep();
	pthread_rwlock_rdlock(&s->rw);
}

void up_read(struct rw_semaphore *s)
{
	pthread_rwlock_unlock(&s->rw);
}

int down_write_trylock(struct rw_semaphore *s)
{
	/* Returns 1 when the lock was taken and 0 when anyone holds it. It never waits, so it may be
	   called under a spinlock. */
	return pthread_rwlock_trywrlock(&s->rw) == 0;
}

void up_write(struct rw_semaphore *s)
{
	pthread_rwlock_unlock(&s->rw);
}

/* ---- completions ---- */

void init_completion(struct completion *c)
{
	pthread_mutex_init(&c->m, NULL);
	pthread_cond_init(&c->c, NULL);
	c->done = 0;
}

void reinit_completion(struct completion *c)
{
	pthread_mutex_lock(&c->m);
	/* Throws away completions nobody has consumed yet, so it must not run while a complete() that
	   still matters may already have happened. */
	c->done = 0;
	pthread_mutex_unlock(&c->m);
}

void complete(struct completion *c)
{
	pthread_mutex_lock(&c->m);
	/* A counter, not a flag: a completion that comes before its waiter is kept, and two calls let
	   two waiters through. */
	c->done++;
	pthread_cond_broadcast(&c->c);
	pthread_mutex_unlock(&c->m);
}

void wait_for_completion(struct completion *c)
{
	might_sleep();
	pthread_mutex_lock(&c->m);
	/* The broadcast wakes every waiter, but each one that gets through takes one count, so the
	   rest find zero and sleep again. */
	while (!c->done)
		pthread_cond_wait(&c->c, &c->m);
	c->done--;
	pthread_mutex_unlock(&c->m);
}

/* ---- memory ---- */

static long g_kmem_live;
/* The injected failure: the next g_fail_count allocations of at least g_fail_min_size bytes return
   NULL. */
static size_t g_fail_min_size;
static int g_fail_count;

void ulayer_fail_kmalloc(size_t min_size, int count)
{
	/* The size is stored before the count, because kmalloc_should_fail() reads the count first: a
	   thread that sees the new count also sees the new size. */
	__atomic_store_n(&g_fail_min_size, min_size, __ATOMIC_SEQ_CST);
	__atomic_store_n(&g_fail_count, count, __ATOMIC_SEQ_CST);
}

static bool kmalloc_should_fail(size_t size)
{
	int n = __atomic_load_n(&g_fail_count, __ATOMIC_SEQ_CST);

	/* Smaller requests do not use up a failure. With a minimum of 64 and a count of 2, a request
	   for 32 bytes succeeds, the next two for 100 fail and a third succeeds. */
	while (n > 0 && size >= __atomic_load_n(&g_fail_min_size, __ATOMIC_SEQ_CST)) {
		/* A lost race reloads n with the current count and tries again, so threads allocating
		   together cause exactly the requested number of failures and the count never drops below
		   zero. */
		if (__atomic_compare_exchange_n(&g_fail_count, &n, n - 1, false, __ATOMIC_SEQ_CST,
						__ATOMIC_SEQ_CST))
			return true;
	}
	return false;
}

void *kmalloc(size_t size, gfp_t flags)
{
	void *p;

	/* Only GFP_KERNEL requests count as sleeping; other flags may be used under a spinlock. */
	if (flags & GFP_KERNEL)
		might_sleep();
	if (kmalloc_should_fail(size))
		return NULL;
	/* A size of 0 still yields a unique pointer, so NULL always means failure. */
	p = malloc(size ? size : 1);
	if (!p)
		return NULL;
	/* as slab debugging does: memory that nobody wrote shows as 0x5a, never as zeros */
	memset(p, 0x5a, size);
	/* Counted only after success, and kfree() ignores NULL, so the total is the number of blocks
	   not yet freed; a leak shows as a value that does not return to where it began. */
	__atomic_add_fetch(&g_kmem_live, 1, __ATOMIC_SEQ_CST);
	return p;
}

void *kzalloc(size_t size, gfp_t flags)
{
	/* Goes through kmalloc(), so injected failures, the sleep check and the live count apply here
	   too. */
	void *p = kmalloc(size, flags);

	if (p)
		memset(p, 0, size);
	return p;
}

void kfree(const void *p)
{
	if (!p)
		return;
	__atomic_sub_fetch(&g_kmem_live, 1, __ATOMIC_SEQ_CST);
	free((void *)p);
}

long ulayer_kmem_live(void)
{
	return __atomic_load_n(&g_kmem_live, __ATOMIC_SEQ_CST);
}

/* ---- kernel log ---- */

static pthread_mutex_t g_log_lock = PTHREAD_MUTEX_INITIALIZER;
static char *g_log;
static size_t g_log_len, g_log_cap;

int printk(const char *fmt, ...)
{
	char line[1024];
	va_list ap;
	int n;

	va_start(ap, fmt);
	n = vsnprintf(line, sizeof(line), fmt, ap);
	va_end(ap);
	if (n < 0)
		return n;
	/* vsnprintf() returns the length it wanted, not what it stored. A 2000-byte message is cut to
	   the 1023 bytes in `line`, and n must match or the copy below would read past the buffer. */
	if ((size_t)n >= sizeof(line))
		n = sizeof(line) - 1;
	if (getenv("ULAYER_PRINTK"))
		fputs(line, stderr);
	pthread_mutex_lock(&g_log_lock);
	/* The extra byte is for the terminator, which g_log_len does not count. */
	if (g_log_len + n + 1 > g_log_cap) {
		/* Doubling keeps repeated appends cheap. With 65000 bytes stored in a 65536-byte buffer, a
		   600-byte line needs 65601 and the capacity becomes 131072. */
		size_t cap = g_log_cap ? g_log_cap * 2 : 65536;
		char *p;

		while (cap < g_log_len + n + 1)
			cap *= 2;
		p = realloc(g_log, cap);
		/* On failure the old buffer and its text stay valid; only this line is lost. */
		if (!p) {
			pthread_mutex_unlock(&g_log_lock);
			return -ENOMEM;
		}
		g_log = p;
		g_log_cap = cap;
	}
	memcpy(g_log + g_log_len, line, n);
	g_log_len += n;
	g_log[g_log_len] = 0;
	pthread_mutex_unlock(&g_log_lock);
	return n;
}

size_t ulayer_log_read(char *buf, size_t size)
{
	size_t len;

	pthread_mutex_lock(&g_log_lock);
	/* The return value is the full log length even when `buf` is smaller, so a caller can pass
	   size 0 to learn the length, or see that its copy was cut. */
	len = g_log_len;
	if (size) {
		size_t n = len < size - 1 ? len : size - 1;

		/* Nothing has been allocated until the first printk(), so g_log may be NULL when the
		   length is 0. */
		if (n)
			memcpy(buf, g_log, n);
		buf[n] = 0;
	}
	pthread_mutex_unlock(&g_log_lock);
	return len;
}

void ulayer_log_clear(void)
{
	pthread_mutex_lock(&g_log_lock);
	/* The buffer and its capacity are kept for the next lines. */
	g_log_len = 0;
	if (g_log)
		g_log[0] = 0;
	pthread_mutex_unlock(&g_log_lock);
}

/* The kernel's default: a burst of 10 lines in any 5 seconds. */
int __printk_ratelimit(const char *func)
{
	/* One window shared by all callers, since `func` is not used. It runs on virtual time, so
	   after ten lines the limit holds until the clock has moved more than 5 * HZ past `begin`. */
	static unsigned long begin;
	static int printed, started;
	int ok;

	(void)func;
	pthread_mutex_lock(&g_log_lock);
	/* `started` opens the first window, because a `begin` of 0 cannot be compared meaningfully
	   with the starting jiffies. */
	if (!started || time_after(ulayer_jiffies(), begin + 5 * HZ)) {
		started = 1;
		begin = ulayer_jiffies();
		printed = 0;
	}
	ok = printed < 10;
	if (ok)
		printed++;
	pthread_mutex_unlock(&g_log_lock);
	return ok;
}

/* ---- tasks ---- */

static pthread_mutex_t g_tasks_lock = PTHREAD_MUTEX_INITIALIZER;
/* Kernel threads only, from creation until the last reference is dropped. Tasks that have exited
   may still be on it, so walkers check `exited`. */
static LIST_HEAD(g_tasks);
static __thread struct task_struct *t_current;
/* Its destructor frees a plain task when the thread ends. Kernel threads and the worker set
   t_current directly and never store a value here. */
static pthread_key_t g_plain_key;
static pthread_once_t g_plain_once = PTHREAD_ONCE_INIT;
static int g_fail_kthread;

/* The descriptors a task may hold; -1 where it has none. */
static void task_close_fds(struct task_struct *t)
{
	if (t->sig_fd >= 0)
		close(t->sig_fd);
	if (t->stop_fd >= 0)
		close(t->stop_fd);
	if (t->timer_fd >= 0)
		close(t->timer_fd);
}

static void plain_task_free(void *p)
{
	task_close_fds(p);
	free(p);
}

static void plain_key_init(void)
{
	pthread_key_create(&g_plain_key, plain_task_free);
}

/* Threads that are not kernel threads get a plain task with no signals and no stop request. */
struct task_struct *ulayer_current(void)
{
	if (!t_current) {
		struct task_struct *t = calloc(1, sizeof(*t));

		if (!t)
			abort();
		/* poll() skips negative descriptors, so a plain thread can use the same wait code as a
		   kernel thread without being woken by signals or stops. */
		t->sig_fd = -1;
		t->stop_fd = -1;
		t->timer_fd = -1;
		t->tid = pthread_self();
		pthread_once(&g_plain_once, plain_key_init);
		pthread_setspecific(g_plain_key, t);
		t_current = t;
	}
	return t_current;
}

static void task_put(struct task_struct *t)
{
	/* References are the running thread's own, dropped at the end of kthread_main(), and one held
	   by each kthread_stop() in progress. Whoever drops the last one frees the task. */
	if (__atomic_sub_fetch(&t->usage, 1, __ATOMIC_ACQ_REL))
		return;
	pthread_mutex_lock(&g_tasks_lock);
	/* Unlinked under the lock before anything is freed, so a list walker holding g_tasks_lock
	   never meets freed memory. */
	list_del(&t->all);
	pthread_mutex_unlock(&g_tasks_lock);
	/* A thread cannot join itself, so a task that drops its own last reference detaches. Otherwise
	   the stopper joins, and the thread has fully ended before its memory goes. */
	if (pthread_equal(t->tid, pthread_self()))
		pthread_detach(t->tid);
	else
		pthread_join(t->tid, NULL);
	task_close_fds(t);
	pthread_mutex_destroy(&t->m);
	pthread_cond_destroy(&t->c);
	free(t);
}

static void *kthread_main(void *arg)
{
	struct task_struct *t = arg;
	int run, ret;

	t_current = t;
	pthread_mutex_lock(&t->m);
	/* The thread exists from creation but parks here, which imitates a kernel thread that does not
	   run until it is woken. */
	while (!t->woken && !t->should_stop)
		pthread_cond_wait(&t->c, &t->m);
	/* A stop that arrives before the thread gets past this point means fn is never called, and
	   kthread_stop() returns -EINTR. */
	run = !t->should_stop;
	pthread_mutex_unlock(&t->m);
	ret = run ? t->fn(t->data) : -EINTR;
	pthread_mutex_lock(&t->m);
	t->exit_code = ret;
	/* Set together with the exit code under the mutex, so a stopper that sees `exited` also reads
	   the final code. */
	t->exited = 1;
	pthread_cond_broadcast(&t->c);
	pthread_mutex_unlock(&t->m);
	task_put(t);
	return NULL;
}

void ulayer_fail_next_kthread(void)
{
	__atomic_store_n(&g_fail_kthread, 1, __ATOMIC_SEQ_CST);
}

struct task_struct *kthread_create_on_node(int (*fn)(void *), void *data, int node,
					   const char *fmt, ...)
{
	struct task_struct *t;
	va_list ap;

	(void)node;
	might_sleep();
	/* The exchange clears the request as it reads it, so exactly one creation fails. */
	if (__atomic_exchange_n(&g_fail_kthread, 0, __ATOMIC_SEQ_CST))
		return ERR_PTR(-ENOMEM);
	t = calloc(1, sizeof(*t));
	if (!t)
		return ERR_PTR(-ENOMEM);
	va_start(ap, fmt);
	vsnprintf(t->comm, sizeof(t->comm), fmt, ap);
	va_end(ap);
	t->flags = PF_KTHREAD;
	/* This reference belongs to the new thread, not to the caller. Once the thread function can
	   return by itself, the caller's pointer may go stale. */
	t->usage = 1;
	t->fn = fn;
	t->data = data;
	t->sig_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	t->stop_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	t->timer_fd = -1;
	pthread_mutex_init(&t->m, NULL);
	pthread_cond_init(&t->c, NULL);
	if (t->sig_fd < 0 || t->stop_fd < 0 || pthread_create(&t->tid, NULL, kthread_main, t)) {
		task_close_fds(t);
		free(t);
		return ERR_PTR(-ENOMEM);
	}
	pthread_setname_np(t->tid, t->comm);
	/* Adding to the list after pthread_create() is sound because the new thread is still parked:
	   nobody can wake or stop it before this function returns the pointer. */
	pthread_mutex_lock(&g_tasks_lock);
	list_add_tail(&t->all, &g_tasks);
	pthread_mutex_unlock(&g_tasks_lock);
	return t;
}

int wake_up_process(struct task_struct *t)
{
	pthread_mutex_lock(&t->m);
	/* Only lets a new thread past its start; the flag is never cleared, so further calls have no
	   effect on a running one. */
	t->woken = 1;
	pthread_cond_broadcast(&t->c);
	pthread_mutex_unlock(&t->m);
	return 1;
}

int kthread_stop(struct task_struct *t)
{
	int ret;

	might_sleep();
	/* Taken first, so that the task outlives its own exit and the exit code can still be read. */
	__atomic_add_fetch(&t->usage, 1, __ATOMIC_ACQ_REL);
	pthread_mutex_lock(&t->m);
	__atomic_store_n(&t->should_stop, 1, __ATOMIC_SEQ_CST);
	/* Wakes a thread polling in ulayer_sock_wait_readable(). It is never read back, so it stays
	   readable. Accept, connect, send and receive do not watch it: a thread blocked there needs a
	   signal before it can notice the stop. */
	eventfd_write(t->stop_fd, 1);
	/* Reaches a thread that waits on its condition variable instead: one not yet woken, or one in
	   ulayer_kthread_wait_for_stop(). */
	pthread_cond_broadcast(&t->c);
	while (!t->exited)
		pthread_cond_wait(&t->c, &t->m);
	ret = t->exit_code;
	pthread_mutex_unlock(&t->m);
	task_put(t);
	return ret;
}

bool kthread_should_stop(void)
{
	struct task_struct *t = ulayer_current();

	/* Plain threads always get false. */
	return (t->flags & PF_KTHREAD) && __atomic_load_n(&t->should_stop, __ATOMIC_SEQ_CST);
}

void ulayer_kthread_wait_for_stop(void)
{
	struct task_struct *t = ulayer_current();

	might_sleep();
	if (!(t->flags & PF_KTHREAD))
		return;
	pthread_mutex_lock(&t->m);
	while (!t->should_stop)
		pthread_cond_wait(&t->c, &t->m);
	pthread_mutex_unlock(&t->m);
}

int send_sig(int sig, struct task_struct *t, int priv)
{
	unsigned long bit = 1UL << sig;

	(void)priv;
	/* A signal the task has not allowed is dropped, not kept for later, so allow_signal() must run
	   in the thread before anyone sends to it. */
	if (!(__atomic_load_n(&t->allowed, __ATOMIC_SEQ_CST) & bit))
		return 0;
	/* The bit is set before the descriptor is written, so a thread woken by poll() is sure to find
	   the signal pending. Nothing clears either one, hence every later blocking wait ends too. */
	__atomic_or_fetch(&t->pending, bit, __ATOMIC_SEQ_CST);
	if (t->sig_fd >= 0)
		eventfd_write(t->sig_fd, 1);
	return 0;
}

void allow_signal(int sig)
{
	__atomic_or_fetch(&ulayer_current()->allowed, 1UL << sig, __ATOMIC_SEQ_CST);
}

int signal_pending(struct task_struct *t)
{
	return __atomic_load_n(&t->pending, __ATOMIC_SEQ_CST) != 0;
}

void schedule(void)
{
	might_sleep();
	sched_yield();
}

int ulayer_signal_threads(const char *comm, int sig)
{
	struct task_struct *t;
	int n = 0;

	pthread_mutex_lock(&g_tasks_lock);
	for (t = list_first_entry(&g_tasks, struct task_struct, all); &t->all != &g_tasks;
	     t = list_entry(t->all.next, struct task_struct, all)) {
		int live;

		/* Lock order is g_tasks_lock, then the task's mutex. */
		pthread_mutex_lock(&t->m);
		live = !t->exited;
		pthread_mutex_unlock(&t->m);
		if (live && !strcmp(t->comm, comm)) {
			/* The count covers matching live threads, whether or not they allow the signal. */
			send_sig(sig, t, 1);
			n++;
		}
	}
	pthread_mutex_unlock(&g_tasks_lock);
	return n;
}

int ulayer_tasks_alive(const char *comm)
{
	struct task_struct *t;
	int n = 0;

	pthread_mutex_lock(&g_tasks_lock);
	for (t = list_first_entry(&g_tasks, struct task_struct, all); &t->all != &g_tasks;
	     t = list_entry(t->all.next, struct task_struct, all)) {
		pthread_mutex_lock(&t->m);
		/* A NULL name matches every kernel thread still running. */
		if (!t->exited && (!comm || !strcmp(t->comm, comm)))
			n++;
		pthread_mutex_unlock(&t->m);
	}
	pthread_mutex_unlock(&g_tasks_lock);
	return n;
}

/* ---- the shared work queue: one worker thread ---- */

struct workqueue_struct {
	pthread_mutex_t m;
	/* Shared by the idle worker, cancels and flushes, each waiting for something different; that
	   is why it is always broadcast and each waiter rechecks its own condition. */
	pthread_cond_t c;
	struct list_head pending;
	struct work_struct *running;
	pthread_t thread;
};

static struct workqueue_struct g_system_wq;
static pthread_once_t g_wq_once = PTHREAD_ONCE_INIT;
/* Gives work functions a current task, and lets sock_release_hold_point() recognise the worker
   thread. */
static struct task_struct g_worker_task;

static struct delayed_work *wq_earliest(struct workqueue_struct *wq)
{
	struct delayed_work *dw, *best = NULL;

	/* The list is in queueing order, not by due time, so it is searched in full. The comparison is
	   strict, so of items due at 105, 100 and 100 the first one due at 100 wins. The caller holds
	   the queue's mutex. */
	for (dw = list_first_entry(&wq->pending, struct delayed_work, node); &dw->node != &wq->pending;
	     dw = list_entry(dw->node.next, struct delayed_work, node))
		if (!best || time_before(dw->due, best->due))
			best = dw;
	return best;
}

static void *wq_main(void *arg)
{
	struct workqueue_struct *wq = arg;

	t_current = &g_worker_task;
	pthread_mutex_lock(&wq->m);
	for (;;) {
		struct delayed_work *dw = wq_earliest(wq);

		/* ulayer_advance() wakes the queue, so nothing here waits for real time */
		if (!dw || time_before(ulayer_jiffies(), dw->due)) {
			pthread_cond_wait(&wq->c, &wq->m);
			continue;
		}
		list_del_init(&dw->node);
		/* Cleared before the function runs, so the function can schedule its own item again. */
		dw->pending = 0;
		wq->running = &dw->work;
		/* Unlocked during the call, since work functions may schedule, and might cancel, other
		   items. */
		pthread_mutex_unlock(&wq->m);
		dw->work.func(&dw->work);
		pthread_mutex_lock(&wq->m);
		/* After the function returns only the queue is touched, never dw, because the function may
		   have freed the item. */
		wq->running = NULL;
		pthread_cond_broadcast(&wq->c);
	}
	return NULL;
}

static void wq_init(void)
{
	pthread_mutex_init(&g_system_wq.m, NULL);
	pthread_cond_init(&g_system_wq.c, NULL);
	INIT_LIST_HEAD(&g_system_wq.pending);
	g_worker_task.flags = PF_KTHREAD;
	g_worker_task.sig_fd = -1;
	g_worker_task.stop_fd = -1;
	g_worker_task.timer_fd = -1;
	strcpy(g_worker_task.comm, "kworker");
	pthread_mutex_init(&g_worker_task.m, NULL);
	pthread_cond_init(&g_worker_task.c, NULL);
	if (pthread_create(&g_system_wq.thread, NULL, wq_main, &g_system_wq))
		abort();
	pthread_detach(g_system_wq.thread);
}

/* Virtual time moved on: the worker looks again at what has come due. */
static void wq_wake(void)
{
	pthread_once(&g_wq_once, wq_init);
	/* The worker holds this mutex from checking the clock until it sleeps. Taking it here means
	   the worker either sees the new time or is already waiting for the broadcast. */
	pthread_mutex_lock(&g_system_wq.m);
	pthread_cond_broadcast(&g_system_wq.c);
	pthread_mutex_unlock(&g_system_wq.m);
}

void ulayer_init_delayed_work(struct delayed_work *dw, work_func_t f)
{
	/* Leaves dw->wq NULL, which tells cancel_delayed_work_sync() that the item was never queued. */
	memset(dw, 0, sizeof(*dw));
	dw->work.func = f;
	INIT_LIST_HEAD(&dw->node);
}

int schedule_delayed_work(struct delayed_work *dw, unsigned long delay)
{
	struct workqueue_struct *wq = &g_system_wq;
	int queued = 0;

	pthread_once(&g_wq_once, wq_init);
	pthread_mutex_lock(&wq->m);
	/* An item still waiting keeps its first due time and the call returns 0. Queued at 100 with
	   delay 50, then at 120 with delay 50, it still runs at 150. */
	if (!dw->pending) {
		dw->pending = 1;
		dw->wq = wq;
		dw->due = ulayer_jiffies() + delay;
		list_add_tail(&dw->node, &wq->pending);
		pthread_cond_broadcast(&wq->c);
		queued = 1;
	}
	pthread_mutex_unlock(&wq->m);
	return queued;
}

bool cancel_delayed_work_sync(struct delayed_work *dw)
{
	struct workqueue_struct *wq = dw->wq;
	bool was_pending;

	might_sleep();
	if (!wq)
		return false;
	pthread_mutex_lock(&wq->m);
	was_pending = dw->pending;
	if (was_pending) {
		list_del_init(&dw->node);
		dw->pending = 0;
		pthread_cond_broadcast(&wq->c);   /* a flush may be waiting for this item */
	}
	/* Waits out a run in progress, so the item's memory may be freed by the caller afterwards.
	   Calling this from the item's own function would wait for itself for ever. */
	while (wq->running == &dw->work)
		pthread_cond_wait(&wq->c, &wq->m);
	pthread_mutex_unlock(&wq->m);
	return was_pending;
}

/* Waits for the item that runs and for every item already due, like flushing the queue. */
void flush_scheduled_work(void)
{
	struct workqueue_struct *wq = &g_system_wq;
	/* Read once, so items that come due while flushing do not prolong it. */
	unsigned long now = ulayer_jiffies();

	might_sleep();
	pthread_once(&g_wq_once, wq_init);
	pthread_mutex_lock(&wq->m);
	for (;;) {
		struct delayed_work *dw = wq_earliest(wq);

		/* If the earliest item is not yet due, none is. Work scheduled for later stays queued; use
		   a cancel for that. A work function must not call this, as it would wait for its own end. */
		if (!wq->running && (!dw || time_after(dw->due, now)))
			break;
		pthread_cond_wait(&wq->c, &wq->m);
	}
	pthread_mutex_unlock(&wq->m);
}

int ulayer_work_waiting(void)
{
	struct workqueue_struct *wq = &g_system_wq;
	struct delayed_work *dw;
	unsigned long now;
	int n = 0;

	pthread_once(&g_wq_once, wq_init);
	pthread_mutex_lock(&wq->m);
	now = ulayer_jiffies();
	/* Items already due are skipped: they are about to run and need no further advance. */
	list_for_each_entry(dw, &wq->pending, node)
		if (time_before(now, dw->due))
			n++;
	pthread_mutex_unlock(&wq->m);
	return n;
}

bool ulayer_work_busy(void)
{
	bool busy;

	pthread_once(&g_wq_once, wq_init);
	pthread_mutex_lock(&g_system_wq.m);
	/* Unlike ulayer_work_waiting(), this also covers running items and ones already due. */
	busy = g_system_wq.running || !list_empty(&g_system_wq.pending);
	pthread_mutex_unlock(&g_system_wq.m);
	return busy;
}

/* ---- holding socket releases in work items ---- */

static pthread_mutex_t g_hold_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_hold_cond = PTHREAD_COND_INITIALIZER;
static bool g_hold_release;
static int g_held_releases;

void ulayer_hold_sock_release_in_work(bool hold)
{
	pthread_mutex_lock(&g_hold_lock);
	g_hold_release = hold;
	pthread_cond_broadcast(&g_hold_cond);
	pthread_mutex_unlock(&g_hold_lock);
}

int ulayer_sock_releases_held(void)
{
	int n;

	pthread_mutex_lock(&g_hold_lock);
	n = g_held_releases;
	pthread_mutex_unlock(&g_hold_lock);
	return n;
}

static void sock_release_hold_point(void)
{
	/* Only releases made by work items are held; other threads close at once. t_current is read
	   directly, so no plain task gets created just for this test. */
	if (t_current != &g_worker_task)
		return;
	pthread_mutex_lock(&g_hold_lock);
	/* Counted before waiting, so a test can poll ulayer_sock_releases_held() until the worker has
	   arrived with the socket still open. */
	g_held_releases++;
	while (g_hold_release)
		pthread_cond_wait(&g_hold_cond, &g_hold_lock);
	g_held_releases--;
	pthread_mutex_unlock(&g_hold_lock);
}

/* ---- sockets ---- */

struct net init_net;
static pthread_mutex_t g_net_lock = PTHREAD_MUTEX_INITIALIZER;
static u16 g_remap_from, g_remap_to;
static int g_remap_set;
static u16 g_listen_port;
static size_t g_transfer_limit;

void ulayer_limit_transfer(size_t max)
{
	__atomic_store_n(&g_transfer_limit, max, __ATOMIC_SEQ_CST);
}

static size_t transfer_size(size_t size)
{
	size_t limit = __atomic_load_n(&g_transfer_limit, __ATOMIC_SEQ_CST);

	/* A limit of 0 means none. With a limit of 100, a 4096-byte send or receive moves at most 100
	   bytes, which exercises the callers' handling of short transfers. */
	return limit && size > limit ? limit : size;
}

void ulayer_remap_port(u16 from, u16 to)
{
	pthread_mutex_lock(&g_net_lock);
	g_remap_from = from;
	g_remap_to = to;
	/* A separate flag, so that port 0 can be remapped as well. */
	g_remap_set = 1;
	pthread_mutex_unlock(&g_net_lock);
}

u16 ulayer_listen_port(void)
{
	u16 p;

	pthread_mutex_lock(&g_net_lock);
	p = g_listen_port;
	pthread_mutex_unlock(&g_net_lock);
	return p;
}

static int ulayer_getname(struct socket *sock, struct sockaddr *addr, int peer)
{
	socklen_t len = sizeof(struct sockaddr_in);
	int r = peer ? getpeername(sock->sk->fd, addr, &len) : getsockname(sock->sk->fd, addr, &len);

	/* Returns the address length on success, not 0, so callers must test for a negative result. */
	return r < 0 ? -errno : (int)len;
}

static const struct proto_ops g_inet_ops = { .getname = ulayer_getname };

struct socket *ulayer_socket_from_fd(int fd)
{
	struct socket *s = calloc(1, sizeof(*s));

	if (!s)
		return NULL;
	/* Every socket is non-blocking underneath; blocking calls are built from a try and wait_fd(),
	   because only poll() can watch the signal descriptor as well. */
	fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
	/* The sock is part of the same allocation, so the single free() in sock_release() covers both.
	   On success the socket owns fd; on NULL the caller still has to close it. */
	s->sk = &s->sk_store;
	s->sk->fd = fd;
	s->ops = &g_inet_ops;
	return s;
}

int sock_create_kern(struct net *net, int family, int type, int proto, struct socket **res)
{
	int fd;

	(void)net;
	might_sleep();
	fd = socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, proto);
	if (fd < 0)
		return -errno;
	*res = ulayer_socket_from_fd(fd);
	if (!*res) {
		close(fd);
		return -ENOMEM;
	}
	return 0;
}

void sock_release(struct socket *sock)
{
	might_sleep();
	/* Comes before close(), so while held the connection stays open as the peer sees it. */
	sock_release_hold_point();
	close(sock->sk->fd);
	free(sock);
}

void sock_set_reuseaddr(struct sock *sk)
{
	int one = 1;

	setsockopt(sk->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
}

/* Tests never listen beyond loopback: every IPv4 bind goes to 127.0.0.1. */
int kernel_bind(struct socket *sock, struct sockaddr *addr, int addrlen)
{
	struct sockaddr_in sin;

	if (addr->sa_family != AF_INET || addrlen < (int)sizeof(sin))
		return -EINVAL;
	/* Works on a copy; the caller's address is not changed by the loopback or port rewrite. */
	memcpy(&sin, addr, sizeof(sin));
	sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	pthread_mutex_lock(&g_net_lock);
	/* Both ports are in host byte order. Remapping to 0 lets the system choose a free port. */
	if (g_remap_set && ntohs(sin.sin_port) == g_remap_from)
		sin.sin_port = htons(g_remap_to);
	pthread_mutex_unlock(&g_net_lock);
	return bind(sock->sk->fd, (struct sockaddr *)&sin, sizeof(sin)) < 0 ? -errno : 0;
}

int kernel_listen(struct socket *sock, int backlog)
{
	struct sockaddr_in sin;
	socklen_t len = sizeof(sin);

	if (listen(sock->sk->fd, backlog) < 0)
		return -errno;
	/* Asks the socket for its port instead of trusting the bind address, since a bind to port 0
	   gets its number from the system. The latest listener wins. */
	if (getsockname(sock->sk->fd, (struct sockaddr *)&sin, &len) == 0) {
		pthread_mutex_lock(&g_net_lock);
		g_listen_port = ntohs(sin.sin_port);
		pthread_mutex_unlock(&g_net_lock);
	}
	return 0;
}

/* Waits for `events` on fd, or for a signal; -ERESTARTSYS once a signal is pending. */
static int wait_fd(int fd, short events, int timeout_ms)
{
	struct task_struct *t = ulayer_current();
	struct pollfd p[2] = { { fd, events, 0 }, { t->sig_fd, POLLIN, 0 } };

	/* Checked before and after poll(). A signal sent in between is not lost, because it has made
	   the descriptor readable. */
	if (signal_pending(t))
		return -ERESTARTSYS;
	if (poll(p, 2, timeout_ms) < 0 && errno != EINTR)
		return -errno;
	return signal_pending(t) ? -ERESTARTSYS : 0;
}

int kernel_accept(struct socket *sock, struct socket **newsock, int flags)
{
	might_sleep();
	for (;;) {
		/* Tried before looking at signals, so a connection already queued is accepted even with a
		   signal pending. */
		int fd = accept4(sock->sk->fd, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC);
		int r;

		if (fd >= 0) {
			*newsock = ulayer_socket_from_fd(fd);
			if (!*newsock) {
				close(fd);
				return -ENOMEM;
			}
			return 0;
		}
		if (errno != EAGAIN)
			return -errno;
		if (flags & O_NONBLOCK)
			return -EAGAIN;
		/* Readiness is only a hint, as another thread may take the connection first, so the loop
		   tries again. */
		r = wait_fd(sock->sk->fd, POLLIN, -1);
		if (r < 0)
			return r;
	}
}

int kernel_connect(struct socket *sock, struct sockaddr *addr, int addrlen, int flags)
{
	int err, r;
	socklen_t len = sizeof(err);

	might_sleep();
	if (connect(sock->sk->fd, addr, addrlen) == 0)
		return 0;
	if ((flags & O_NONBLOCK) || errno != EINPROGRESS)
		return -errno;
	r = wait_fd(sock->sk->fd, POLLOUT, -1);
	if (r < 0)
		return r;
	/* Writability only says that the attempt is over; SO_ERROR tells whether it worked. An error
	   of 0 makes the return value 0. */
	if (getsockopt(sock->sk->fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0)
		return -errno;
	return -err;
}

/* An iovec view of the first `size` bytes of a buffer list. */
static struct iovec *iov_view(const struct kvec *vec, size_t num, size_t size, struct iovec *stack,
			      size_t stack_n, size_t *out_n)
{
	/* Plain malloc(), so this helper's memory neither shows in ulayer_kmem_live() nor uses up an
	   injected failure. The caller frees the result unless it is `stack`. */
	struct iovec *iov = num <= stack_n ? stack : malloc(num * sizeof(*iov));
	size_t i, n = 0;

	if (!iov)
		return NULL;
	for (i = 0; i < num && size; i++) {
		/* The last entry is cut to fit: buffers of 48 and 100 bytes with a size of 60 become 48
		   and 12. */
		size_t l = vec[i].iov_len < size ? vec[i].iov_len : size;

		iov[n].iov_base = vec[i].iov_base;
		iov[n].iov_len = l;
		size -= l;
		n++;
	}
	*out_n = n;
	return iov;
}

static void iov_consume(struct iovec **iov, size_t *n, size_t bytes)
{
	while (*n && bytes) {
		/* Skips what was sent. With entries of 48 and 12, consuming 50 drops the first and leaves
		   10 bytes of the second, starting 2 bytes in. */
		size_t step = (*iov)->iov_len < bytes ? (*iov)->iov_len : bytes;

		(*iov)->iov_base = (char *)(*iov)->iov_base + step;
		(*iov)->iov_len -= step;
		bytes -= step;
		if (!(*iov)->iov_len) {
			(*iov)++;
			(*n)--;
		}
	}
}

/* A blocking send: it returns once everything is queued, or early on an error or a signal. */
int kernel_sendmsg(struct socket *sock, struct msghdr *msg, struct kvec *vec, size_t num,
		   size_t size)
{
	struct iovec stack[8], *iov0, *iov;
	struct msghdr m;
	size_t n, sent = 0;
	int ret = 0;

	might_sleep();
	size = transfer_size(size);
	iov0 = iov_view(vec, num, size, stack, 8, &n);
	if (!iov0)
		return -ENOMEM;
	/* iov moves forward as data goes out; iov0 keeps the start for free(). */
	iov = iov0;
	while (sent < size) {
		ssize_t r;

		m = *msg;
		m.msg_iov = iov;
		m.msg_iovlen = n;
		/* MSG_NOSIGNAL turns a closed peer into -EPIPE instead of a SIGPIPE that would kill the
		   program. */
		r = sendmsg(sock->sk->fd, &m, MSG_NOSIGNAL | MSG_DONTWAIT);
		if (r > 0) {
			sent += r;
			iov_consume(&iov, &n, r);
			continue;
		}
		/* Only the caller's own MSG_DONTWAIT makes a full buffer an error; otherwise wait for room
		   and go on. */
		if (r < 0 && errno == EAGAIN && !(msg->msg_flags & MSG_DONTWAIT)) {
			ret = wait_fd(sock->sk->fd, POLLOUT, -1);
			if (ret < 0)
				break;
			continue;
		}
		ret = r < 0 ? -errno : -EPIPE;
		break;
	}
	if (iov0 != stack)
		free(iov0);
	/* Bytes already queued win over the error. A signal after 300 of 1000 bytes returns 300, and
	   the caller has to compare the result with its size. */
	return sent ? (int)sent : ret;
}

int kernel_recvmsg(struct socket *sock, struct msghdr *msg, struct kvec *vec, size_t num,
		   size_t size, int flags)
{
	struct iovec stack[8], *iov;
	struct msghdr m;
	size_t n;
	int ret;

	might_sleep();
	size = transfer_size(size);
	iov = iov_view(vec, num, size, stack, 8, &n);
	if (!iov)
		return -ENOMEM;
	for (;;) {
		ssize_t r;

		m = *msg;
		m.msg_iov = iov;
		m.msg_iovlen = n;
		r = recvmsg(sock->sk->fd, &m, MSG_DONTWAIT);
		/* Returns with whatever the first successful read gave, so a stream reader must loop for
		   the rest; 0 means the peer closed. */
		if (r >= 0) {
			ret = (int)r;
			break;
		}
		ret = -errno;
		/* Of `flags`, only MSG_DONTWAIT is looked at. */
		if (errno != EAGAIN || (flags & MSG_DONTWAIT))
			break;
		ret = wait_fd(sock->sk->fd, POLLIN, -1);
		if (ret < 0)
			break;
	}
	if (iov != stack)
		free(iov);
	return ret;
}

long ulayer_sock_wait_readable(struct socket *sock, long timeo)
{
	struct task_struct *t = ulayer_current();
	struct pollfd p[4];
	struct sleeper sleeper;
	long left;
	int r;

	might_sleep();
	/* The order sets the priority: a pending signal beats a stop, and a stop beats a time-out that
	   is already zero. */
	if (signal_pending(t))
		return -ERESTARTSYS;
	if (kthread_should_stop())
		return 1;
	if (timeo <= 0)
		return 0;
	/* Made on the first timed wait and kept for the thread's later ones; the task's cleanup closes
	   it. */
	if (t->timer_fd < 0) {
		t->timer_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
		if (t->timer_fd < 0)
			abort();
	}
	p[0] = (struct pollfd){ sock->sk->fd, POLLIN, 0 };
	p[1] = (struct pollfd){ t->stop_fd, POLLIN, 0 };
	p[2] = (struct pollfd){ t->sig_fd, POLLIN, 0 };
	p[3] = (struct pollfd){ t->timer_fd, POLLIN, 0 };
	/* Registered before poll(). An advance in between has already made the timer descriptor
	   readable, so poll() returns at once. */
	sleeper_add(&sleeper, t->timer_fd, timeo);
	/* No real time limit: only data, a stop, a signal or a virtual advance should end it. */
	r = poll(p, 4, -1);
	left = sleeper_del(&sleeper);
	if (signal_pending(t))
		return -ERESTARTSYS;
	/* Reports at least 1, because 0 means time-out. With timeo 50, data after an advance of 20
	   returns 30; data found after an advance of 60 leaves -10 and returns 1. */
	if (r > 0 && (p[0].revents || p[1].revents))
		return left > 0 ? left : 1;
	return 0;
}

/* ---- network devices, random numbers ---- */

static pthread_mutex_t g_rtnl = PTHREAD_MUTEX_INITIALIZER;
/* Changed under g_rtnl. ulayer_netdev_at() takes no lock, so walk the table between rtnl_lock()
   and rtnl_unlock(). */
static struct net_device g_netdevs[ULAYER_MAX_NETDEVS];
static int g_netdev_count;

void rtnl_lock(void)
{
	might_sleep();
	pthread_mutex_lock(&g_rtnl);
}

void rtnl_unlock(void)
{
	pthread_mutex_unlock(&g_rtnl);
}

void ulayer_set_netdevs(const struct net_device *devs, int count)
{
	pthread_mutex_lock(&g_rtnl);
	/* Entries beyond the table size are dropped, and a count of 0 or less empties the table. */
	if (count > ULAYER_MAX_NETDEVS)
		count = ULAYER_MAX_NETDEVS;
	if (count > 0)
		memcpy(g_netdevs, devs, count * sizeof(*devs));
	g_netdev_count = count > 0 ? count : 0;
	pthread_mutex_unlock(&g_rtnl);
}

struct net_device *ulayer_netdev_at(int i)
{
	/* NULL marks the end, so a caller can count i up from 0 until it gets NULL. */
	return i < g_netdev_count ? &g_netdevs[i] : NULL;
}

u32 get_random_u32(void)
{
	u32 v = 0;

	/* A short or failed read aborts, so callers never get a predictable 0 in place of a random
	   number. */
	if (getrandom(&v, sizeof(v), 0) != sizeof(v))
		abort();
	return v;
}
