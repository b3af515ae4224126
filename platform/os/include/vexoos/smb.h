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

#ifdef __cplusplus
}
#endif

#endif
