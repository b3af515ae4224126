/*
 * Short text messages to the peer node over the cluster messaging layer's node tool: direct
 * messages carry their text, file messages name a file whose first line is the message tag.
 */
#ifndef VEXOHACORE_HA_MSG_H
#define VEXOHACORE_HA_MSG_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sends the first len bytes of msg (up to a NUL, at most 1023) to the peer; with path, that
 * text and a newline become the file's first line and the message names the file. 0 once the
 * node tool was started, -1 otherwise. */
int SendAisMsg(const void *msg, unsigned len, const char *path);

/* Moves the first line of path (newline included, cut to size - 1) into buf and keeps the
 * rest in the file (mode 0600). 0, or -1. */
int FileRemoveFirstLine(const char *path, char *buf, int size);

/* Tells an online peer the new default gateway; 0 also when the peer is not online. */
int HAChkAndSendGateway(const char *gateway);
/* Stores the cluster gateway, then tells the peer. */
int HASetDefaultGateway(const char *gateway);
/* Asks an online peer to ignore ARP for address. */
int HAArpIgnore(const char *address);

#ifdef __cplusplus
}
#endif

#endif
