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

#ifdef __cplusplus
}
#endif

#endif
