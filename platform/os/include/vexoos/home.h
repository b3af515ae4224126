/*
 * The home service of the operating system: "/etc/vexoinfo.conf" keys "userHomeEnable" (local
 * users), "enableduserhome" (domain users), "enableluserhome" (LDAP users) and
 * "enable_homeshare_recyclebin", each "yes" or "no"; the volume the homes were last put on is
 * volume="<path>" in "/var/lib/vexoos/home".
 */
#ifndef VEXOOS_HOME_H
#define VEXOOS_HOME_H

#ifdef __cplusplus
extern "C" {
#endif

/* Switches the home service off. 0, or -1 (the writer's code). */
int VEXOHomeDisable(void);
/* Switches it on with the homes on the volume szVolumePath (an existing folder); flags must
 * be 0. 0, or -1 (0x0D00 NULL, a control character or no folder; the writer's code). */
int VEXOUserHomeEnable(const char *szVolumePath, int flags);
/* Whether domain (LDAP) users get homes too. 0, or -1. */
int VEXOUpdateDomainUserHome(int on);
int VEXOUpdateLdapUserHome(int on);
/* 1 when the home share's recycle bin is on, 0 when off, -1 when the setting cannot be read. */
int VEXORecycleHomeShareStatusGet(void);

#ifdef __cplusplus
}
#endif

#endif
