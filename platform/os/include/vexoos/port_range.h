/*
 * Port ranges as text: the inverse of VLIBPortRangeImport.
 */
#ifndef VEXOOS_PORT_RANGE_H
#define VEXOOS_PORT_RANGE_H

#include "vexosdk/service_port.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The entries of the range in order, joined with ",": a single port as "p", a range as
 * "from:to" ("80,81:90"). A new text into *pszOut (free()); "" for an empty range. Its length,
 * or -1 (0x0D00 for a NULL argument, 0x0200). */
int VLIBPortRangeExport(const VLIB_PORT_RANGE *pRange, char **pszOut);

#ifdef __cplusplus
}
#endif

#endif
