/* Events of the init system: jobs that wait for an event start when it is emitted. */
#ifndef VEXOCORE_SYSEVENT_H
#define VEXOCORE_SYSEVENT_H

#include "vexocore/szhash.h"

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Emits szEvent through "/sbin/initctl emit", with one KEY=VALUE argument per pair of pHashEnv
 * (NULL: none) in the hash's slot order, each cut to 4091 characters. Without bWait initctl is
 * told not to wait for the jobs ("--no-wait"); the call always waits for initctl itself, whose
 * exit status is not examined. 0, or -1 with 0x0D00 (no event), 0x0200 or the list's code when
 * the keys cannot be listed.
 */
int VEXOSyseventEmit(const char *szEvent, VLIBSZHASH *pHashEnv, int bWait);

#ifdef __cplusplus
}
#endif

#endif
