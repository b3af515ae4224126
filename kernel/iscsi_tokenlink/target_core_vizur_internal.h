/* iscsi_tokenlink inside: records, log lines and the operations its own files share. */
#ifndef TARGET_CORE_VIZUR_INTERNAL_H
#define TARGET_CORE_VIZUR_INTERNAL_H

#include "target_core_vizur.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Kernel log lines, all at error level: errors name the reporting operation and the source line
 * of the report; informational lines carry a fixed prefix.
 */
#define VIZUR_ERR(fmt, ...) \
	printk(KERN_ERR "iSCSI: VIZUR_ERR: %s(%05u) " fmt, __func__, (unsigned int)__LINE__, \
	       ##__VA_ARGS__)
#define VIZUR_INFO(fmt, ...) printk(KERN_ERR "iSCSI: VIZUR_INFO: " fmt, ##__VA_ARGS__)

/* time-outs, in ms */
#define VIZUR_LOGIN_TIMEOUT_MS 30000u       /* server: the whole login exchange */
#define VIZUR_DEFAULT_TIMEOUT_MS 30000u     /* server: between messages; client: answers, data */
#define VIZUR_CONNECT_TIMEOUT_MS 300u       /* client: TCP connect, and the login answer */
#define VIZUR_RELEASE_DELAY 10000           /* jiffies a parked client connection is kept */
#define VIZUR_LISTEN_BACKLOG 128

struct vizur_server {
	struct socket *sock;            /* listening socket; null once the login thread ended */
	struct vizur_thread login_thread;
	u8 key[VIZUR_LOGIN_KEY_LEN];
	u32 next_id;
	spinlock_t lock;                /* next_id, clients, zombies */
	struct list_head clients;       /* peers whose thread runs */
	struct list_head zombies;       /* records whose thread has finished */
	bool started;                   /* between a successful init and exit */
};

struct vizur_remote_client {
	u32 id;
	struct socket *sock;
	struct sockaddr_in addr;
	u32 timeout_ms;                 /* receive time-out, at most VIZUR_MAX_TIMEOUT_MS */
	struct vizur_thread thread;
	struct vizur_server *server;
	struct list_head link;          /* in the server's clients or zombies */
};

struct vizur_client {
	struct socket *sock;
	u8 addr[4];                     /* IPv4, network order */
	u16 port;                       /* host order */
	u8 key[VIZUR_LOGIN_KEY_LEN];
	spinlock_t lock;                /* in_use and the scheduling of release_work */
	int in_use;                     /* 1 while lent to a caller or being closed */
	struct delayed_work release_work;
	int last_errcode;
	struct list_head link;          /* in the cache while parked */
};

/* Every sender clears the 32 bytes before filling them. */
static inline void vizur_msg_init(struct vizur_msg *msg, u8 opcode, u8 subcode, u8 flags)
{
	memset(msg, 0, sizeof(*msg));
	msg->hdr.opcode = opcode;
	msg->hdr.subcode = subcode;
	msg->hdr.flags = flags;
}

/*
 * A receive like vizur_sock_recvmsg_nonblock, but the time-out bounds the whole receive rather
 * than each pause between bytes.
 */
int vizur_sock_recvmsg_deadline(struct socket *sock, struct kvec *vec, size_t num, size_t total,
				u32 timeout_ms);

int vizur_server_init(void);
void vizur_server_exit(void);

int vizur_client_keep_alive(struct vizur_client *client, u32 timeout_ms);
int vizur_client_logout(struct vizur_client *client);
int vizur_client_last_errcode(struct vizur_client *client);

#ifdef __cplusplus
}
#endif

#endif /* TARGET_CORE_VIZUR_INTERNAL_H */
