/*
 * Firewall services (the built-in ones and those of the service port files), adapter rule files
 * under "/etc/firewall" and the firewall reload.
 */
#ifndef VEXOSDK_FIREWALL_H
#define VEXOSDK_FIREWALL_H

#include "vexocore/szlist.h"
#include "vexosdk/service_port.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_FW_RULE_DIR       "/etc/firewall"
#define VEXO_FW_RELOAD_SCRIPT  "/usr/vexo/etc/rc.d/S01iptables.sh"
#define VEXO_FW_RULE_SERVICES_SIZE 1024

/* Ports of one direction of a service: protocol mask and texts "n" or "a-b". */
typedef struct _tag_VEXO_FW_SERVICE_PORTS {
	int protocol;
	VLIBSZLIST *pList;
} VEXO_FW_SERVICE_PORTS;

/* One enumerated firewall service. */
typedef struct _tag_VEXO_FW_SERVICE {
	char id[64];
	int supported;
	int portForward;
	char titleSection[64];
	char titleKey[128];
	char title[128]; /* port-file services only */
	char descSection[64];
	char descKey[128];
	char desc[128]; /* port-file services only */
	VEXO_FW_SERVICE_PORTS dst;
	VEXO_FW_SERVICE_PORTS src;
	struct _tag_VEXO_FW_SERVICE *next;
} VEXO_FW_SERVICE;

/* One rule of an adapter's rule file. */
typedef struct _tag_VEXO_FW_RULES {
	int number; /* from "RULE_%d" */
	int enabled;
	char source[128];
	char *services; /* allocated */
	int protocol;
	int allow;
	struct _tag_VEXO_FW_RULES *next;
} VEXO_FW_RULES;

/* One adapter's rule file. */
typedef struct _tag_VEXO_FW_ADAPTER {
	char name[128];
	int policy;
	VEXO_FW_RULES *rules;
} VEXO_FW_ADAPTER;

/* The FTP passive range when the settings give none. */
typedef struct _tag_VEXO_FTP_PASV_RANGE {
	int first;
	int last;
} VEXO_FTP_PASV_RANGE;

/* All firewall services into *ppList: port-file services first (the last read first), then the
 * built-in ones in reverse table order. Services whose ports cannot be had are left out. The
 * number of services, or -1 for a NULL argument. */
int VEXOFwServiceEnum(VEXO_FW_SERVICE **ppList);
/* The service of the list with the id, or NULL. */
VEXO_FW_SERVICE *VEXOFwServiceFind(VEXO_FW_SERVICE *pList, const char *szId);
/* NULL allowed. */
void VEXOFwServiceListFree(VEXO_FW_SERVICE *pList);

/* The rules of "<szDir>/<szAdapter>.conf" into a new record *ppAdapter (a missing file gives an
 * empty record). The number of rules, or -1 (0x8000). */
int VEXOFwRuleGetByAdapter(const char *szDir, const char *szAdapter, VEXO_FW_ADAPTER **ppAdapter);
/* Free the record with its rules, and a chain of rules; NULL allowed. */
void VEXOFwRuleListFree(VEXO_FW_ADAPTER *pAdapter);
void VEXOFwRuleFree(VEXO_FW_RULES *pRules);
/* A zeroed rule with an empty services buffer of VEXO_FW_RULE_SERVICES_SIZE bytes into *ppRule,
 * which must hold NULL. 0, or -1. */
int VEXOFwBufRuleInit(VEXO_FW_RULES **ppRule);
/* 1 when a rule of an adapter in "/etc/firewall" names the service, 0 when none does, -1 on
 * error. */
int VEXOFwServiceCheckExist(const char *szId);
/* Runs the firewall script's "force-reload" with the flag ("1" or "0") and the rule directory.
 * 0, or -1. */
int VEXOFwRulesReload(const char *szDir, int *pFlag);
/* The default FTP passive range, from the maximum number of service connections. 0, or -1. */
int VEXOFTPDefaultPasvPortGet(VEXO_FTP_PASV_RANGE *pRange);
/* Splits "p,p,..." (each all digits) onto *ppList. 0, or -1. */
int VEXOFwServicePortsParse(const char *szPorts, VLIBSZLIST **ppList);
/* The entries as texts "%d" or "%d-%d" onto pPorts's list, with their protocol as its mask.
 * 0, or -1. */
int VEXOFwServicePortsFromList(const VEXO_SERVICE_CONF_PORT *pList, VEXO_FW_SERVICE_PORTS *pPorts);
/* The protocol when it is 1..3, else 0. */
int VEXOFwProtocolMask(int protocol);

#ifdef __cplusplus
}
#endif

#endif
