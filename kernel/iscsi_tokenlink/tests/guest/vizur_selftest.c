/*
 * In-guest test of iscsi_tokenlink on a real kernel. Loaded after iscsi_tokenlink and
 * vizur_selfpeer, it plays the iSCSI target: it registers fake ROD token operations and reads
 * token data through the module's exported client functions from the module's own server on
 * 127.0.0.1:3261. It checks the bytes, a refused login and two time-outs, and leaves a parked
 * client connection in the module's cache. It then hands the login key and its result to
 * vizur_selfpeer, which logs in a peer that outlives iscsi_tokenlink and reports at the end.
 */
#include <linux/module.h>
#include <linux/kthread.h>
#include <linux/completion.h>
#include <linux/delay.h>
#include <linux/vmalloc.h>
#include <linux/jiffies.h>
#include <linux/net.h>
#include <linux/in.h>
#include <net/sock.h>
#include <net/net_namespace.h>

#include "target_core_vizur.h"
#include "vizur_selftest.h"

#define TOKEN_HANDLE 0x1234ull
#define READ_START 3ull                       /* blocks */
#define READ_LEN ((1u << 20) + 1000)

static bool failed;
static struct completion phase1_done;

/* ---- fake token operations ---- */

static int token;
static u64 prepared_blocks;

static u8 pattern(u64 pos)
{
	return (u8)(pos * 7 + (pos >> 9));
}

static void *fake_find(u64 handle)
{
	return handle == TOKEN_HANDLE ? &token : NULL;
}

static void fake_release(void *t)
{
}

static int fake_prepare(void *t, u64 start, u64 blocks)
{
	prepared_blocks = blocks;
	return 0;
}

static int fake_read(void *t, void *buf, u64 len, u64 *pos)
{
	u8 *p = buf;
	u64 i;

	for (i = 0; i < len; i++)
		p[i] = pattern(*pos + i);
	*pos += len;
	return 0;
}

static struct vizur_rod_opt fake_opt = {
	.token_find = fake_find,
	.token_release = fake_release,
	.token_read_prepare = fake_prepare,
	.token_read = fake_read,
};

/* ---- raw peers ---- */

static const u8 loopback[4] = { 127, 0, 0, 1 };

/* A raw connection that logged in and set its time-out with a keep-alive; NULL on failure. */
static struct socket *raw_peer(const u8 *key, u32 timeout_ms)
{
	struct sockaddr_in sin = selftest_loopback(VIZUR_PORT);
	struct vizur_msg msg;
	struct socket *sock;
	int ret;

	if (sock_create_kern(&init_net, AF_INET, SOCK_STREAM, IPPROTO_TCP, &sock) < 0)
		return NULL;
	ret = vizur_sock_connect(sock, &sin, 2000);
	if (ret < 0)
		goto fail;

	memset(&msg, 0, sizeof(msg));
	msg.hdr.opcode = VIZUR_OP_LOGIN;
	msg.login_req.one = 1;
	memcpy(msg.login_req.key, key, VIZUR_LOGIN_KEY_LEN);
	if (vizur_msg_send(sock, &msg) < 0 || vizur_msg_recv(sock, &msg, 5000) < 0 || msg.resp.status)
		goto fail;

	memset(&msg, 0, sizeof(msg));
	msg.hdr.opcode = VIZUR_OP_KEEP_ALIVE;
	msg.keep_alive_req.timeout_ms = cpu_to_be32(timeout_ms);
	if (vizur_msg_send(sock, &msg) < 0 || vizur_msg_recv(sock, &msg, 5000) < 0 || msg.resp.status)
		goto fail;
	return sock;

fail:
	sock_release(sock);
	return NULL;
}

/* ---- the checks ---- */

