/* The in-guest test's peer that outlives iscsi_tokenlink (vizur_selfpeer.c). */
#ifndef VIZUR_SELFPEER_H
#define VIZUR_SELFPEER_H

#include <linux/types.h>

/*
 * Logs in to 127.0.0.1:3261 with `key`, asks for an hour between messages and keeps the
 * connection; `failed` is the checker's result, reported with the peer's at unload.
 */
int vizur_selfpeer_start(const u8 *key, bool failed);

#endif
