/*
 * The storage report library's profiles: one JSON object per profile, kept as
 * "/var/lib/vexoos/report/<profile>.json".
 */
#ifndef VEXOOS_REPORT_H
#define VEXOOS_REPORT_H

#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Pushes the profile names, sorted, onto *ppList; flags must be 1. The count, or -1. */
int VexoDarEnumProfile(VLIBSZLIST **ppList, int flags);
/* The profile as compact JSON into szBuf: its length, or -1 (0x2000 no such profile, 0x0100
 * buffer too small, 0x0D00). */
int VexoDarProfileToJson(const char *szProfile, char *szBuf, int cbBuf);
/* Stores the profile from a JSON object. 0, or -1: 0x0D00 for an empty name, one holding "/"
 * or "..", or a text that is no JSON object. */
int VexoDarProfileSaveByJson(const char *szProfile, const char *szJson);

#ifdef __cplusplus
}
#endif

#endif
