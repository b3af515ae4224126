/*
 * The user home service: whether it is on for a kind of account, each user's home folder made on
 * demand (owned by the user, opened to the user by an access control entry, with a "www" folder
 * for the web server where local users' web pages are supported), where the homes of domain and
 * LDAP accounts are kept, and the service switched off for one kind of account.
 */
#ifndef VEXOSDK_HOME_H
#define VEXOSDK_HOME_H

#include <sys/types.h>

#include "vexosdk/plugin.h"
#include "vexosdk/user.h" /* the account kinds */

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when "remote_userhome" in "/etc/vexoinfo.conf" names the share that holds the homes of
 * authType's accounts (copied with "%s" into szShare of cbShare bytes when given), else 0.
 * authType needs a bit of VEXO_AUTH_ALL and a given buffer a size above 0 (0x0D00); the local
 * kind has no remote home (0, with 0xD900). */
int VEXOServiceRemoteHomeCheck(int authType, char *szShare, int cbShare);
/* VEXOServiceRemoteHomeCheck for domain and LDAP accounts. */
int VEXOServiceRemoteHomeIsSet(char *szShare, int cbShare);
/* 1 when the home service is on for accounts of authType (1, 2 or 8) and, for a local account
 * with *pUid given, that uid has a home (not 1025, not 1 to 1023); else 0. Sets no code. */
int VEXOServiceUserHomeIsEnabled(int authType, const uid_t *pUid);
/* The user's home folder path into szPath, the folder made and prepared: 0 or -1 (0x0D00;
 * 0xD200 the service is off for the account; 0x0100). "guest" has none: 0, szPath untouched. */
int VEXOServiceHomePathGet(const char *szUserName, char *szPath, int cbPath);
/* The same as VEXOServiceHomePathGet. */
int VEXOServiceUserHomePathGet(const char *szUserName, char *szPath, int cbPath);
/* Makes and prepares the user's home folder: 0 or -1. */
int VEXOServiceHomeCreate(const char *szUserName);
/* What both run: szPath may be NULL. Runs with effective uid 0 while it makes the folder. */
int VEXOServiceHomePathResolve(const char *szUserName, char *szPath, int cbPath);
/* Gives uid every right on the folder and what is made in it, where the file system has
 * lists: 0 or -1. */
int VEXOServiceHomeAclSet(const char *szPath, uid_t uid);
/* Where local users' web pages are supported, "<home>/www" owned by uid and gid with a read
 * entry for the group "http": 0 or -1. */
int VEXOServiceHomeWebDirSet(const char *szHomePath, uid_t uid, gid_t gid);
/* Moves the home folder of a renamed domain or LDAP account (the same "-" suffix in the same
 * folder) to szPath: 1 moved or already in place, 0 none found, -1 (0x4000 no "-" suffix,
 * 0x2800 rename failed). */
int VEXOServiceHomePathFix(const char *szPath);
/* Switches the home service off for one kind of account under the smb.conf lock, between the
 * "user_home_service" plug-ins: 1 switched off, 0 it was not on, -1 failure. */
int VEXOServiceHomeDisablePure(int authType);
/* Sets VEXO_HOME_ACTION ("enable" for 1, else "disable"), VEXO_AUTH_TYPE and RESULT and runs
 * the plug-ins with action (SDK_PLUGIN_PRE or SDK_PLUGIN_POST): 0 or -1. */
int VEXOServiceHomePlugin(int action, VEXO_PLUGIN_HANDLE *pHandle, int enable, int authType, int result);
/* Touches "/usr/vexo/etc/smb.conf" when the domain home service is on and pArg is NULL, or off
 * and pArg is given: 0. */
int VEXOServiceHomeSmbConfTouch(const void *pArg);

#ifdef __cplusplus
}
#endif

#endif
