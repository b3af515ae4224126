/*
 * Host discovery: the other appliances seen on the network, by host name and address. The
 * stand-in's list is "/var/lib/vexoos/hosts", one name="address" line per host.
 */
#ifndef VEXOOS_HOSTDISC_H
#define VEXOOS_HOSTDISC_H

#include "vexocore/szhash.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Refreshes the discovery data. 0, or -1 with the error state set. */
int VEXOFHOSTDumpHost(void);
/* Sets every discovered host name to its address in *ppHash (which may be replaced). The
 * number of hosts, or -1: 0x0D00 for a NULL argument, 0x0200 when the hash cannot grow. */
int VEXOFHOSTGet2Hash(VLIBSZHASH **ppHash);

#ifdef __cplusplus
}
#endif

#endif
