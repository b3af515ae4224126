/*
 * The in-guest test's peer. It depends on nothing of iscsi_tokenlink, so it stays loaded while
 * iscsi_tokenlink is unloaded with this peer logged in and its server thread in an hour-long
 * receive. Its own unload then checks that the server closed the connection and the port,
 * promptly, and prints the test's result line: "VIZUR_SELFTEST: PASS" or "... FAIL".
 */
#include <linux/module.h>
#include <linux/jiffies.h>
#include <linux/net.h>
#include <linux/in.h>
#include <linux/uio.h>
#include <net/sock.h>
#include <net/net_namespace.h>

#include "vizur_selftest.h"

#define MSG_LEN 32
#define PORT 3261
#define UNLOAD_LIMIT_MS 20000

static bool failed;
static bool started;
static struct socket *peer;
static unsigned long start_time;

/* Sends one 32-byte request and waits (up to 5 s) for the 32-byte answer's status. */
static int exchange(struct socket *sock, u8 *msg)
{
	struct kvec vec = { .iov_base = msg, .iov_len = MSG_LEN };
	struct msghdr mh = {};
	int ret;

	ret = kernel_sendmsg(sock, &mh, &vec, 1, MSG_LEN);
	if (ret != MSG_LEN)
		return ret < 0 ? ret : -EIO;
	memset(&mh, 0, sizeof(mh));
	vec.iov_base = msg;
	vec.iov_len = MSG_LEN;
	ret = kernel_recvmsg(sock, &mh, &vec, 1, MSG_LEN, MSG_WAITALL);
	if (ret != MSG_LEN)
		return ret < 0 ? ret : -EIO;
	return be32_to_cpup((__be32 *)(msg + 4)) ? -EPROTO : 0;
}

int vizur_selfpeer_start(const u8 *key, bool checker_failed)
{
	struct sockaddr_in sin = selftest_loopback(PORT);
	u8 msg[MSG_LEN];
	int ret;

	started = true;
	failed |= checker_failed;
	ret = sock_create_kern(&init_net, AF_INET, SOCK_STREAM, IPPROTO_TCP, &peer);
	if (ret < 0) {
		peer = NULL;
		return ret;
	}
	peer->sk->sk_rcvtimeo = 5 * HZ;
	ret = kernel_connect(peer, (struct sockaddr *)&sin, sizeof(sin), 0);
	if (ret < 0)
		return ret;

	memset(msg, 0, sizeof(msg));
	msg[0] = 1;                     /* login */
	msg[4] = 1;
	memcpy(msg + 6, key, 6);
	ret = exchange(peer, msg);
	if (ret < 0)
		return ret;

	memset(msg, 0, sizeof(msg));   /* keep-alive: an hour between messages */
	*(__be32 *)(msg + 4) = cpu_to_be32(3600000);
	ret = exchange(peer, msg);
	start_time = jiffies;
	return ret;
}
EXPORT_SYMBOL(vizur_selfpeer_start);

static int __init vizur_selfpeer_init(void)
{
	return 0;
}

/* iscsi_tokenlink is gone by now. */
static void __exit vizur_selfpeer_exit(void)
{
	struct sockaddr_in sin = selftest_loopback(PORT);
	unsigned int ms = jiffies_to_msecs(jiffies - start_time);
	struct msghdr mh = {};
	struct socket *probe;
	struct kvec vec;
	char c;
	int ret;

	CHECK(started, "the checker never ran");
	CHECK(peer, "no peer");
	if (peer) {
		vec.iov_base = &c;
		vec.iov_len = 1;
		ret = kernel_recvmsg(peer, &mh, &vec, 1, 1, MSG_DONTWAIT);
		CHECK(ret == 0 || ret == -ECONNRESET, "peer after the unload: %d", ret);
		sock_release(peer);
	}
	CHECK(ms < UNLOAD_LIMIT_MS, "the unload took %u ms", ms);

	ret = sock_create_kern(&init_net, AF_INET, SOCK_STREAM, IPPROTO_TCP, &probe);
	if (!ret) {
		ret = kernel_connect(probe, (struct sockaddr *)&sin, sizeof(sin), 0);
		CHECK(ret == -ECONNREFUSED, "port 3261 after the unload: %d", ret);
		sock_release(probe);
	}
	pr_err(TAG "%s\n", failed ? "FAIL" : "PASS");
}

module_init(vizur_selfpeer_init);
module_exit(vizur_selfpeer_exit);

MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("In-guest test peer of the ROD Stream Protocol Module");
