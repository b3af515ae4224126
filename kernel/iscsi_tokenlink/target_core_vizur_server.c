/*
 * ROD stream protocol, server side: listens on port 3261, admits peers that present this
 * appliance's login key and serves each admitted peer in a kernel thread of its own. Token data
 * is reached only through the operations that the iSCSI target registers.
 */
#include "target_core_vizur_internal.h"

/* vizur_server_remote_client_message_handle(): the peer logged out */
#define VIZUR_RC_LOGGED_OUT 1

static struct vizur_server sg_vizur_server;
static struct vizur_rod_opt *sg_rod_opt;
static DECLARE_RWSEM(sg_rod_opt_rwsem);

void vizur_login_key_get(u8 *key)
{
	memcpy(key, sg_vizur_server.key, VIZUR_LOGIN_KEY_LEN);
}
EXPORT_SYMBOL(vizur_login_key_get);

/* Compares in constant time, so that the answer's timing tells nothing about the key. */
static bool vizur_login_key_equal(const u8 *a, const u8 *b)
{
	u8 diff = 0;
	int i;

	for (i = 0; i < VIZUR_LOGIN_KEY_LEN; i++)
		diff |= a[i] ^ b[i];
	return diff == 0;
}

/* Registration waits, yielding, until no read is being served. */
static void vizur_rod_opt_write_lock(void)
{
	while (!down_write_trylock(&sg_rod_opt_rwsem))
		schedule();
}

int vizur_server_rod_opt_register(struct vizur_rod_opt *opt)
{
	int ret = 0;

	vizur_rod_opt_write_lock();
	if (sg_rod_opt)
		ret = -EEXIST;
	else
		sg_rod_opt = opt;
	up_write(&sg_rod_opt_rwsem);
	return ret;
}
EXPORT_SYMBOL(vizur_server_rod_opt_register);

void vizur_server_rod_opt_unregister(struct vizur_rod_opt *opt)
{
	vizur_rod_opt_write_lock();
	if (sg_rod_opt == opt)
		sg_rod_opt = NULL;
	up_write(&sg_rod_opt_rwsem);
}
EXPORT_SYMBOL(vizur_server_rod_opt_unregister);

/* ---- admitted peers ---- */

/* Streams `amount` bytes of the token from byte `pos` in chunks of at most 64 KiB. */
static int vizur_server_send_token_data(struct vizur_remote_client *rc, struct vizur_rod_opt *opt,
					void *token, void *buf, u64 pos, u64 amount)
{
	int ret;

	while (amount) {
		u32 chunk = min_t(u64, amount, VIZUR_CHUNK_LEN);

		ret = opt->token_read(token, buf, chunk, &pos);
		if (ret < 0)
			return ret;
		ret = vizur_data_send(rc->sock, buf, chunk);
		if (ret < 0)
			return ret;
		amount -= chunk;
	}
	return 0;
}

/* The byte position reached after the range, start x 512 + amount, must not wrap. */
static bool vizur_token_range_ok(u64 start, u64 amount)
{
	return start <= (U64_MAX - amount) >> VIZUR_BLOCK_SHIFT;
}

/*
 * Answers a read-using-token request and, when the answer is a success, sends the data. The
 * registered table stays fixed while this runs. A failed answer leaves the connection usable;
 * a negative result means the stream is broken and the connection must close.
 */
static int vizur_server_handle_read_using_token(struct vizur_remote_client *rc,
						struct vizur_msg *msg)
{
	struct vizur_rod_opt *opt;
	void *token = NULL;
	void *buf = NULL;
	u32 count = 0;
	u64 amount = 0;
	u32 status;
	int ret;

