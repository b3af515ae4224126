/*
 * The bandwidth library's global limit of a protocol: whether it is on and its schedule plan.
 * Records live in "/var/lib/vexoos/bandwidth/<protocol>".
 */
#ifndef VEXOOS_BANDWIDTH_H
#define VEXOOS_BANDWIDTH_H

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_BANDWIDTH_WEBDAV 2
#define VEXO_BANDWIDTH_FTP    4
#define VEXO_BANDWIDTH_RSYNC  8

typedef struct _tag_VEXO_BANDWIDTH_GLOBAL {
	int protocol;      /* VEXO_BANDWIDTH_* */
	int isEnabled;
	int uploadLimit;   /* KB/s of the plan's limited hours */
	int downloadLimit;
	char szPlan[256];  /* the week's plan, one letter an hour */
} VEXO_BANDWIDTH_GLOBAL;

/* The record of protocol into *pConf (never stored: off, empty plan). 0, or -1 (0x0D00 for
 * NULL or an unknown protocol). */
int VEXOBandwidthGlobalConfGet(int protocol, VEXO_BANDWIDTH_GLOBAL *pConf);
/* Stores the record of pConf->protocol. 0, or -1 (0x0D00: NULL, an unknown protocol, a plan
 * with a line break or '"'; 0x0B00). */
int VEXOBandwidthGlobalConfSet(const VEXO_BANDWIDTH_GLOBAL *pConf);

#ifdef __cplusplus
}
#endif

#endif
