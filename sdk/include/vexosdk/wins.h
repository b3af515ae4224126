/*
 * Windows domain membership as the SMB configuration states it.
 */
#ifndef VEXOSDK_WINS_H
#define VEXOSDK_WINS_H

#ifdef __cplusplus
extern "C" {
#endif

/* From [global] of "/usr/vexo/etc/smb.conf": the realm ("security" "ads") or the workgroup
 * into szName, *pIsDomain 1 for "domain" or "ads", and *pIsWinbind (when given) whether the
 * winbindd service is enabled. 0 or -1 (0x0200). */
int WINIQuery1(char *szName, int cbName, int *pIsDomain, int *pIsWinbind);

#ifdef __cplusplus
}
#endif

#endif
