/*
 * ROD stream protocol, client side, and the module's start and stop.
 *
 * A connection is created logged in and lent to its caller. Given back with `keep`, it is
 * parked in a cache and lent again to a connect for the same peer and key, until a delayed
 * release closes it. The in-use flag decides between a connect and a release that reach a parked
 * connection at the same moment: whoever sets it first owns the connection.
 */
#include "target_core_vizur_internal.h"

static LIST_HEAD(sg_vizur_client_list_head);
static DEFINE_SPINLOCK(sg_client_list_lock);

static void __vizur_client_destroy(struct vizur_client *client)
{
	sock_release(client->sock);
	kfree(client);
}

/* Takes a parked connection off the cache and waits out a release that may be running. */
static void vizur_client_release_work_cancel(struct vizur_client *client)
{
	spin_lock(&sg_client_list_lock);
	list_del_init(&client->link);
	spin_unlock(&sg_client_list_lock);
	cancel_delayed_work_sync(&client->release_work);
}

int vizur_client_last_errcode(struct vizur_client *client)
{
	return client->last_errcode;
}

/*
 * Sends a request and receives its 32-byte answer, recording 4 or 5 as the last error code when
 * the send or the receive fails.
 */
static int vizur_client_exchange(struct vizur_client *client, struct vizur_msg *msg)
{
	int ret;

	ret = vizur_msg_send(client->sock, msg);
	if (ret < 0) {
		client->last_errcode = VIZUR_STATUS_SEND_FAILED;
		VIZUR_ERR("vizur_msg_send error(%d)\n", ret);
		return ret;
	}
	ret = vizur_msg_recv(client->sock, msg, VIZUR_DEFAULT_TIMEOUT_MS);
	if (ret < 0) {
		client->last_errcode = VIZUR_STATUS_RECV_FAILED;
		VIZUR_ERR("vizur_request_recv error(%d)\n", ret);
		return ret;
	}
	return 0;
}

/* Asks the server to allow `timeout_ms` between messages; also tests that the peer is there. */
int vizur_client_keep_alive(struct vizur_client *client, u32 timeout_ms)
{
	struct vizur_msg msg;
	int ret;

	vizur_msg_init(&msg, VIZUR_OP_KEEP_ALIVE, 0, VIZUR_FLAGS_REQUEST);
	msg.keep_alive_req.timeout_ms = timeout_ms;
	ret = vizur_client_exchange(client, vizur_keep_alive_req_hton(&msg));
	if (ret < 0)
		return ret;
	vizur_resp_hton(&msg);
	client->last_errcode = msg.resp.status;
	return msg.resp.status ? -ECONNRESET : 0;
}

int vizur_client_logout(struct vizur_client *client)
{
	struct vizur_msg msg;
	int ret;

	vizur_msg_init(&msg, VIZUR_OP_LOGOUT, VIZUR_LOGOUT_SUBCODE, VIZUR_FLAGS_REQUEST);
	ret = vizur_msg_send(client->sock, &msg);
	if (ret < 0) {
		client->last_errcode = VIZUR_STATUS_SEND_FAILED;
		VIZUR_ERR("vizur_msg_send error(%d)\n", ret);
	}
	return ret < 0 ? ret : 0;
}

int vizur_client_read_using_token_req_send(struct vizur_client *client, u64 handle, u64 start,
					   u32 count)
{
	struct vizur_msg msg;
	int ret;

	vizur_msg_init(&msg, VIZUR_OP_READ_USING_TOKEN, 0, VIZUR_FLAGS_READ_REQUEST);
	msg.rut_req.count = count;
	msg.rut_req.handle = handle;
	msg.rut_req.start = start;
	ret = vizur_client_exchange(client, vizur_read_using_token_req_hton(&msg));
	if (ret < 0)
		return ret;
	vizur_data_resp_hton(&msg);
	client->last_errcode = msg.data_resp.status;
	return msg.data_resp.status ? -EIO : 0;
}
EXPORT_SYMBOL(vizur_client_read_using_token_req_send);

