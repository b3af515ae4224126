/*
 * The bandwidth library: the global limit of a protocol (whether it is on and its schedule
 * plan; records in "/var/lib/vexoos/bandwidth/<protocol>") and the per-account rules, one rule
 * per account (user or group) and protocol, kept in "/var/lib/vexoos/bandwidth_rules".
 */
#ifndef VEXOOS_BANDWIDTH_H
#define VEXOOS_BANDWIDTH_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Account kinds of a rule. */
#define VEXO_BANDWIDTH_USER  1
#define VEXO_BANDWIDTH_GROUP 2

/* Protocols. */
#define VEXO_BANDWIDTH_FOLIARIUM 1
#define VEXO_BANDWIDTH_WEBDAV    2
#define VEXO_BANDWIDTH_FTP       4
#define VEXO_BANDWIDTH_RSYNC     8
#define VEXO_BANDWIDTH_ALL       15

typedef struct _tag_VEXO_BANDWIDTH_GLOBAL {
	int protocol;      /* VEXO_BANDWIDTH_WEBDAV, _FTP or _RSYNC */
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

typedef struct _tag_VEXOBANDWIDTHCONF {
	uint32_t id;              /* uid or gid */
	int state;                /* 0: no rule of its own */
	int protocol;             /* VEXO_BANDWIDTH_* */
	int kind;                 /* VEXO_BANDWIDTH_USER or VEXO_BANDWIDTH_GROUP */
	uint64_t uploadRate;      /* in KB/s */
	uint64_t downloadRate;
	uint64_t uploadRate2;     /* the rates of the schedule's second plan */
	uint64_t downloadRate2;
	char schedulePlan[256];
} VEXOBANDWIDTHCONF;

/* The rule of the account and protocol into *pConf; an account without one gets state 0 and
 * zero rates. 0, or -1 (0x0D00 for a NULL record or an unknown kind or protocol). */
int VEXOBandwidthConfGetByID(int kind, uint32_t id, int protocol, VEXOBANDWIDTHCONF *pConf);
/* Stores the rule (replacing the account's rule of its protocol). 0, or -1 (0x0D00 for a NULL
 * record, an unknown kind or protocol or a plan holding a control character). */
int VEXOBandwidthConfSetByID(const VEXOBANDWIDTHCONF *pConf);

#ifdef __cplusplus
}
#endif

#endif
