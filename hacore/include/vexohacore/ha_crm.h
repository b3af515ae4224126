/*
 * Control of the cluster resource manager through its command-line tools.
 */
#ifndef VEXOHACORE_HA_CRM_H
#define VEXOHACORE_HA_CRM_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when the query fmt (with item in place of its "%s") prints at least one line while high
 * availability runs, else 0. */
int IsCrmItemPresent(const char *item, const char *fmt);
/* 1 when resource runs (on host, or anywhere when host is NULL). */
int HACrmIsResourceRunningAt(const char *host, const char *resource);
int HACrmIsIPUnmanaged(void);
int HACrmUnmanageIP(void);
int HACrmManageIP(void);
/* Restarts the cluster address agent with the address resource unmanaged. 0 or -1. */
int HACrmRestartIP(void);

#ifdef __cplusplus
}
#endif

#endif
