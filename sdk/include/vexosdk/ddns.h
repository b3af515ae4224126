/*
 * Dynamic DNS settings: one section of "/etc/ddns.conf" per provider (a provider being edited
 * lives in "/tmp/ddns.tmp" as "Temp.Provider"), with the update daemon's results in
 * "/tmp/ddns.info", "/tmp/ddns.status" and "/tmp/ddns.lastupdated", keyed by provider name.
 */
#ifndef VEXOSDK_DDNS_H
#define VEXOSDK_DDNS_H

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_DDNS_CONF_FILE "/etc/ddns.conf"
#define VEXO_DDNS_TMP_FILE "/tmp/ddns.tmp"
#define VEXO_DDNS_TMP_SECTION "Temp.Provider"
#define VEXO_DDNS_INFO_FILE "/tmp/ddns.info"
#define VEXO_DDNS_STATUS_FILE "/tmp/ddns.status"
#define VEXO_DDNS_LASTUPDATED_FILE "/tmp/ddns.lastupdated"

typedef struct _tag_VEXO_DDNS_CONF {
	char szEnable[8];       /* the stored enable state, or "true" / "false" */
	char szProvider[16];
	char szHostname[128];
	char szUsername[257];
	char szPassword[129];   /* decrypted */
	char szNet[16];         /* "DEFAULT", "MANUAL", "MANUAL_V4" or "MANUAL_V6" */
	char szIP[16];          /* the IPv4 address in use */
	char szHeartbeat[8];
	char szStatus[64];      /* "-" when the daemon has none */
	char szLastUpdated[20]; /* "-" when the daemon has none */
	char szIPv6[40];        /* the IPv6 address in use */
} VEXO_DDNS_CONF;

typedef struct _tag_VEXO_DDNS_SECTION {
	char szName[16];
	struct _tag_VEXO_DDNS_SECTION *pNext;
} VEXO_DDNS_SECTION;

/* 1 filled, 0 when the section is missing or empty, -1 (also for an incomplete provider, whose
 * files stay as they are). */
int VEXODDNSConfigGet(const char *szProvider, VEXO_DDNS_CONF *pConf);
/* The section names of szFile, last first. The number of nodes or -1. */
int VEXODDNSEnumSection(const char *szFile, VEXO_DDNS_SECTION **ppList);
void VEXODDNSSectionListFree(VEXO_DDNS_SECTION *pList);
/* szKey ("IPv4" or "IPv6") of "/tmp/ddns.info": 1; "0.0.0.0" and 0 when missing. */
int VEXODDNSIpGet(const char *szKey, char *szIP, int cbIP);
/* Drops the provider from the two status files and its section from "/etc/ddns.conf". */
int VEXODDNSConfigDel(const char *szProvider);

#ifdef __cplusplus
}
#endif

#endif
