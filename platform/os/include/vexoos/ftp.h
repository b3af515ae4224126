/*
 * The FTP library of the operating system: the FTP server's settings, SFTP, the idle timeout
 * and the server's flags, and the chroot rules of user accounts. State lives in
 * "/var/lib/vexoos/ftp.conf" (key="value" lines) and "/var/lib/vexoos/ftp_chroot_rules" (one
 * rule a line).
 */
#ifndef VEXOOS_FTP_H
#define VEXOOS_FTP_H

#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* VEXOFTPConfSet: a chroot of user accounts asked while the user home service is off. */
#define VEXO_FTP_ERR_USER_HOME_OFF 0x2A00

/* FTP mode bits. */
#define VEXO_FTP_MODE_PLAIN 0x1 /* service "ftpd" */
#define VEXO_FTP_MODE_TLS   0x2 /* service "ftpd-ssl" */

typedef struct _tag_VEXO_FTP_CONF {
	char szPort[8];          /* decimal text */
	char szAnonRoot[492];    /* the anonymous account's root folder */
	int isReportExtIP;       /* report the external address in passive mode */
	int isFlowControl;
	int uploadLimit;         /* KB/s, 0: none */
	int downloadLimit;
	int isAnonEnabled;
	int isAnonChroot;
	int lowPort;             /* passive port range; 0 0: the default range */
	int highPort;
	int modeBits;            /* VEXO_FTP_MODE_* */
	int isUTF8;
	int maxConnPerIP;
	int isXferLog;
	int isFXP;
	int isChroot;            /* chroot of user accounts */
	int maxConn;             /* server-wide connection limit, 0: the server's own */
	int isAnonUpload;
} VEXO_FTP_CONF;

/* The settings into *pConf. 0, or -1 (0x0D00). */
int VEXOFTPConfGet(VEXO_FTP_CONF *pConf);
/* Stores the settings. 0, or -1: 0x0D00 (NULL, a port text that is no number from 1 to 65535,
 * a passive range out of order), VEXO_FTP_ERR_USER_HOME_OFF, 0x0B00. */
int VEXOFTPConfSet(const VEXO_FTP_CONF *pConf);

typedef struct _tag_VEXO_SFTP_CONF {
	int isEnabled;
	int isChroot;
	int isXferLog;
	int maxConn;
	int isPasswordAuth;
	int port;
	char *szListen; /* the listening address, owned ("" for all) */
} VEXO_SFTP_CONF;

/* The SFTP settings of kind (1: the server's own) into *pConf; release with VEXOSFTPConfigFree.
 * 0, or -1 (0x0D00, 0x0200). */
int VEXOSFTPConfigGet(int kind, VEXO_SFTP_CONF *pConf);
void VEXOSFTPConfigFree(VEXO_SFTP_CONF *pConf);
/* 0, or -1 (0x0D00 for a port out of 1..65535, 0x0B00). */
int VEXOSFTPConfigSet(int isEnabled, int port);

/* The idle timeout in seconds (300 when never set), or -1. */
int VEXOFTPTimeOutGet(void);
/* 0, or -1 (0x0D00 for a timeout below 1). */
int VEXOFTPTimeOutSet(int seconds);
/* The flags: 1 on, 0 off, -1 on failure; setters take 0 or 1 and give 0 or -1. */
int VEXOFTPFIPSEnabledGet(void);
int VEXOFTPFIPSEnabledSet(int on);
int VEXOFTPASCIIEnabledGet(void);
int VEXOFTPASCIIEnabledSet(int on);
int VEXOFTPUmaskEnabledGet(void);
int VEXOFTPUmaskEnabledSet(int on);
int VEXOFTPUseUTF8Get(void);
int VEXOFTPUseUTF8Set(int on);

/* Chroot rules, each the text "<active>:<uid>:<folder>". Enum pushes every rule onto *ppList
 * (the list may be replaced): their number, or -1. Parse splits one rule: 0, or -1 (0x0D00 for
 * a malformed rule, 0x0100 when the folder does not fit cbFolder). Save replaces every rule by
 * the list's (each must parse; none may hold a line break): 0, or -1. */
int VEXOFTPChrootRuleEnum(VLIBSZLIST **ppList);
int VEXOFTPChrootRuleParse(const char *szRule, int *pActive, unsigned long *pUid, char *szFolder, int cbFolder);
int VEXOFTPChrootRuleSave(const VLIBSZLIST *pList);

/* The UI settings library: the comma list of user names chrooted to their home (kept in the
 * FTP settings as "chroot_list"), and the server-to-server pairing kept in section
 * "PairedClientInfo" of "/usr/vexo/etc/vexoS2S.info". 0, or -1 (0x0D00 for NULL or a text
 * with a line break, '"' or a control character; 0x0B00). */
int VEXOUISetFTPChrootList(const char *szNames);

#ifdef __cplusplus
}
#endif

#endif
