/*
 * The SMB library's domain calls: the account winbind uses, trusted domains, the workgroup and
 * the saved membership, and the SDK's domain administrators group. They keep their state in
 * [global] of "/usr/vexo/etc/smb.conf", in "/etc/vexoinfo.conf" and in
 * "/var/lib/vexoos/wbinfo_auth" (key="value" lines "domain", "user" and "password", mode 0600).
 */
#ifndef VEXOOS_DOMAIN_H
#define VEXOOS_DOMAIN_H

#ifdef __cplusplus
extern "C" {
#endif

/* The domain, account and password winbind authenticates with (each "" when none is set). 0, or
 * -1 (0x0D00 NULL or a size below 1, 0x0100 a value too long). */
int VEXOWinGetWbinfoAuthUser(char *szDomain, int cbDomain, char *szUser, int cbUser, char *szPassword,
			     int cbPassword);
/* 1 when trusted domains are on ("allow trusted domains" of [global] is not "no"), else 0. */
int VEXOWinIsEnableTrustDomain(void);
/* "allow trusted domains" = "yes" or "no". 0, or -1 (the writer's code). */
int VEXOWinSetTrustDomain(int on);
/* The workgroup of [global]. 0, or -1 (0x0D00 NULL, empty, a control character or a character
 * a workgroup name cannot hold; the writer's code). */
int VEXOWorkgroupSet(const char *szName);
/* Saves the membership: "domainjoined" "yes" for 1, "no" for 0. 0, or -1 (0x0D00 another kind,
 * the writer's code). */
int VEXOSetDomainConfig(int joinKind);
/* Gives the domain administrators group its administrator rights. 0. */
int VEXOGroupAddDomainAdminGroup(void);

#ifdef __cplusplus
}
#endif

#endif
