/*
 * The network services of the configuration backup: FTP, network backup, SNMP, WebDAV and the
 * web service. Each has an export (rows into the export's database), a query (the rows of a
 * backup into its record), an import (query, then apply what differs to the live system) and a
 * destroy (frees what the query allocated; the same record may be queried again). FTP,
 * network backup, WebDAV and the web service also give the ports a restore would open.
 * A NULL context or record fails with "Paremeter error!" and -1.
 */
#ifndef VEXOBACKUP_CONFBKP_NETSERVICE_H
#define VEXOBACKUP_CONFBKP_NETSERVICE_H

#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_util.h"
#include "vexosdk/service_port.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _tag_CONFBKP_FTP {
	int isEnableFTP;
	int port;
	int lowPort;
	int highPort;
	int isReportInPASV;
	char *szExtIP;
	int isEnableUTF8;
	int isUseUTF8;
	int isEnableLog;
	int modeBits;            /* bit 0 plain FTP ("ftpd"), bit 1 FTP over TLS ("ftpd-ssl") */
	int limitConnection;
	int isEnableFlowControl; /* -1: not in the backup */
	int uploadLimit;
	int downloadLimit;
	int isChroot;
	char *szChrootList;      /* user names, older backups */
	char *szChrootUidList;
	char *szChrootRuleList;  /* rules separated by "\n" */
	int isEnableAnon;
	int isEnableAnonChroot;  /* -1: not in the backup */
	char *szChrootAnon;
	int isEnableFXP;
	int isEnableSFTP;
	int isEnableBandwidthLimit;
	int timeout;
	int sftpPort;
	int isEnableFIPS;
	int isEnableASCII;
	int isEnableUmask;
	char szBandwidthPlan[256];
} CONFBKP_FTP;

typedef struct _tag_CONFBKP_NETBKP {
	int isEnableNetBkp;
	int rsyncSshdPort;       /* 22 when absent */
	int isRsyncMode;
	int isEnableS2S;
	char *szPairID;
	char *szPairName;
	int isEnableChronoBkp;
	int isEnableVersionBkp;  /* -1: not in the backup */
	int isEnableBandwidthLimit;
	char szBandwidthPlan[256];
} CONFBKP_NETBKP;

typedef struct _tag_CONFBKP_SNMP {
	int isEnableSNMP;
	char *szRocommunity;
	char *szV3Account;
	char *szV3Password;      /* as the agent's file holds it */
	char *szName;
	char *szLocation;
	char *szContact;
} CONFBKP_SNMP;

typedef struct _tag_CONFBKP_WEBDAV {
	int isEnableWebDAV;
	int port;
	int isEnableHttps;
	int httpsPort;
	int isEnableLog;
	int isEnableAnon;
	int isEnableCalDav;
	int isEnableDepthInfinity;
	int isEnableBandwidth;
	char szBandwidthPlan[256];
} CONFBKP_WEBDAV;

typedef struct _tag_CONFBKP_WEBSERVICE {
	char *szSafeModeExeDir;  /* older backups; not restored */
	char *szOpenBaseDir;
	int httpPort;
	int httpsPort;
	int isEnableHostarium;
	int isEnableLocalWeb;
	int isEnableRegGlobal;   /* older backups; not restored */
	int isEnablePHPCache;
	int isEnableDisplayErr;
	int isEnableOpenBaseDir;
	int isEnableAddPort;
	int isEnableHttps;
	int isEnableSPDY;
	int isEnableHSTS;
	VEXO_VHOST *pVHosts;     /* owned */
	int vhostCount;
} CONFBKP_WEBSERVICE;

int VEXOConfbkpFTPExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpFTPQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_FTP *pFtp);
int VEXOConfbkpFTPImport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpFTPDestory(CONFBKP_FTP *pFtp);
/* Appends (FTP port, "ftp") when the backed-up FTP service is enabled. 0 or -1. */
int VEXOConfbkpFTPPortGet(VEXO_CONFBKP *pConfbkp, CONFBKP_PORT **ppList);

int VEXOConfbkpNetBkpExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpNetBkpQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_NETBKP *pNetBkp);
int VEXOConfbkpNetBkpImport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpNetBkpDestory(CONFBKP_NETBKP *pNetBkp);
/* Appends (rsync SSH port, "ssh") when network backup is enabled in the backup. 0 or -1. */
int VEXOConfbkpNetBkpPortGet(VEXO_CONFBKP *pConfbkp, CONFBKP_PORT **ppList);

int VEXOConfbkpSNMPExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpSNMPQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_SNMP *pSnmp);
int VEXOConfbkpSNMPImport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpSNMPDestory(CONFBKP_SNMP *pSnmp);

/* The WebDAV record owns nothing and has no destroy function. */
int VEXOConfbkpWebDAVExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpWebDAVQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_WEBDAV *pWebDAV);
int VEXOConfbkpWebDAVImport(VEXO_CONFBKP *pConfbkp);
/* Nothing without "WebDAV_" rows; else (HTTP port, "webdav_http") when WebDAV is enabled and
 * (HTTPS port, "webdavs_https") when HTTPS is. 0 or -1. */
int VEXOConfbkpWebDAVPortGet(VEXO_CONFBKP *pConfbkp, CONFBKP_PORT **ppList);

int VEXOConfbkpWebServiceExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpWebServiceQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_WEBSERVICE *pWeb);
int VEXOConfbkpWebServiceImport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpWebServiceDestory(CONFBKP_WEBSERVICE *pWeb);
/* Nothing without "WebServ_" rows; else (additional HTTP port, "http_extra") when it is
 * enabled and (HTTPS port, "https_extra") when that is not 0. 0 or -1. */
int VEXOConfbkpWebServicePortGet(VEXO_CONFBKP *pConfbkp, CONFBKP_PORT **ppList);

#ifdef __cplusplus
}
#endif

#endif
