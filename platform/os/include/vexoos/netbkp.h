/*
 * The network backup service's daemon switch: the rsync server that other appliances back up
 * into. Its state lives in "/var/lib/vexoos/netbkp" as the word "yes" or "no"; the restore of a
 * configuration backup switches the daemon by its run key instead.
 */
#ifndef VEXOOS_NETBKP_H
#define VEXOOS_NETBKP_H

#ifdef __cplusplus
extern "C" {
#endif

#define NETBKP_DISABLE 0
#define NETBKP_ENABLE 1

/* Switches the daemon on (NETBKP_ENABLE) or off (NETBKP_DISABLE). 0, or -1: 0x0D00 for another
 * value, 0x0B00 when the state cannot be stored. */
int VEXONetBkpEnable(int enable);
/* 1 when the daemon is switched on, else 0. */
int VEXONetBkpIsEnabled(void);

#ifdef __cplusplus
}
#endif

#endif
