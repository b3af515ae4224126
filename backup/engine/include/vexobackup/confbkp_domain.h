/*
 * The directory services in the configuration backup: the Windows workgroup or domain
 * membership (keys "Ad_...") and the LDAP client (keys "LDAP_...", "LDAPFILTER_<filter>" and
 * "LDAPMAP_<attribute>") as rows of the settings table, their restore as the first step of a
 * restore, and the scheduled task that refreshes the domain's users and groups.
 * The join and bind passwords are held scrambled in the backup (the core's string cipher).
 */
#ifndef VEXOBACKUP_CONFBKP_DOMAIN_H
#define VEXOBACKUP_CONFBKP_DOMAIN_H

#include "vexobackup/confbkp.h"
#include "vexocore/szhash.h"
#include "vexoos/smb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The command of the domain update task. */
#define CONFBKP_AD_UPDATE_CMD "/usr/vexo/sbin/vexowin -updateDomain"

/* A backed-up membership; the texts are owned (VEXOConfbkpADDestory). */
typedef struct _tag_CONFBKP_AD {
	int isDomain;          /* Ad_isDomain */
	char *szName;          /* Ad_Name: the realm of a directory-service domain, else the workgroup */
	char *szDNS;           /* Ad_DNS */
	char *szDCIP;          /* Ad_DC_IP */
	char *szNetBIOS;       /* Ad_NetBIOS */
	char *szFQDN;          /* Ad_FQDN */
	int isSyncNTP;         /* Ad_isSyncNTP */
	char *szUser;          /* Ad_user */
	char *szPasswd;        /* Ad_passwd, in clear */
	char *szSchedule;      /* Ad_Schedule: the update task as JSON, "" for none */
	int manageMode;        /* Ad_Manage_Mode: 1 when trusted domains are off */
	VEXOSMBADVCONF advConf; /* the domain members; the others 0 */
} CONFBKP_AD;

/* A backed-up LDAP client; texts and hashes owned (VEXOConfbkpLDAPDestory). */
typedef struct _tag_CONFBKP_LDAP {
	int isEnableLDAP;      /* LDAP_isEnableLDAP */
	char *szServerAddr;    /* LDAP_szServerAddr: the server without its scheme */
	char *szEncrypt;       /* LDAP_szEncrypt: the "ssl" value */
	char *szBaseDN;        /* LDAP_szBaseDN */
	char *szBindDN;        /* LDAP_szBindDN */
	char *szPasswd;        /* LDAP_szPasswd, in clear */
	int isEnableCIFSsp;    /* LDAP_isEnableCIFSsp */
	char *szProfile;       /* LDAP_szProfile: "standard", "domino" or "customized" */
	VLIBSZHASH *pFilters;  /* the profile's filters */
	VLIBSZHASH *pMap;      /* the profile's attribute map */
	unsigned uidmapMin, uidmapMax, gidmapMin, gidmapMax;
} CONFBKP_LDAP;

/* The rows "workgroup_domain_ldap" and "workgroup". 0 or -1. */
int VEXOConfbkpAdLdapExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpAdLdapImport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpWorkGroupImport(VEXO_CONFBKP *pConfbkp);

int VEXOConfbkpADExport(VEXO_CONFBKP *pConfbkp);
/* Clears *pAd and fills it from the "Ad..." rows. 0 or -1. */
int VEXOConfbkpADQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_AD *pAd);
/* 0; -1 a failure of a workgroup backup, -2 of a domain backup, -3 nothing could be read. */
int VEXOConfbkpADImport(VEXO_CONFBKP *pConfbkp);
void VEXOConfbkpADDestory(CONFBKP_AD *pAd);

int VEXOConfbkpLDAPExport(VEXO_CONFBKP *pConfbkp);
/* Clears *pLdap and fills it from the "LDAP_..." rows and the profile. 0 or -1. */
int VEXOConfbkpLDAPQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_LDAP *pLdap);
int VEXOConfbkpLDAPImport(VEXO_CONFBKP *pConfbkp);
void VEXOConfbkpLDAPDestory(CONFBKP_LDAP *pLdap);

/* The backed-up domain membership flag and LDAP client flag; 0 when they cannot be read. */
int CheckBkpWorkgroupOrDomain(VEXO_CONFBKP *pConfbkp);
int CheckBkpLdap(VEXO_CONFBKP *pConfbkp);
/* 1 when the restore selection holds "workgroup_domain_ldap" and the backup a domain (an
 * enabled LDAP client); 0 otherwise and for NULL. */
int ConfBkpIsRstDomain(VEXO_CONFBKP *pConfbkp);
int ConfBkpIsRstLdap(VEXO_CONFBKP *pConfbkp);

/* The domain update task as JSON into pAd->szSchedule ("" when there is none). 0 or -1. */
int VEXOConfbkpADScheduleGet(CONFBKP_AD *pAd);
/* Removes the domain update task when there is one. 0 or -1. */
int VEXOConfbkpADScheduleRemove(void);
/* Removes the task, then creates one from a non-empty JSON whose command is the update
 * command. 0 or -1. */
int VEXOConfbkpADScheduleSet(const char *szJson);

#ifdef __cplusplus
}
#endif

#endif
