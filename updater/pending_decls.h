/*
 * TEMPORARY: declarations of library functions the updater calls whose headers are not in the
 * tree yet (process functions, settings predicates, volumes and disks). Delete this file, and updater/pending/ with it, as each library's real
 * header and code land; include the real headers from updater_internal.h instead.
 */
#ifndef UPDATER_PENDING_DECLS_H
#define UPDATER_PENDING_DECLS_H

#include <stdint.h>

#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Process functions (core library). */
int VLIBCExec(const char *szPath, const char *a1, const char *a2, const char *a3, const char *a4);

/* Appliance settings and platform predicates (core library). */
int VLIBCSupportGet(const char *szKey);
int VLIBCSupportRaid(void);
int VLIBCSupportUbifsVolume(void);

/* Volume paths and file systems (SDK). */
#define VEXO_VOL_LOC_INTERNAL 1
typedef struct {
	int volumeNumber;
	int location;
} VEXOVOLPATHINFO;
int VolumePathParse(const char *szPath, VEXOVOLPATHINFO *pInfo);

typedef struct {
	char szPath[256];
	char szDevice[256];
	uint64_t availBytes;
	uint64_t totalBytes;
	int state;
	int fsType;
} FS_INFO;
int FSInfoGet(const char *szPath, FS_INFO **ppInfo);
void FSInfoFree(FS_INFO *pInfo);

uint64_t VEXOFSGetFSAvailSize(const char *szPath);

#define VEXO_FS_PATH_RW 0x1
#define VEXO_FS_PATH_RO 0x2
typedef struct {
	const char *szPrefix;
	int flags;
} VEXOFSPATHFILTER;
int VEXOFSPathEnum(const VEXOFSPATHFILTER *pFilter, VLIBSZLIST **ppList);

/* Disks (SDK). */
int VEXODiskSysDevicePathGet(char *szPath, int cbPath);
int RCPartitionConfigs(int partNo, const char *szDisk, uint64_t *pStartSector, int *pPartitionId);

#ifdef __cplusplus
}
#endif

#endif
