/*
 * Volume helpers of the operating system's SDK library that the backup engine calls: the
 * mounted volumes of a set of location kinds, the location kinds this appliance supports and
 * the temporary folder of a volume.
 */
#ifndef VEXOOS_VOLUME_H
#define VEXOOS_VOLUME_H

#include "vexosdk/volume.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The mounted volumes whose location kind (VEXO_VOL_LOC_*) is in the mask locations,
 * ascending by volume number (with onlyFirst non-NULL only the first); flags as
 * VEXOMountVolInfoEnum's. Free with VEXOMountVolInfoFree. NULL when there are none or on
 * failure. */
VEXOMOUNTVOLINFO *VEXOMountVolAllEnum(const char *onlyFirst, int locations, int flags);

/* The mask of volume location kinds this appliance supports: the number in
 * "/var/lib/vexoos/volume_locations" when that file holds one, else internal, expansion-unit,
 * USB and eSATA volumes. */
int VEXOVolumeSupportLocGet(void);

/* The temporary folder "<szShareBinPath>/@tmp" (made, mode 0755, when missing) into szBuf.
 * 0, or -1: 0x0D00 for a NULL argument, 0x0100 when size is too small, 0x3C00 when the folder
 * cannot be made or the path there is no folder. */
int VEXOShareTmpPathGet(const char *szShareBinPath, char *szBuf, int size);

/* What VEXOMountVolInfoSearch looks for: a NULL path or a location of 0 matches any. */
typedef struct _tag_VEXOMOUNTVOL_CRITERIA {
	const char *szMountPoint; /* the volume's mount point, such as "/volume1" */
	int location;             /* VEXO_VOL_LOC_* */
} VEXOMOUNTVOL_CRITERIA;

/* The first volume of pList that matches into *ppFound (may be NULL): 1, 0 when none does, -1
 * (0x0D00) for a NULL criteria record. */
int VEXOMountVolInfoSearch(const VEXOMOUNTVOLINFO *pList, const VEXOMOUNTVOL_CRITERIA *pCriteria,
			   const VEXOMOUNTVOLINFO **ppFound);
/* The number of volumes of pList (flags 0: all; 1: those mounted and writable), or -1 (0x0D00)
 * for other flags. */
int VEXOMountVolInfoCount(const VEXOMOUNTVOLINFO *pList, int flags);

/* 1 when a file system of a kind in fsTypeBits (VEXO_FSBIT_*; VEXO_FSBIT_CIFS for the remote
 * ones: CIFS and NFS mounts) is mounted at or below szPath, by "/proc/mounts"; 0 when none; -1
 * (0x0D00 for a NULL or relative path, 0x0900 when the mount table cannot be read). */
int VEXOFSHasMountPointType(const char *szPath, int fsTypeBits);

/* Units of VEXOUnitTrans. */
#define VEXO_UNIT_BYTE 0
#define VEXO_UNIT_MB   1 /* 2^20 bytes */
#define VEXO_UNIT_GB   2 /* 2^30 bytes */
#define VEXO_UNIT_TB   3 /* 2^40 bytes */
/* A size in bytes in the unit; -1 for an unknown unit. */
double VEXOUnitTrans(unsigned long long bytes, int unit);

#ifdef __cplusplus
}
#endif

#endif
