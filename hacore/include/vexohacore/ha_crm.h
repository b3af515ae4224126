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
int HACrmIsResourceConfigured(const char *resource);
int HACrmHasFailedOp(int nodeType);
int HACrmIsNodeExist(int nodeType);
int HACrmIsDrbdUnmanaged(void);
int HACrmUnmanageDrbd(void);
int HACrmManageDrbd(void);
/* Brings the node online (retrying while its status settles); always 1. */
int HACrmOnline(int nodeType);
/* 1 once the node left the online list, 0 after the last try (or without a host name). */
int HACrmStandby(int nodeType);
/* Erases the resource configuration (withStandby: both nodes in standby around it); 0. */
int HACrmConfReset(int withStandby);
/* Resets, then loads the cluster's resource configuration. 0 or -1. */
int HACrmConfInit(int withStandby);
int HACrmCleanState(void);
/* 1 once the resource chain runs, 0 after it did not (the node is put online again). */
int HAWaitCrmDone(void);
/* Adds (add != 0) or removes the location constraint of rule 0..4 for the node. 0 or -1. */
int HACrmSetConstraint(int add, int nodeType, int rule);
int HACrmHasConstraint(int nodeType);
int HACrmRemoveConstraint(int nodeType);
/* Takes the peer out of the cluster. 0, or -1 when its name or address cannot be read. */
int HACrmRemoveRemote(void);

#ifdef __cplusplus
}
#endif

#endif