static void check_read(const u8 *key)
{
	struct vizur_client *c = NULL;
	u8 *buf;
	u32 i, bad = 0;
	int ret;

	ret = vizur_client_connect(loopback, VIZUR_PORT, key, &c);
	CHECK(ret == 0 && c, "connect: %d", ret);
	if (ret)
		return;

	buf = vmalloc(READ_LEN);
	if (!buf) {
		CHECK(0, "no memory");
		vizur_client_disconnect(c, 0);
		return;
	}
	memset(buf, 0xEE, READ_LEN);
	ret = vizur_client_read_using_token_req_send(c, TOKEN_HANDLE, READ_START, READ_LEN);
	CHECK(ret == 0, "read request: %d", ret);
	if (!ret) {
		ret = vizur_client_read_using_token_data_recv(c, buf, 4096);
		CHECK(ret == 4096, "first data: %d", ret);
		ret = vizur_client_read_using_token_data_recv(c, buf + 4096, READ_LEN - 4096);
		CHECK(ret == READ_LEN - 4096, "rest of the data: %d", ret);
		for (i = 0; i < READ_LEN; i++)
			bad += buf[i] != pattern((READ_START << 9) + i);
		CHECK(bad == 0, "%u bytes differ", bad);
		CHECK(prepared_blocks == READ_LEN >> 9, "prepared %llu blocks", prepared_blocks);
	}
	vfree(buf);

	ret = vizur_client_read_using_token_req_send(c, 0x9999, 0, 512);
	CHECK(ret == -EIO, "unknown token: %d", ret);

	/* parked: the module's cache and its server both hold it when the module unloads */
	vizur_client_disconnect(c, 1);
}

static void check_refused_login(const u8 *key)
{
	struct vizur_client *c = (struct vizur_client *)1;
	u8 wrong[VIZUR_LOGIN_KEY_LEN];
	int ret;

	memcpy(wrong, key, sizeof(wrong));
	wrong[0] ^= 0xFF;
	ret = vizur_client_connect(loopback, VIZUR_PORT, wrong, &c);
	CHECK(ret == -ECONNREFUSED && !c, "wrong key: %d", ret);
}

static void check_timeouts(const u8 *key)
{
	struct vizur_client *c = (struct vizur_client *)1;
	struct vizur_msg msg;
	struct socket *sock;
	unsigned long t0;
	unsigned int ms;
	int ret;

	/* nobody listens on the next port: the connect gives up after its 300 ms */
	t0 = jiffies;
	ret = vizur_client_connect(loopback, VIZUR_PORT + 1, key, &c);
	ms = jiffies_to_msecs(jiffies - t0);
	CHECK(ret == -ETIMEDOUT && !c, "connect to nobody: %d", ret);
	CHECK(ms >= 250 && ms < 5000, "connect to nobody took %u ms", ms);

	/* a peer that asks for 500 ms and then stays silent is dropped */
	sock = raw_peer(key, 500);
	CHECK(sock, "raw peer login");
	if (!sock)
		return;
	t0 = jiffies;
	ret = vizur_msg_recv(sock, &msg, 10000);
	ms = jiffies_to_msecs(jiffies - t0);
	CHECK(ret == -ECONNRESET, "silent peer: %d", ret);
	CHECK(ms >= 400 && ms < 5000, "silent peer dropped after %u ms", ms);
	sock_release(sock);
}

static int selftest_thread(void *unused)
{
	u8 key[VIZUR_LOGIN_KEY_LEN];
	int ret;

	vizur_login_key_get(key);
	ret = vizur_server_rod_opt_register(&fake_opt);
	CHECK(ret == 0, "register: %d", ret);
	ret = vizur_server_rod_opt_register(&fake_opt);
	CHECK(ret == -EEXIST, "second register: %d", ret);
	check_read(key);
	check_refused_login(key);
	check_timeouts(key);
	vizur_server_rod_opt_unregister(&fake_opt);

	ret = vizur_selfpeer_start(key, failed);
	CHECK(ret == 0, "held peer: %d", ret);
	complete(&phase1_done);
	while (!kthread_should_stop())
		msleep(20);
	return 0;
}

/* The checks run in a kernel thread, as the iSCSI target's calls do. */
static int __init vizur_selftest_init(void)
{
	struct task_struct *t;

	init_completion(&phase1_done);
	t = kthread_run(selftest_thread, NULL, "vizur_selftest");
	if (IS_ERR(t)) {
		pr_err(TAG "FAIL (no thread)\n");
		return PTR_ERR(t);
	}
	wait_for_completion(&phase1_done);
	kthread_stop(t);
	pr_err(TAG "checks done%s\n", failed ? " with failures" : "");
	return 0;
}

static void __exit vizur_selftest_exit(void)
{
}

module_init(vizur_selftest_init);
module_exit(vizur_selftest_exit);

MODULE_LICENSE("GPL");
MODULE_DESCRIPTION("In-guest test of the ROD Stream Protocol Module");
