/*
 * Windows domain membership as the SMB configuration states it.
 */
#ifndef VEXOSDK_WINS_H
#define VEXOSDK_WINS_H

#include "vexocore/szhash.h"
#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The advanced domain options, [global] of "/usr/vexo/etc/smbinfo.conf"; flags are 1 for "yes". */
typedef struct _tag_VEXOWINADVCONF {
	int bFollowSymlinks;        /* "follow symlinks" */
	int bWideLinks;             /* "wide links" (also written as "allow insecure widelinks") */
	int bMsdfsRoot;             /* "msdfs root" */
	int logLevel;               /* "log level" */
	int bEnableVetoFiles;       /* "enable veto files" */
	char szVetoFiles[1024];     /* "veto files" */
	int bServerSigning;         /* "server signing" */
	int bDirsort;               /* "vfs objects": "dirsort" when on, empty when off */
	int bEnableNt4Enum;         /* "enable nt4 enum" */
	int bResetOnZeroVc;         /* "reset on zero vc" */
	int bAdvancedDomainOption;  /* "advanced_domain_option" */
	int winbindExpandGroups;    /* "winbind expand groups", 1..99 */
	char szRegisterNic[1024];   /* "register nic": interface names joined with "," */
	int bMasks;                 /* "create mask" 0744 and "directory mask" 0755 */
	int bDisableDomainAdmins;   /* "disable domain admins" */
	int bDisableShadowCopy;     /* "disable shadow copy" */
} VEXOWINADVCONF;

/* A join (type 1) or a leave to a workgroup (type 0); zero it before filling it. */
typedef struct _tag_VEXOWINJOIN {
	int type;                /* 1 join the domain, 0 leave it for the workgroup szDomain */
	int noServiceRestart;    /* non-zero: samba, nmbd and winbindd are not paused and resumed */
	const char *szDomain;    /* domain (DNS or NetBIOS form), or the workgroup when leaving */
	const char *szUser;      /* administrator account ("DOM\\user" and "user@realm" are cut) */
	const char *szPassword;  /* its password */
	char szDCList[128];      /* controllers "host[:port]", comma-separated; "*" discovers */
	char szKDCList[8196];    /* work area: the KDC list found */
	char szFQDN[256];        /* the domain's DNS name (realm); found when empty */
	char szNetBIOS[128];     /* the domain's NetBIOS name; found when empty */
} VEXOWINJOIN;

/* VEXOWinSetAdvConf parts: the share-level keys, the domain keys, or both. */
#define VEXO_WIN_ADVCONF_PART1 1
#define VEXO_WIN_ADVCONF_PART2 2
#define VEXO_WIN_ADVCONF_ALL   3

/* From [global] of "/usr/vexo/etc/smb.conf": the realm ("security" "ads") or the workgroup
 * into szName, *pIsDomain 1 for "domain" or "ads", and *pIsWinbind (when given) whether the
 * winbindd service is enabled. 0 or -1 (0x0200). */
int WINIQuery1(char *szName, int cbName, int *pIsDomain, int *pIsWinbind);

/* Clears *pConf and fills it from "/usr/vexo/etc/smbinfo.conf"; an unreadable or empty section
 * leaves it all zero. 0, or -1 (0x0D00, 0x0200). */
int VEXOWinGetAdvConf(VEXOWINADVCONF *pConf);
/* Writes the keys of the part (VEXO_WIN_ADVCONF_*) into the existing options file; "register nic"
 * keeps only existing interfaces. 0, or -1 (0x0700 no file, 0x2A00 a key not set, 0x0D00). */
int VEXOWinSetAdvConf(VEXOWINADVCONF conf, int part);
/* Keeps in pList only the names of existing addressable interfaces: their count, or -1 (0x0D00). */
int VEXOWinCheckNIC(VLIBSZLIST *pList);
/* Joined: "domainjoined" "yes" and winbindd started (or only enabled while a pause reason
 * holds it); not joined: "no" and winbindd stopped. 0 or -1. */
int VEXOWinDomainJoinedSet(int bJoined);

/* Joins or leaves the domain as the request says, restoring the configuration on failure, with
 * its progress in "/var/log/winlock.state". 0 or -1. */
