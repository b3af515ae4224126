/*
 * The LDAP client library: the name service daemon's configuration "/usr/vexo/etc/nslcd.conf"
 * (one "key value" line per setting; profile lines "filter <name> <filter>" and
 * "map <database> <attribute> <value>"), its bind password "/usr/vexo/etc/nslcd.secret"
 * (mode 0600), the binding state (`ldapbinded` of "/etc/vexoinfo.conf" and the daemon's pid
 * file "/var/run/nslcd.pid") and the file service's use of the directory (`ldap_smb_support`
 * of "/etc/vexoinfo.conf": "ldapsam", "pam" or "no"). A password is never journalled.
 */
#ifndef VEXOOS_LDAP_H
#define VEXOOS_LDAP_H

#include "vexocore/szhash.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_LDAP_CONF "/usr/vexo/etc/nslcd.conf"

/* Encryption types of the client configuration's "ssl" value. */
#define VEXO_LDAP_SSL_NONE     0 /* "no" */
#define VEXO_LDAP_SSL_LDAPS    1 /* "yes" */
#define VEXO_LDAP_SSL_STARTTLS 2 /* "start_tls" */

/* A bind request. The texts are the caller's. */
typedef struct _tag_VEXOLDAPBIND {
	int reserved0;
	const char *szServer;   /* host name or address, without a scheme */
	const char *szBaseDN;
	const char *szBindDN;
	const char *szPassword;
	int reserved1;
	int serverType;         /* written by VEXOLDAPBrowserCheckServerType: 1 the directory holds
				 * Samba accounts, 0 not */
	int reserved2;
	int encryptType;        /* VEXO_LDAP_SSL_* */
} VEXOLDAPBIND;

/* 1 when the file service takes its accounts from the directory, else 0. */
int VEXOLDAPIsSMBSupportEnable(void);
/* The value of szKey in the client configuration szFile into szBuf ("" when the key is
 * missing): its length, or -1 (0x0D00, 0x0700 no file, 0x0100). */
int VEXOLDAPInfoGetFromConf(const char *szFile, const char *szKey, char *szBuf, int cbBuf);
/* Adds the filter lines of szFile to *ppFilters (name -> filter) and the map lines to *ppMap
 * ("<database> <attribute>" -> value); both hashes are the caller's. The number of lines, or -1
 * (0x0D00, 0x0700, 0x0200). */
int VEXOLDAPNslcdProfileGet(const char *szFile, VLIBSZHASH **ppFilters, VLIBSZHASH **ppMap);
/* Replaces every filter and map line of szFile by those of the hashes. 0, or -1 (0x0D00 NULL, a
 * control character or a name that is not one word (two for a map); the writer's code). */
int VEXOLDAPNslcdProfileSet(const char *szFile, const VLIBSZHASH *pFilters, const VLIBSZHASH *pMap);
/* Sets "szKey szValue" in the client configuration; flags must be 0. 0, or -1 (0x0D00). */
int VEXOLDAPNslcdConfSetOne(const char *szKey, const char *szValue, int flags);
/* The bind password into szBuf: its length, or -1 (0x0700 none stored, 0x0100). */
int VEXOLDAPSecretGet(char *szBuf, int cbBuf);
/* The VEXO_LDAP_SSL_* type of an "ssl" value ("" is "no"), or -1 (0x0D00). */
int VEXOLDAPSSLToType(const char *szSsl);
/* 0 when the request names a server and a base DN and every text is one line, else -1
 * (0x0D00). */
int VEXOLDAPClientCheckBindInfo(VEXOLDAPBIND *pBind);
/* Asks the server what it holds into pBind->serverType (the test's answer is the number in
 * "/var/lib/vexoos/ldap_server_type", 0 without it). 0, or -1 (0x0D00). */
int VEXOLDAPBrowserCheckServerType(VEXOLDAPBIND *pBind);
/* Binds: "uri", "base", "ssl" and "binddn" of the configuration, the password stored, the daemon
 * started and `ldapbinded` "yes". 0, or -1 (0x0D00 for a text that is not one line). */
int VEXOLDAPBind(const char *szSsl, const char *szServer, const char *szBaseDN, const char *szBindDN,
		 const char *szPassword);
/* Unbinds: the daemon stopped, the password removed, `ldapbinded` "no". 0 or -1. */
int VEXOLDAPUnBind(void);
/* The file service's accounts: from the directory's Samba accounts, through PAM, or not. 0 or
 * -1. */
int VEXOLDAPSetSMBSupportLdapsam(void);
int VEXOLDAPSetSMBSupportPAM(void);
int VEXOLDAPSetSMBSupportDisable(void);

#ifdef __cplusplus
}
#endif

#endif
