/*
 * The notification library: sends a notification event with its parameters to the desktop,
 * mail and push channels.
 */
#ifndef VEXOOS_NOTIFY_H
#define VEXOOS_NOTIFY_H

#include "vexocore/szhash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Sends the event szEvent with the parameters of pHash (may be NULL). Here every notification
 * is one line of "/var/lib/vexoos/notifications": the event, then "key=value" per parameter
 * sorted by key, separated by tabs (a tab, newline or backslash written as \t, \n or \\).
 * 0, or -1 (0x0D00 for no event name). */
int VEXOSysNotifySendNotifiction(const char *szEvent, const VLIBSZHASH *pHash);

#ifdef __cplusplus
}
#endif

#endif
