/*
 * The SDK's user quotas: one record per user and volume device, kept in
 * "/var/lib/vexoos/quota" ("user<TAB>device<TAB>limit" lines). Quotas are supported unless
 * "/var/lib/vexoos/quota_support" holds "0".
 */
#ifndef VEXOOS_QUOTA_H
#define VEXOOS_QUOTA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* A user's quota on one volume. */
typedef struct _tag_VEXOQUOTA {
	float limit;        /* in MB; 0: no limit */
	float used;         /* in MB */
	uint32_t fileLimit;
	uint32_t fileUsed;
} VEXOQUOTA;

/* Non-zero when the appliance supports user quotas. */
int VEXOSupportQUOTA(void);
/* The quota of the user on the volume device into *pQuota (zeros when none is set). 0, or -1
 * (0x0D00). */
int VEXOQuotaGet(const char *szUser, const char *szDevice, VEXOQUOTA *pQuota, int location);
/* Sets the user's limit on the volume device. 0, or -1 (0x0D00 for a NULL argument or a name
 * or device holding a control character). */
int VEXOQuotaSet(const char *szUser, const char *szDevice, const VEXOQUOTA *pQuota, int location);

#ifdef __cplusplus
}
#endif

#endif
