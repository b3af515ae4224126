/*
 * The user home service: where the homes of domain and LDAP accounts are kept.
 */
#ifndef VEXOSDK_HOME_H
#define VEXOSDK_HOME_H

#ifdef __cplusplus
extern "C" {
#endif

/* Account kinds (auth types). */
#define VEXO_AUTH_LOCAL  0x1
#define VEXO_AUTH_DOMAIN 0x2
#define VEXO_AUTH_LDAP   0x8
#define VEXO_AUTH_ALL    0x0B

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
