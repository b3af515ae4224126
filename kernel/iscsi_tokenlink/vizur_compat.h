/*
 * The one place where iscsi_tokenlink meets kernel versions. In the kernel it selects, for 3.2
 * and for 6.1 (and what lies between), the calls whose form changed: socket creation, the
 * address-reuse option, the peer-name result, the completion reset, the random number source,
 * and whether a receive advances the caller's buffer list. Outside the kernel it brings in
 * ulayer, our user-space stand-in, which offers the 6.1 forms.
 */
#ifndef VIZUR_COMPAT_H
#define VIZUR_COMPAT_H

#ifdef __KERNEL__

#include <linux/version.h>
#include <linux/types.h>
#include <linux/kernel.h>
#include <linux/module.h>
#include <linux/errno.h>
#include <linux/string.h>
#include <linux/slab.h>
#include <linux/list.h>
#include <linux/spinlock.h>
#include <linux/rwsem.h>
#include <linux/completion.h>
#include <linux/sched.h>
#include <linux/kthread.h>
#include <linux/wait.h>
#include <linux/workqueue.h>
#include <linux/jiffies.h>
#include <linux/fcntl.h>
#include <linux/net.h>
#include <linux/in.h>
#include <linux/uio.h>
#include <linux/socket.h>
#include <linux/netdevice.h>
#include <linux/if_arp.h>
#include <linux/rtnetlink.h>
#include <linux/random.h>
#include <net/sock.h>
#include <net/net_namespace.h>

#define VIZUR_KERNEL_BEFORE(a, b, c) (LINUX_VERSION_CODE < KERNEL_VERSION(a, b, c))

#if !VIZUR_KERNEL_BEFORE(4, 11, 0)
#include <linux/sched/signal.h>
#endif

#ifndef U64_MAX
#define U64_MAX ((u64)~0ULL)
#endif

#ifndef READ_ONCE
#define READ_ONCE(x) ACCESS_ONCE(x)
#define WRITE_ONCE(x, v) (ACCESS_ONCE(x) = (v))
#endif

#else /* !__KERNEL__ */

#include "ulayer.h"

#define VIZUR_KERNEL_BEFORE(a, b, c) 0

#endif

/* Kernel sockets: the network namespace argument arrived in 4.2. */
static inline int vizur_sock_create(int family, int type, int proto, struct socket **res)
{
#if VIZUR_KERNEL_BEFORE(4, 2, 0)
	return sock_create_kern(family, type, proto, res);
#else
	return sock_create_kern(&init_net, family, type, proto, res);
#endif
}

/* kernel_setsockopt() went away in 5.8; its replacement cannot fail. */
static inline int vizur_sock_set_reuseaddr(struct socket *sock)
{
#if VIZUR_KERNEL_BEFORE(5, 8, 0)
	int one = 1;

	return kernel_setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, (char *)&one, sizeof(one));
#else
	sock_set_reuseaddr(sock->sk);
	return 0;
#endif
}

/*
 * The peer's address: 0 or a negative error. Before 4.17 getname() filled in a length and
 * returned 0; since then it returns the length.
 */
static inline int vizur_sock_getpeername(struct socket *sock, struct sockaddr_in *sin)
{
#if VIZUR_KERNEL_BEFORE(4, 17, 0)
	int len = sizeof(*sin);

	return sock->ops->getname(sock, (struct sockaddr *)sin, &len, 1);
#else
	int ret = sock->ops->getname(sock, (struct sockaddr *)sin, 1);

	return ret < 0 ? ret : 0;
#endif
}

/* INIT_COMPLETION() took the object itself and was replaced in 3.13. */
#if VIZUR_KERNEL_BEFORE(3, 13, 0)
#define vizur_completion_reset(c) INIT_COMPLETION(*(c))
#else
#define vizur_completion_reset(c) reinit_completion(c)
#endif

static inline u32 vizur_random_u32(void)
{
#if VIZUR_KERNEL_BEFORE(3, 8, 0)
	return random32();
#elif VIZUR_KERNEL_BEFORE(4, 11, 0)
	return prandom_u32();
#else
	return get_random_u32();
#endif
}

/*
 * Up to 3.18 a receive copied into the caller's kvec array through memcpy_toiovec(), which
 * moves each entry's base and length past the bytes it filled: the array is already advanced
 * when kernel_recvmsg() returns. Since 3.19 the receive works on an iov_iter copy and leaves the
 * array as it was, so the caller advances it. Sends never advance it.
 */
#define VIZUR_RECV_ADVANCES_KVEC VIZUR_KERNEL_BEFORE(3, 19, 0)

#ifdef __KERNEL__

/* kthread_should_stop() may only be asked by a kernel thread. */
static inline bool vizur_current_should_stop(void)
{
	return (current->flags & PF_KTHREAD) && kthread_should_stop();
}

static inline bool vizur_sock_readable(struct sock *sk)
{
	return !skb_queue_empty(&sk->sk_receive_queue) || sk->sk_err ||
	       (sk->sk_shutdown & RCV_SHUTDOWN);
}

/*
 * Sleeps up to timeo jiffies until the socket has data, an end of stream or an error, or the
 * calling kernel thread is asked to stop. Returns 0 on time-out, more than 0 otherwise, and
 * -ERESTARTSYS at once while a signal is pending (the caller then polls).
 */
static inline long vizur_sock_wait_readable(struct socket *sock, long timeo)
{
	struct sock *sk = sock->sk;

	return wait_event_interruptible_timeout(*sk_sleep(sk),
						vizur_sock_readable(sk) || vizur_current_should_stop(),
						timeo);
}

/*
 * Parks the calling kernel thread until kthread_stop(), unmoved by signals. TASK_IDLE keeps the
 * sleeper out of the load average and the hung-task check; older kernels sleep uninterruptibly
 * in short rounds instead so that the hung-task check never sees a long sleep.
 */
static inline void vizur_wait_for_stop(void)
{
	for (;;) {
#ifdef TASK_IDLE
		set_current_state(TASK_IDLE);
		if (kthread_should_stop())
			break;
		schedule();
#else
		set_current_state(TASK_UNINTERRUPTIBLE);
		if (kthread_should_stop())
			break;
		schedule_timeout(30 * HZ);
#endif
	}
	__set_current_state(TASK_RUNNING);
}

#else /* !__KERNEL__ */

#define vizur_current_should_stop() kthread_should_stop()
#define vizur_sock_wait_readable ulayer_sock_wait_readable
#define vizur_wait_for_stop ulayer_kthread_wait_for_stop

#endif

#endif /* VIZUR_COMPAT_H */
