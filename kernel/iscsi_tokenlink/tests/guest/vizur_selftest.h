/* What the two in-guest test modules share: their log tag, their check, and the peer's entry. */
#ifndef VIZUR_SELFTEST_H
#define VIZUR_SELFTEST_H

#include <linux/types.h>
#include <linux/printk.h>
#include <linux/in.h>

#define TAG "VIZUR_SELFTEST: "

/* Each module keeps its own `failed`. */
#define CHECK(cond, fmt, ...)                                                  \
	do {                                                                   \
		if (!(cond)) {                                                 \
			failed = true;                                         \
			pr_err(TAG "check failed: " fmt "\n", ##__VA_ARGS__);  \
		}                                                              \
	} while (0)

static inline struct sockaddr_in selftest_loopback(u16 port)
{
	struct sockaddr_in sin = {
		.sin_family = AF_INET,
		.sin_port = htons(port),
		.sin_addr.s_addr = htonl(INADDR_LOOPBACK),
	};

	return sin;
}

/*
 * vizur_selfpeer: logs in to 127.0.0.1:3261 with `key`, asks for an hour between messages and
 * keeps the connection; `failed` is the checker's result, reported with the peer's at unload.
 */
int vizur_selfpeer_start(const u8 *key, bool failed);

#endif