	down_read(&sg_rod_opt_rwsem);
	vizur_read_using_token_req_ntoh(msg);
	opt = sg_rod_opt;
	if (!opt) {
		status = VIZUR_STATUS_NO_TOKEN;
	} else if (msg->hdr.subcode) {
		status = VIZUR_STATUS_SUBCODE;
	} else if (!(buf = kzalloc(VIZUR_CHUNK_LEN, GFP_KERNEL))) {
		/* zeroed: a token_read that fails to fill it still sends no stale kernel memory */
		status = VIZUR_STATUS_NO_MEMORY;
	} else {
		count = msg->rut_req.count;
		amount = count ? count : 1ULL << 32;
		if (!vizur_token_range_ok(msg->rut_req.start, amount)) {
			VIZUR_ERR("start(%llu) out of range\n", (unsigned long long)msg->rut_req.start);
			status = VIZUR_STATUS_NO_TOKEN;
		} else if (!(token = opt->token_find(msg->rut_req.handle))) {
			printk(KERN_ERR "iSCSI: Can not find token element in here\n");
			status = VIZUR_STATUS_NO_TOKEN;
		} else {
			status = (u32)opt->token_read_prepare(token, msg->rut_req.start,
							      amount >> VIZUR_BLOCK_SHIFT);
		}
	}

	ret = vizur_data_resp_send(rc->sock, msg->hdr.opcode, msg->hdr.subcode,
				   VIZUR_FLAGS_RESPONSE, count, status);
	if (ret < 0)
		VIZUR_ERR("vizur_basic_resp_send error(%d)\n", ret);
	else if (status == VIZUR_STATUS_OK)
		ret = vizur_server_send_token_data(rc, opt, token, buf,
						   msg->rut_req.start << VIZUR_BLOCK_SHIFT, amount);

	kfree(buf);
	if (token)
		opt->token_release(token);
	up_read(&sg_rod_opt_rwsem);
	return ret < 0 ? ret : 0;
}

static void vizur_remote_client_log_logout(struct vizur_remote_client *rc)
{
	const u8 *ip = (const u8 *)&rc->addr.sin_addr.s_addr;

	VIZUR_INFO("RODSPC-LOGOUT: id[%u], ip[%u.%u.%u.%u]\n", rc->id, ip[0], ip[1], ip[2], ip[3]);
}

/* 0 to go on, VIZUR_RC_LOGGED_OUT, or a negative error that closes the connection. */
static int vizur_server_remote_client_message_handle(struct vizur_remote_client *rc,
						     struct vizur_msg *msg)
{
	u32 status;
	int ret;

	switch (msg->hdr.opcode) {
	case VIZUR_OP_READ_USING_TOKEN:
		return vizur_server_handle_read_using_token(rc, msg);
	case VIZUR_OP_LOGOUT:
		vizur_remote_client_log_logout(rc);
		return VIZUR_RC_LOGGED_OUT;
	case VIZUR_OP_KEEP_ALIVE:
		vizur_keep_alive_req_ntoh(msg);
		if (msg->hdr.subcode) {
			status = VIZUR_STATUS_SUBCODE;
		} else {
			rc->timeout_ms = min_t(u32, msg->keep_alive_req.timeout_ms,
					       VIZUR_MAX_TIMEOUT_MS);
			status = VIZUR_STATUS_OK;
		}
		ret = vizur_basic_resp_send(rc->sock, msg->hdr.opcode, msg->hdr.subcode,
					    VIZUR_FLAGS_RESPONSE, status);
		return ret < 0 ? ret : 0;
	default:
		VIZUR_ERR("invalid opcode(%u)\n", msg->hdr.opcode);
		return -EINVAL;
	}
}

/* One admitted peer: serves its messages until it leaves, fails, falls silent or is stopped. */
static int vizur_remote_client_thread(void *arg)
{
	struct vizur_remote_client *rc = arg;
	struct vizur_server *server = rc->server;
	const u8 *ip = (const u8 *)&rc->addr.sin_addr.s_addr;
	struct vizur_msg msg;
	int ret = 0;

	while (!vizur_thread_should_stop(&rc->thread)) {
		ret = vizur_msg_recv(rc->sock, &msg, rc->timeout_ms);
		if (ret < 0)
			break;
		if (!vizur_client_message(&msg)) {
			ret = -EINVAL;
			break;
		}
		ret = vizur_server_remote_client_message_handle(rc, &msg);
		if (ret == VIZUR_RC_LOGGED_OUT)
			goto clean_up;
		if (ret < 0)
			break;
	}

	if (ret == -EHOSTDOWN)
		vizur_remote_client_log_logout(rc);
	else
		VIZUR_ERR("RODSPC-CLOSE: id[%u], ip[%u.%u.%u.%u], err(%d)\n", rc->id, ip[0], ip[1],
			  ip[2], ip[3], ret);

clean_up:
	sock_release(rc->sock);
	rc->sock = NULL;
	spin_lock(&server->lock);
	list_del(&rc->link);
	list_add(&rc->link, &server->zombies);
	spin_unlock(&server->lock);
	return 0;
}

