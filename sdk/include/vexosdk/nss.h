/*
 * The name-service switch: the sources of the passwd, shadow and group databases in
 * "/etc/nsswitch.conf" (winbind for domain accounts, ldap for directory accounts), and whether
 * the appliance is bound to an LDAP directory.
 */
#ifndef VEXOSDK_NSS_H
#define VEXOSDK_NSS_H

#ifdef __cplusplus
extern "C" {
#endif

/* Adds (mode 1) or removes (mode 0) szSource on szDatabase's line of "/etc/nsswitch.conf",
 * recreating a missing file from "/etc.defaults/nsswitch.conf"; any other mode does nothing.
 * 0 (also when nothing had to change) or -1 (0x0D00, 0x0700, 0x4000 when the database has no
 * line). */
int VEXOLDAPNssSet(const char *szDatabase, const char *szSource, int mode);
/* Turns the "winbind" source of passwd, shadow and group on or off, keeping "ldap" after it.
 * 0 or -1 (the databases changed before a failure stay changed). */
int VEXOWinNssSwitch(int bOn);
/* The same for "ldap", keeping "winbind" after it. */
int VEXOLDAPNssSwitch(int bOn);
/* 1 when `ldapbinded` is "yes" in "/etc/vexoinfo.conf" and "/var/run/nslcd.pid" holds a pid of
 * at least 1 (stored through pPid when given); else 0. */
int VEXOLDAPIsBinded(int *pPid);

#ifdef __cplusplus
}
#endif

#endif