int VEXOWinJoin1(VEXOWINJOIN *pReq);
/* Sets key=value in the state file; the first error after "start" or "success" also becomes
 * winstate_func and winstate_error. 0 or -1 (0x0D00). */
int VEXOWinState1Set(const char *szKey, const char *szValue);
/* 1 when the SMB configuration's security is "ads", else 0. */
int VEXOWinIsAds(void);
/* The SMB configuration's workgroup. 0 or -1. */
int VEXOWinWorkgroupGet(char *szBuf, int cbBuf);
/* "domain_info" values: the length (0 missing) or -1; Set formats at most 1024 bytes. */
int VEXOWinDomainInfoGet(const char *szKey, char *szBuf, int cbBuf);
int VEXOWinDomainInfoSet(const char *szKey, const char *szFormat, ...) __attribute__((format(printf, 2, 3)));
/* 1 when the server key is set and its time key is missing or at most 30 seconds old, 0 when
 * not, -1 on errors; the server into szBuf. */
int VEXOWinDomainInfoServerRecent(const char *szServerKey, const char *szTimeKey, char *szBuf, int cbBuf);
/* The domain's SID from "wbinfo -D": 0 found, -1 not (0x0900, 0x2900). */
int VEXOWinDomSidGetByName(const char *szDomain, char *szBuf, int cbBuf);
/* 1 with the joined domain's SID, 0 when not a member or winbind is off, -1 (0xDB00). */
int VEXOWinDomSidGet(char *szBuf, int cbBuf);
/* The lines of "kdc_ip" joined with ",": 1, or -1 when missing or empty. */
int VEXOWinIGetKDCIP(char *szBuf, int cbBuf);
/* "net lookup ldap" of the domain into "kdc_ip": 1 on success, else 0. */
int VEXOWinISearchLDAP(const char *szDomain);
/* The name in the "workgroup" file. 0, or -1 (0x8000). */
int WINIReadADSWorkgroup(char *szBuf, int cbBuf);
/* The first workgroup a controller of the list gives, also into the "workgroup" file. 0 or -1. */
int GetWorkgroupFromNmblookup(char *szBuf, int cbBuf, const char *szServers);
int VEXOWinWorkgroupByAdsInfo(const char *szHost, char *szBuf, int cbBuf);
int VEXOWinWorkgroupByNmblookup(const char *szHost, char *szBuf, int cbBuf);
/* The netbios name of the SMB configuration, else the host name (64 bytes). 0 or -1. */
int VEXOWinHostNameGet(char *szBuf);
/* 1 when this host's name equals szName without regard to case, else 0. */
int VEXOWinHostIsDcName(const char *szName);
/* 1 when host.domain resolves only to addresses of other hosts, 0 when not, -1 on errors. */
int CheckDNSHostConflict(const char *szDomain);
/* The realm from "net ads info" into szFQDN. 0 or -1. */
int WINIGetRealm(VEXOWINJOIN *pReq);
/* "net ads info" against the first controller of the list that answers. 0 or -1. */
int VEXOWinAdsInfoByIPList(const char *szList);
/* Writes "/etc/krb5.conf" for the request. 1 or -1 (0x0900). */
int VEXOWinCreateKrb5Conf(const VEXOWINJOIN *pReq, int bWithDC, int bFirstTry);
/* Kerberos login with the request's account. 0 or -1. */
int WINIDoKrb5Login(const VEXOWINJOIN *pReq, int bWithDC);
/* Writes the join configuration and joins with "net". 0 or -1. */
int WINICheckAndJoinDomain(VEXOWINJOIN *pReq, int bAds, int bSigning);
/* Rewrites [global] of the SMB configuration for the joined or left domain. 0 or -1. */
int ErrWINISmbConfModify1(VEXOWINJOIN *pReq, int bAds, int bSigning);
/* ADS join and configuration. 0 or -1. */
int WINIAdsJoinSetConf(VEXOWINJOIN *pReq, int bSigning);
/* "net setauthuser" for winbind's account. 0 or -1. */
int VEXOWinSetWbinfoAuthUser(const char *szDomain, const char *szUser, const char *szPassword);
/* Removes the keys that begin with "#" or ";". 0 or -1 (0x0200). */
int VEXOWinTrimMarkElements(VLIBSZHASH *pHash);

#ifdef __cplusplus
}
#endif

#endif