/* ---- login ---- */

/*
 * Checks the first message of a new connection and answers it. The whole exchange is bounded:
 * a peer that trickles its login cannot hold the login thread past the time-out.
 */
static int vizur_remote_client_login_init(struct vizur_server *server, struct socket *sock)
{
	struct vizur_msg msg;
	struct kvec vec = { .iov_base = &msg, .iov_len = VIZUR_MSG_LEN };
	u32 status;
	int ret;

	ret = vizur_sock_recvmsg_deadline(sock, &vec, 1, VIZUR_MSG_LEN, VIZUR_LOGIN_TIMEOUT_MS);
	if (ret < 0) {
		VIZUR_ERR("vizur_request_recv error(%d)\n", ret);
		return ret;
	}
	if (msg.hdr.opcode != VIZUR_OP_LOGIN)
		status = VIZUR_STATUS_NOT_LOGIN;
	else if (msg.hdr.subcode)
		status = VIZUR_STATUS_SUBCODE;
	else if (!vizur_login_key_equal(msg.login_req.key, server->key))
		status = VIZUR_STATUS_BAD_KEY;
	else
		status = VIZUR_STATUS_OK;

	ret = vizur_basic_resp_send(sock, msg.hdr.opcode, msg.hdr.subcode, VIZUR_FLAGS_RESPONSE,
				    status);
	if (ret < 0) {
		VIZUR_ERR("vizur_resp_send error(%d)\n", ret);
		return ret;
	}
	if (status != VIZUR_STATUS_OK) {
		VIZUR_ERR("errcode(%u)\n", status);
		return -EINVAL;
	}
	return 0;
}

/* Admits a logged-in peer: its record, its id and its thread. The socket stays the caller's on failure. */
static int vizur_server_remote_client_create(struct vizur_server *server, struct socket *sock)
{
	struct vizur_remote_client *rc;
	const u8 *ip;
	int ret;

	rc = kzalloc(sizeof(*rc), GFP_KERNEL);
	if (!rc) {
		VIZUR_ERR("no mem\n");
		return -ENOMEM;
	}
	rc->sock = sock;
	rc->server = server;
	rc->timeout_ms = VIZUR_DEFAULT_TIMEOUT_MS;
	init_completion(&rc->thread.start);
	INIT_LIST_HEAD(&rc->link);
	ret = vizur_sock_getpeername(sock, &rc->addr);
	if (ret < 0) {
		VIZUR_ERR("getname is failed(%d)\n", ret);
		kfree(rc);
		return ret;
	}

	spin_lock(&server->lock);
	rc->id = server->next_id++;
	list_add_tail(&rc->link, &server->clients);
	spin_unlock(&server->lock);

	vizur_thread_start(&rc->thread, "VIZUR_RC", vizur_remote_client_thread, rc);
	if (!rc->thread.task) {
		spin_lock(&server->lock);
		list_del(&rc->link);
		spin_unlock(&server->lock);
		kfree(rc);
		return -ENOMEM;
	}

	/* The record is freed only by this thread's zombie clean-up, so it is still there. */
	ip = (const u8 *)&rc->addr.sin_addr.s_addr;
	VIZUR_INFO("RODSPC-LOGIN: id[%u], ip[%u.%u.%u.%u]\n", rc->id, ip[0], ip[1], ip[2], ip[3]);
	return 0;
}

/* Accepts one connection and checks its login; a peer that fails gets nothing more. */
static void vizur_server_remote_client_login_handle(struct vizur_server *server)
{
	struct socket *sock = NULL;
	int ret;

	ret = kernel_accept(server->sock, &sock, 0);
	if (ret < 0) {
		if (ret != -ERESTARTSYS)
			VIZUR_ERR("kernel_accept error(%d)\n", ret);
		return;
	}
	ret = vizur_remote_client_login_init(server, sock);
	if (!ret)
		ret = vizur_server_remote_client_create(server, sock);
	if (ret < 0) {
		sock_release(sock);
		VIZUR_ERR("vizur_remote_client_login_init error(%d)\n", ret);
	}
}

