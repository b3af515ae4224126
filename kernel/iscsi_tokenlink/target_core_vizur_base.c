/*
 * ROD stream protocol, base layer: message byte order, the socket operations that the server
 * and the client are built on, kernel threads and the login key.
 */
#include "target_core_vizur_internal.h"

/* ---- messages ---- */

bool vizur_client_message(const struct vizur_msg *msg)
{
	return !(msg->hdr.flags & VIZUR_FLAG_SERVER);
}
EXPORT_SYMBOL(vizur_client_message);

bool vizur_server_message(const struct vizur_msg *msg)
{
	return msg->hdr.flags & VIZUR_FLAG_SERVER;
}
EXPORT_SYMBOL(vizur_server_message);

/*
 * Network and host order differ by a byte swap or not at all, so each ntoh is the same turn as
 * its hton.
 */
static inline u32 vizur_swap32(u32 v)
{
	return (__force u32)cpu_to_be32(v);
}

static inline u64 vizur_swap64(u64 v)
{
	return (__force u64)cpu_to_be64(v);
}

struct vizur_msg *vizur_keep_alive_req_hton(struct vizur_msg *msg)
{
	msg->keep_alive_req.timeout_ms = vizur_swap32(msg->keep_alive_req.timeout_ms);
	return msg;
}
EXPORT_SYMBOL(vizur_keep_alive_req_hton);

struct vizur_msg *vizur_keep_alive_req_ntoh(struct vizur_msg *msg)
{
	return vizur_keep_alive_req_hton(msg);
}
EXPORT_SYMBOL(vizur_keep_alive_req_ntoh);

struct vizur_msg *vizur_read_using_token_req_hton(struct vizur_msg *msg)
{
	msg->rut_req.count = vizur_swap32(msg->rut_req.count);
	msg->rut_req.handle = vizur_swap64(msg->rut_req.handle);
	msg->rut_req.start = vizur_swap64(msg->rut_req.start);
	return msg;
}
EXPORT_SYMBOL(vizur_read_using_token_req_hton);

struct vizur_msg *vizur_read_using_token_req_ntoh(struct vizur_msg *msg)
{
	return vizur_read_using_token_req_hton(msg);
}
EXPORT_SYMBOL(vizur_read_using_token_req_ntoh);

struct vizur_msg *vizur_data_req_hton(struct vizur_msg *msg)
{
	msg->data_req.value = vizur_swap32(msg->data_req.value);
	return msg;
}
EXPORT_SYMBOL(vizur_data_req_hton);

struct vizur_msg *vizur_data_req_ntoh(struct vizur_msg *msg)
{
	return vizur_data_req_hton(msg);
}
EXPORT_SYMBOL(vizur_data_req_ntoh);

struct vizur_msg *vizur_resp_hton(struct vizur_msg *msg)
{
	msg->resp.status = vizur_swap32(msg->resp.status);
	return msg;
}
EXPORT_SYMBOL(vizur_resp_hton);

/* The data response travels in host order: peers read its count and status as they are. */
struct vizur_msg *vizur_data_resp_hton(struct vizur_msg *msg)
{
	return msg;
}
EXPORT_SYMBOL(vizur_data_resp_hton);

/* ---- sockets ---- */

/* Moves a buffer list past `done` bytes, dropping the entries that are used up. */
static void vizur_kvec_advance(struct kvec **vec, size_t *num, size_t done)
{
	while (*num) {
		size_t step = min_t(size_t, done, (*vec)->iov_len);

		(*vec)->iov_base = (u8 *)(*vec)->iov_base + step;
		(*vec)->iov_len -= step;
		done -= step;
		if ((*vec)->iov_len)
			break;
		(*vec)++;
		(*num)--;
	}
}

int vizur_sock_sendmsg(struct socket *sock, struct kvec *vec, size_t num, size_t total)
{
	struct msghdr msg;
	size_t sent = 0;
	int ret;

	if (total > INT_MAX)
		return -EINVAL;
	memset(&msg, 0, sizeof(msg));
	while (sent < total) {
		ret = kernel_sendmsg(sock, &msg, vec, num, total - sent);
		if (ret < 0) {
			VIZUR_ERR("kernel_sendmsg error(%d)\n", ret);
			return ret;
		}
		sent += ret;
		vizur_kvec_advance(&vec, &num, ret);
	}
	return sent;
}
EXPORT_SYMBOL(vizur_sock_sendmsg);

