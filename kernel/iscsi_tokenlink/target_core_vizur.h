/*
 * ROD stream protocol: what iscsi_tokenlink offers other kernel modules.
 *
 * Two appliances talk over TCP port 3261 in fixed 32-byte messages; an answer to a
 * read-using-token request is followed by the raw data bytes. The iSCSI target registers its
 * ROD token operations with the server side, and reads other appliances' tokens through the
 * client side.
 */
#ifndef TARGET_CORE_VIZUR_H
#define TARGET_CORE_VIZUR_H

#include "vizur_compat.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VIZUR_PORT 3261
#define VIZUR_MSG_LEN 32
#define VIZUR_LOGIN_KEY_LEN 6
#define VIZUR_BLOCK_SHIFT 9                 /* positions are counted in 512-byte blocks */
#define VIZUR_CHUNK_LEN 65536               /* most bytes one token_read delivers */
#define VIZUR_MAX_TIMEOUT_MS 3600000u       /* ceiling of a keep-alive time-out */

/* opcodes */
#define VIZUR_OP_KEEP_ALIVE 0
#define VIZUR_OP_LOGIN 1
#define VIZUR_OP_READ_USING_TOKEN 16
#define VIZUR_OP_LOGOUT 255

#define VIZUR_LOGOUT_SUBCODE 255

/* flags: bit 0 marks a server's message; the values actually sent follow */
#define VIZUR_FLAG_SERVER 0x01
#define VIZUR_FLAGS_REQUEST 0
#define VIZUR_FLAGS_READ_REQUEST 4
#define VIZUR_FLAGS_RESPONSE 2

/* statuses of a response, and the client's two local codes (never sent) */
#define VIZUR_STATUS_OK 0
#define VIZUR_STATUS_NOT_LOGIN 1
#define VIZUR_STATUS_SUBCODE 2
#define VIZUR_STATUS_BAD_KEY 3
#define VIZUR_STATUS_SEND_FAILED 4
#define VIZUR_STATUS_RECV_FAILED 5
#define VIZUR_STATUS_NO_TOKEN 8
#define VIZUR_STATUS_NO_MEMORY 11

struct vizur_msg_hdr {
	u8 opcode;
	u8 subcode;
	u8 reserved;
	u8 flags;
};

/* The message shapes; each begins with the common header. */
struct vizur_keep_alive_req {
	struct vizur_msg_hdr hdr;
	u32 timeout_ms;                 /* time the server allows between two messages */
};

struct vizur_login_req {
	struct vizur_msg_hdr hdr;
	u8 one;
	u8 zero;
	u8 key[VIZUR_LOGIN_KEY_LEN];
};

struct vizur_read_using_token_req {
	struct vizur_msg_hdr hdr;
	u32 count;                      /* bytes; 0 stands for 4 GiB */
	u64 handle;
	u64 start;                      /* in 512-byte blocks */
};

struct vizur_data_req {
	struct vizur_msg_hdr hdr;
	u32 value;
};

struct vizur_basic_resp {
	struct vizur_msg_hdr hdr;
	u32 status;
};

struct vizur_data_resp {
	struct vizur_msg_hdr hdr;
	u32 count;
	u32 status;
};

/*
 * One 32-byte message. Multi-byte fields are big-endian on the wire except in the data
 * response, which keeps the (little-endian) hosts' order; the conversion routines below turn a
 * message around in place. Unused bytes are zero.
 */
struct vizur_msg {
	union {
		struct vizur_msg_hdr hdr;
		struct vizur_keep_alive_req keep_alive_req;
		struct vizur_login_req login_req;
		struct vizur_read_using_token_req rut_req;
		struct vizur_data_req data_req;
		struct vizur_basic_resp resp;
		struct vizur_data_resp data_resp;
		u8 bytes[VIZUR_MSG_LEN];
	};
};

/*
 * A kernel thread record. Before its first start the record's start completion must be
 * initialised (init_completion); a record may be started again once it has been stopped.
 */
struct vizur_thread {
	int running;                    /* 1 from the start request until func has returned */
	struct task_struct *task;
	struct completion start;
	int (*func)(void *arg);
	void *arg;
};

/*
 * The ROD token operations of the iSCSI target. token_read must fill the buffer with `len`
 * bytes from *pos and advance *pos past them.
 */
struct vizur_rod_opt {
	void *(*token_find)(u64 handle);
	void (*token_release)(void *token);
	int (*token_read_prepare)(void *token, u64 start_block, u64 block_count);
	int (*token_read)(void *token, void *buf, u64 len, u64 *pos);
};

struct vizur_client;

/* client */
int vizur_client_connect(const u8 *addr, u16 port, const u8 *key, struct vizur_client **out);
int vizur_client_read_using_token_req_send(struct vizur_client *client, u64 handle, u64 start,
					   u32 count);
int vizur_client_read_using_token_data_recv(struct vizur_client *client, void *buf, u32 len);
void vizur_client_disconnect(struct vizur_client *client, int keep);
void vizur_client_release_all(void);

/* server */
int vizur_server_rod_opt_register(struct vizur_rod_opt *opt);
void vizur_server_rod_opt_unregister(struct vizur_rod_opt *opt);
void vizur_login_key_generate(u8 *key);
void vizur_login_key_get(u8 *key);

/* threads */
void vizur_thread_start(struct vizur_thread *thread, const char *name, int (*func)(void *arg),
			void *arg);
void vizur_thread_stop(struct vizur_thread *thread);
void vizur_thread_stop_and_wait(struct vizur_thread *thread);
bool vizur_thread_should_stop(struct vizur_thread *thread);
int vizur_thread_func(void *thread);

/* sockets; a buffer list is consumed as it is sent or filled */
int vizur_sock_connect(struct socket *sock, struct sockaddr_in *addr, u32 timeout_ms);
int vizur_sock_sendmsg(struct socket *sock, struct kvec *vec, size_t num, size_t total);
int vizur_sock_recvmsg_nonblock(struct socket *sock, struct kvec *vec, size_t num, size_t total,
				u32 timeout_ms);
int vizur_msg_send(struct socket *sock, struct vizur_msg *msg);
int vizur_msg_recv(struct socket *sock, struct vizur_msg *msg, u32 timeout_ms);
int vizur_data_send(struct socket *sock, void *buf, u32 len);
int vizur_data_recv(struct socket *sock, void *buf, u32 len, u32 timeout_ms);
int vizur_basic_resp_send(struct socket *sock, u8 opcode, u8 subcode, u8 flags, u32 status);
int vizur_data_resp_send(struct socket *sock, u8 opcode, u8 subcode, u8 flags, u32 count,
			 u32 status);

/* messages */
bool vizur_client_message(const struct vizur_msg *msg);
bool vizur_server_message(const struct vizur_msg *msg);
struct vizur_msg *vizur_keep_alive_req_hton(struct vizur_msg *msg);
struct vizur_msg *vizur_keep_alive_req_ntoh(struct vizur_msg *msg);
struct vizur_msg *vizur_read_using_token_req_hton(struct vizur_msg *msg);
struct vizur_msg *vizur_read_using_token_req_ntoh(struct vizur_msg *msg);
struct vizur_msg *vizur_data_req_hton(struct vizur_msg *msg);
struct vizur_msg *vizur_data_req_ntoh(struct vizur_msg *msg);
struct vizur_msg *vizur_resp_hton(struct vizur_msg *msg);
struct vizur_msg *vizur_data_resp_hton(struct vizur_msg *msg);

#ifdef __cplusplus
}
#endif

#endif /* TARGET_CORE_VIZUR_H */