int vizur_client_read_using_token_data_recv(struct vizur_client *client, void *buf, u32 len)
{
	return vizur_data_recv(client->sock, buf, len, VIZUR_DEFAULT_TIMEOUT_MS);
}
EXPORT_SYMBOL(vizur_client_read_using_token_data_recv);

/* ---- connecting ---- */

static int vizur_client_new(struct socket **sock)
{
	int ret = vizur_sock_create(AF_INET, SOCK_STREAM, IPPROTO_TCP, sock);

	if (ret < 0)
		VIZUR_ERR("sock_create error(%d)\n", ret);
	return ret;
}

static int vizur_client_login_init(struct socket *sock, const u8 *addr, u16 port, const u8 *key)
{
	struct sockaddr_in sin;
	struct vizur_msg msg;
	int ret;

	memset(&sin, 0, sizeof(sin));
	sin.sin_family = AF_INET;
	memcpy(&sin.sin_addr.s_addr, addr, 4);
	sin.sin_port = htons(port);
	ret = vizur_sock_connect(sock, &sin, VIZUR_CONNECT_TIMEOUT_MS);
	if (ret < 0) {
		if (__printk_ratelimit(__func__))
			VIZUR_ERR("kernel_connect error(%d)\n", ret);
		return ret;
	}

	vizur_msg_init(&msg, VIZUR_OP_LOGIN, 0, VIZUR_FLAGS_REQUEST);
	msg.login_req.one = 1;
	memcpy(msg.login_req.key, key, VIZUR_LOGIN_KEY_LEN);
	ret = vizur_msg_send(sock, &msg);
	if (ret < 0) {
		VIZUR_ERR("vizur_msg_send error(%d)\n", ret);
		return ret;
	}
	ret = vizur_msg_recv(sock, &msg, VIZUR_CONNECT_TIMEOUT_MS);
	if (ret < 0) {
		VIZUR_ERR("vizur_request_recv error(%d)\n", ret);
		return ret;
	}
	vizur_resp_hton(&msg);
	if (msg.resp.status) {
		VIZUR_ERR("vizur_client_login errcode(%d)\n", (int)msg.resp.status);
		return -ECONNREFUSED;
	}
	return 0;
}

static void vizur_client_do_release_work(struct work_struct *work);

static int __vizur_client_create(struct socket *sock, const u8 *addr, u16 port, const u8 *key,
				 struct vizur_client **out)
{
	struct vizur_client *client = kzalloc(sizeof(*client), GFP_KERNEL);

	if (!client) {
		VIZUR_ERR("no mem\n");
		return -ENOMEM;
	}
	client->sock = sock;
	memcpy(client->addr, addr, sizeof(client->addr));
	client->port = port;
	memcpy(client->key, key, VIZUR_LOGIN_KEY_LEN);
	spin_lock_init(&client->lock);
	client->in_use = 1;
	INIT_DELAYED_WORK(&client->release_work, vizur_client_do_release_work);
	INIT_LIST_HEAD(&client->link);
	*out = client;
	return 0;
}

/* Claims a parked connection to the same peer with the same key, taking it off the cache. */
static struct vizur_client *vizur_client_cache_take(const u8 *addr, u16 port, const u8 *key)
{
	struct vizur_client *client, *found = NULL;

	spin_lock(&sg_client_list_lock);
	list_for_each_entry(client, &sg_vizur_client_list_head, link) {
		spin_lock(&client->lock);
		if (!client->in_use && !memcmp(client->addr, addr, sizeof(client->addr)) &&
		    client->port == port && !memcmp(client->key, key, VIZUR_LOGIN_KEY_LEN)) {
			client->in_use = 1;
			found = client;
		}
		spin_unlock(&client->lock);
		if (found)
			break;
	}
	spin_unlock(&sg_client_list_lock);
	if (found)
		vizur_client_release_work_cancel(found);
	return found;
}

