/*
 * The AFP library and the UI settings library of the operating system: whether AFP serves and
 * which share holds Time Machine backups, kept as enabled="yes|no" and timemachine="<share>"
 * in "/var/lib/vexoos/afp".
 */
#ifndef VEXOOS_AFP_H
#define VEXOOS_AFP_H

#ifdef __cplusplus
extern "C" {
#endif

/* The Time Machine share's name into szBuf ("" when none). 0, or -1 (0x0D00, 0x0100). */
int VEXOAFPTimeMachineGet(char *szBuf, int cbBuf);
/* Stores whether AFP serves and the Time Machine share ("" for none); flags must be 0. 0, or -1
 * (0x0D00 NULL or a control character, the writer's code). */
int VEXOUISetAFP(int enabled, const char *szShare, int flags);

#ifdef __cplusplus
}
#endif

#endif