/*
 * Receives `total` bytes, polling without blocking. The deadline is looked at right after each
 * attempt and before its result; with `whole` it stays fixed, otherwise every byte that arrives
 * moves it on (an inactivity time-out). A kernel thread asked to stop gives up with -EINTR
 * instead of waiting out its time-out.
 */
static int __vizur_sock_recv(struct socket *sock, struct kvec *vec, size_t num, size_t total,
			     u32 timeout_ms, bool whole)
{
	unsigned long span = msecs_to_jiffies(timeout_ms);
	unsigned long deadline = jiffies + span;
	struct msghdr msg;
	size_t received = 0;
	long left;
	int ret;

	if (total > INT_MAX)
		return -EINVAL;
	while (received < total) {
		memset(&msg, 0, sizeof(msg));
		ret = kernel_recvmsg(sock, &msg, vec, num, total - received,
				     MSG_DONTWAIT | MSG_NOSIGNAL);
		if (time_after(jiffies, deadline))
			return -ETIMEDOUT;
		if (ret == -EAGAIN) {
			if (vizur_current_should_stop())
				return -EINTR;
			left = (long)(deadline - jiffies);
			if (vizur_sock_wait_readable(sock, left > 0 ? left + 1 : 1) < 0)
				schedule();
			continue;
		}
		if (ret == 0)
			return -ECONNRESET;
		if (ret < 0) {
			VIZUR_ERR("error(%d)\n", ret);
			return ret;
		}
		received += ret;
		vizur_kvec_advance(&vec, &num, VIZUR_RECV_ADVANCES_KVEC ? 0 : ret);
		if (!whole)
			deadline = jiffies + span;
	}
	return received;
}

int vizur_sock_recvmsg_nonblock(struct socket *sock, struct kvec *vec, size_t num, size_t total,
				u32 timeout_ms)
{
	return __vizur_sock_recv(sock, vec, num, total, timeout_ms, false);
}
EXPORT_SYMBOL(vizur_sock_recvmsg_nonblock);

int vizur_sock_recvmsg_deadline(struct socket *sock, struct kvec *vec, size_t num, size_t total,
				u32 timeout_ms)
{
	return __vizur_sock_recv(sock, vec, num, total, timeout_ms, true);
}

int vizur_sock_connect(struct socket *sock, struct sockaddr_in *addr, u32 timeout_ms)
{
	unsigned long deadline = jiffies + msecs_to_jiffies(timeout_ms);
	int ret;

	for (;;) {
		ret = kernel_connect(sock, (struct sockaddr *)addr, sizeof(*addr), O_NONBLOCK);
		if (ret == 0)
			return 0;
		if (time_after(jiffies, deadline))
			return -ETIMEDOUT;
		if (ret == -EINPROGRESS || ret == -EALREADY)
			schedule();
	}
}
EXPORT_SYMBOL(vizur_sock_connect);

int vizur_msg_send(struct socket *sock, struct vizur_msg *msg)
{
	struct kvec vec = { .iov_base = msg, .iov_len = VIZUR_MSG_LEN };

	return vizur_sock_sendmsg(sock, &vec, 1, VIZUR_MSG_LEN);
}
EXPORT_SYMBOL(vizur_msg_send);

int vizur_msg_recv(struct socket *sock, struct vizur_msg *msg, u32 timeout_ms)
{
	struct kvec vec = { .iov_base = msg, .iov_len = VIZUR_MSG_LEN };

	return vizur_sock_recvmsg_nonblock(sock, &vec, 1, VIZUR_MSG_LEN, timeout_ms);
}
EXPORT_SYMBOL(vizur_msg_recv);

int vizur_data_send(struct socket *sock, void *buf, u32 len)
{
	struct kvec vec = { .iov_base = buf, .iov_len = len };

	return vizur_sock_sendmsg(sock, &vec, 1, len);
}
EXPORT_SYMBOL(vizur_data_send);