/*
 * Frees the records of finished peer threads. Each thread is reaped first: it may still be on
 * its way out after moving its record here.
 */
static void vizur_server_clean_zombies(struct vizur_server *server)
{
	struct vizur_remote_client *rc, *next;
	LIST_HEAD(zombies);

	spin_lock(&server->lock);
	list_splice_init(&server->zombies, &zombies);
	spin_unlock(&server->lock);

	list_for_each_entry_safe(rc, next, &zombies, link) {
		list_del(&rc->link);
		vizur_thread_stop_and_wait(&rc->thread);
		kfree(rc);
	}
}

static int vizur_server_login_thread(void *arg)
{
	struct vizur_server *server = arg;

	while (!vizur_thread_should_stop(&server->login_thread)) {
		vizur_server_remote_client_login_handle(server);
		vizur_server_clean_zombies(server);
	}
	sock_release(server->sock);
	server->sock = NULL;
	return 0;
}

/* ---- start and stop ---- */

static int vizur_server_bind(struct socket *sock)
{
	struct sockaddr_in sin;
	int ret;

	ret = vizur_sock_set_reuseaddr(sock);
	if (ret < 0) {
		VIZUR_ERR("kernel_setsockopt error(%d)\n", ret);
		return ret;
	}
	memset(&sin, 0, sizeof(sin));
	sin.sin_family = AF_INET;
	sin.sin_addr.s_addr = htonl(INADDR_ANY);
	sin.sin_port = htons(VIZUR_PORT);
	return kernel_bind(sock, (struct sockaddr *)&sin, sizeof(sin));
}

static int vizur_server_login_socket_init(struct vizur_server *server)
{
	struct socket *sock;
	int ret;

	ret = vizur_sock_create(AF_INET, SOCK_STREAM, IPPROTO_TCP, &sock);
	if (ret < 0) {
		VIZUR_ERR("sock_create error(%d)\n", ret);
		return ret;
	}
	ret = vizur_server_bind(sock);
	if (ret < 0) {
		VIZUR_ERR("vizur_server_bind error(%d)\n", ret);
		goto fail;
	}
	ret = kernel_listen(sock, VIZUR_LISTEN_BACKLOG);
	if (ret < 0) {
		VIZUR_ERR("kernel_listen error(%d)\n", ret);
		goto fail;
	}
	server->sock = sock;
	return 0;

fail:
	sock_release(sock);
	server->sock = NULL;
	return ret;
}

int vizur_server_init(void)
{
	struct vizur_server *server = &sg_vizur_server;
	int ret;

	server->next_id = 0;
	spin_lock_init(&server->lock);
	INIT_LIST_HEAD(&server->clients);
	INIT_LIST_HEAD(&server->zombies);
	init_completion(&server->login_thread.start);

	ret = vizur_server_login_socket_init(server);
	if (ret < 0) {
		VIZUR_ERR("vizur_server_login_socket_init error(%d)\n", ret);
		return ret;
	}
	vizur_login_key_generate(server->key);
	vizur_thread_start(&server->login_thread, "RODSPS_LOGIN", vizur_server_login_thread,
			   server);
	if (!server->login_thread.task) {
		sock_release(server->sock);
		server->sock = NULL;
		return -ENOMEM;
	}
	server->started = true;
	VIZUR_INFO("RODSPS Start\n");
	return 0;
}

/*
 * Stops the login thread and every peer thread and frees every record. This goes by `started`,
 * not by the listening socket: the login thread drops the socket whenever it ends, a stray
 * signal included, and the peers' threads must be stopped all the same.
 */
void vizur_server_exit(void)
{
	struct vizur_server *server = &sg_vizur_server;
	struct vizur_remote_client *rc;

	if (!server->started)
		return;
	vizur_thread_stop_and_wait(&server->login_thread);
	for (;;) {
		rc = NULL;
		spin_lock(&server->lock);
		if (!list_empty(&server->clients))
			rc = list_first_entry(&server->clients, struct vizur_remote_client, link);
		spin_unlock(&server->lock);
		if (!rc)
			break;
		/* the thread moves its record to the zombies on its way out */
		vizur_thread_stop_and_wait(&rc->thread);
	}
	vizur_server_clean_zombies(server);
	server->started = false;
	VIZUR_INFO("RODSPS STOP\n");
}
