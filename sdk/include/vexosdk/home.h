/*
 * The user home service: where the homes of domain and LDAP accounts are kept.
 */
#ifndef VEXOSDK_HOME_H
#define VEXOSDK_HOME_H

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

#ifdef __cplusplus
}
#endif

#endif