int vizur_data_recv(struct socket *sock, void *buf, u32 len, u32 timeout_ms)
{
	struct kvec vec = { .iov_base = buf, .iov_len = len };

	return vizur_sock_recvmsg_nonblock(sock, &vec, 1, len, timeout_ms);
}
EXPORT_SYMBOL(vizur_data_recv);

int vizur_basic_resp_send(struct socket *sock, u8 opcode, u8 subcode, u8 flags, u32 status)
{
	struct vizur_msg msg;

	vizur_msg_init(&msg, opcode, subcode, flags);
	msg.resp.status = status;
	return vizur_msg_send(sock, vizur_resp_hton(&msg));
}
EXPORT_SYMBOL(vizur_basic_resp_send);

int vizur_data_resp_send(struct socket *sock, u8 opcode, u8 subcode, u8 flags, u32 count,
			 u32 status)
{
	struct vizur_msg msg;

	vizur_msg_init(&msg, opcode, subcode, flags);
	msg.data_resp.count = count;
	msg.data_resp.status = status;
	return vizur_msg_send(sock, vizur_data_resp_hton(&msg));
}
EXPORT_SYMBOL(vizur_data_resp_send);

/* ---- threads ---- */

/*
 * The body of every thread started here. After its function has returned the thread stays
 * until it is stopped: its owner's kthread_stop() must find the task still there, and the
 * owner frees the record only once kthread_stop() has returned.
 */
int vizur_thread_func(void *data)
{
	struct vizur_thread *thread = data;

	allow_signal(SIGINT);
	complete(&thread->start);
	thread->func(thread->arg);
	WRITE_ONCE(thread->running, 0);
	vizur_wait_for_stop();
	return 0;
}
EXPORT_SYMBOL(vizur_thread_func);

/* A thread that cannot be created leaves the record stopped with no task. */
void vizur_thread_start(struct vizur_thread *thread, const char *name, int (*func)(void *arg),
			void *arg)
{
	struct task_struct *task;

	if (READ_ONCE(thread->running))
		return;
	thread->func = func;
	thread->arg = arg;
	vizur_completion_reset(&thread->start);
	WRITE_ONCE(thread->running, 1);
	task = kthread_create_on_node(vizur_thread_func, thread, -1, "%s", name);
	if (IS_ERR(task)) {
		VIZUR_ERR("kthread_create_on_node error(%ld)\n", PTR_ERR(task));
		thread->task = NULL;
		WRITE_ONCE(thread->running, 0);
		return;
	}
	thread->task = task;
	wake_up_process(task);
	wait_for_completion(&thread->start);
}
EXPORT_SYMBOL(vizur_thread_start);

void vizur_thread_stop(struct vizur_thread *thread)
{
	if (READ_ONCE(thread->running) && thread->task)
		send_sig(SIGINT, thread->task, 1);
}
EXPORT_SYMBOL(vizur_thread_stop);

void vizur_thread_stop_and_wait(struct vizur_thread *thread)
{
	vizur_thread_stop(thread);
	if (thread->task) {
		kthread_stop(thread->task);
		thread->task = NULL;
	}
}
EXPORT_SYMBOL(vizur_thread_stop_and_wait);

/* Answers for the calling thread, whatever record it is given. */
bool vizur_thread_should_stop(struct vizur_thread *thread)
{
	(void)thread;
	return vizur_current_should_stop() || signal_pending(current);
}
EXPORT_SYMBOL(vizur_thread_should_stop);

/* ---- login key ---- */

/*
 * The hardware address of the first network device that has a 6-byte one and is not a loopback
 * device; random bytes when there is none.
 */
void vizur_login_key_generate(u8 *key)
{
	struct net_device *dev;
	int i;

	rtnl_lock();
	for_each_netdev(&init_net, dev) {
		if (dev->addr_len == VIZUR_LOGIN_KEY_LEN && dev->type != ARPHRD_LOOPBACK) {
			memcpy(key, dev->dev_addr, VIZUR_LOGIN_KEY_LEN);
			rtnl_unlock();
			return;
		}
	}
	rtnl_unlock();
	for (i = 0; i < VIZUR_LOGIN_KEY_LEN; i++)
		key[i] = (u8)vizur_random_u32();
}
EXPORT_SYMBOL(vizur_login_key_generate);
