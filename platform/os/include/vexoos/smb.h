/*
 * The SMB library of the operating system: the advanced options of the Windows file service
 * ("/usr/vexo/etc/smbinfo.conf") and the WINS server of "/usr/vexo/etc/smb.conf".
 */
#ifndef VEXOOS_SMB_H
#define VEXOOS_SMB_H

#include "vexosdk/wins.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The advanced-option record: the file-service members (group 1) and the domain members
 * (group 2) of the options file. */
typedef VEXOWINADVCONF VEXOSMBADVCONF;

#define VEXO_SMB_ADV_FILE_SERVICE 1
#define VEXO_SMB_ADV_DOMAIN       2

/* Clears *pConf and fills it from the options file. 0, or -1 (0x0D00 NULL, 0x0200). */
int VEXOSMBAdvConfGet(VEXOSMBADVCONF *pConf);
/* Writes the members of one option group (1 or 2) into the existing options file. 0, or -1
 * (0x0D00 NULL or another group, 0x0700 no file, 0x2A00 a key not set). */
int VEXOSMBAdvConfSet(const VEXOSMBADVCONF *pConf, int group);

/* The "wins server" of [global] of "/usr/vexo/etc/smb.conf" into szBuf ("" when none). 0, or -1
 * (0x0D00, 0x0100 too small, 0x0900 no file, 0x2200 no section). */
int VEXOWinsGet(char *szBuf, int cbBuf);
/* Sets it ("" for none). 0, or -1 (0x0D00 NULL or a control character, the writer's code). */
int VEXOWinsSet(const char *szServer);
/* Sets one key of an existing section of "/usr/vexo/etc/smb.conf". 0, or -1 (0x0D00 NULL or a
 * control character, the writer's code). */
int VEXOWinsSetSectionKey(const char *szSection, const char *szKey, const char *szValue);

#ifdef __cplusplus
}
#endif

#endif