int vizur_client_connect(const u8 *addr, u16 port, const u8 *key, struct vizur_client **out)
{
	struct vizur_client *client;
	struct socket *sock;
	int ret;

	client = vizur_client_cache_take(addr, port, key);
	if (client) {
		*out = client;
		if (!vizur_client_keep_alive(client, VIZUR_DEFAULT_TIMEOUT_MS))
			return 0;
		/* the peer has dropped it: close without a logout and log in anew */
		__vizur_client_destroy(client);
	}
	*out = NULL;

	ret = vizur_client_new(&sock);
	if (ret < 0)
		return ret;
	ret = vizur_client_login_init(sock, addr, port, key);
	if (!ret)
		ret = __vizur_client_create(sock, addr, port, key, out);
	if (ret < 0)
		sock_release(sock);
	return ret;
}
EXPORT_SYMBOL(vizur_client_connect);

/* ---- giving back ---- */

void vizur_client_disconnect(struct vizur_client *client, int keep)
{
	if (!client)
		return;
	if (!keep) {
		vizur_client_logout(client);
		__vizur_client_destroy(client);
		return;
	}
	spin_lock(&sg_client_list_lock);
	list_add(&client->link, &sg_vizur_client_list_head);
	spin_unlock(&sg_client_list_lock);
	spin_lock(&client->lock);
	schedule_delayed_work(&client->release_work, VIZUR_RELEASE_DELAY);
	client->in_use = 0;
	spin_unlock(&client->lock);
}
EXPORT_SYMBOL(vizur_client_disconnect);

static void vizur_client_do_release_work(struct work_struct *work)
{
	struct vizur_client *client =
		container_of(to_delayed_work(work), struct vizur_client, release_work);

	spin_lock(&client->lock);
	if (client->in_use) {
		spin_unlock(&client->lock);
		return;
	}
	client->in_use = 1;
	spin_unlock(&client->lock);

	spin_lock(&sg_client_list_lock);
	list_del_init(&client->link);
	spin_unlock(&sg_client_list_lock);
	vizur_client_logout(client);
	__vizur_client_destroy(client);
}

/* Closes every parked connection, without a logout; connections lent to callers stay. */
void vizur_client_release_all(void)
{
	struct vizur_client *client;
	bool busy;

	for (;;) {
		spin_lock(&sg_client_list_lock);
		if (list_empty(&sg_vizur_client_list_head)) {
			spin_unlock(&sg_client_list_lock);
			return;
		}
		client = list_first_entry(&sg_vizur_client_list_head, struct vizur_client, link);
		spin_lock(&client->lock);
		busy = client->in_use;
		client->in_use = 1;
		spin_unlock(&client->lock);
		spin_unlock(&sg_client_list_lock);

		if (busy) {
			/* a delayed release or a connect is taking it off the cache */
			schedule();
			continue;
		}
		vizur_client_release_work_cancel(client);
		__vizur_client_destroy(client);
	}
}
EXPORT_SYMBOL(vizur_client_release_all);

/* ---- module ---- */

static int __init vizur_init(void)
{
	BUILD_BUG_ON(sizeof(struct vizur_msg) != VIZUR_MSG_LEN);
	BUILD_BUG_ON(offsetof(struct vizur_msg, keep_alive_req.timeout_ms) != 4);
	BUILD_BUG_ON(offsetof(struct vizur_msg, login_req.key) != 6);
	BUILD_BUG_ON(offsetof(struct vizur_msg, rut_req.count) != 4);
	BUILD_BUG_ON(offsetof(struct vizur_msg, rut_req.handle) != 8);
	BUILD_BUG_ON(offsetof(struct vizur_msg, rut_req.start) != 16);
	BUILD_BUG_ON(offsetof(struct vizur_msg, data_resp.status) != 8);

	return vizur_server_init();
}

/*
 * The server goes first, so that no peer thread runs while the cache is emptied. A delayed
 * release that had already claimed its connection may still be running once the cache is
 * empty; the flush waits for it, since its code goes away with the module.
 */
static void __exit vizur_exit(void)
{
	vizur_server_exit();
	vizur_client_release_all();
	flush_scheduled_work();
}

module_init(vizur_init);
module_exit(vizur_exit);

MODULE_LICENSE("Proprietary");
MODULE_DESCRIPTION("ROD Stream Protocol Module");
