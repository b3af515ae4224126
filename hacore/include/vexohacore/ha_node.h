/*
 * Whether high availability runs, node status and roles as the resource manager sees them, the
 * binding progress, the marker files of the cluster, and the tools' environment.
 */
#ifndef VEXOHACORE_HA_NODE_H
#define VEXOHACORE_HA_NODE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Node status (HANodeStatusGet). */
#define HA_NODE_STATUS_UNKNOWN         0
#define HA_NODE_STATUS_STANDALONE      1
#define HA_NODE_STATUS_NONE            2
#define HA_NODE_STATUS_ONLINE          3
#define HA_NODE_STATUS_WARNING_ONLINE  4
#define HA_NODE_STATUS_WARNING_OFFLINE 5
#define HA_NODE_STATUS_OFFLINE         6
#define HA_NODE_STATUS_ERROR           7

/* Node role (HANodeRoleTypeGet). */
#define HA_NODE_ROLE_UNKNOWN   0
#define HA_NODE_ROLE_ACTIVE    1
#define HA_NODE_ROLE_PASSIVE   2
#define HA_NODE_ROLE_PREPARE   3
#define HA_NODE_ROLE_PREACTIVE 4

/* Cluster status (HAStatusGet). */
#define HA_CLUSTER_BOTH_ONLINE   1
#define HA_CLUSTER_OTHER         2
#define HA_CLUSTER_NODE_ERROR    3
#define HA_CLUSTER_NOT_RUNNING   4
#define HA_CLUSTER_ONE_UNNAMED   5

int HAIsRunning(void);
int HAIsActive(void);
int HAIsUpgrading(void);
int CrsyncIsRunning(void);
int PcmkIsRunning(void);
int HAIsRunningCoroPace(void);
int HANodeStatusGet(int nodeType);
const char *HANodeStatusStr(int status);
int HAStatusGet(void);
int HANodeRoleTypeGet(int nodeType);
int HANodeRoleGet(void);
int HANodeNoResourceRun(void);
int HAGetRelatedIFInfo(const char *ifname, char *ip, int ipLen, char *mask, int maskLen);
int BindingProgressGet(int *progress);
int BindingProgressSet(int progress);
int HAIsBinding(void);
int HASpaceExpandResizePre(const char *volume);
int HANoSpaceFakeDRBDRoleSet(int role);
int HANoSpaceFakeDRBDRoleGet(void);
int HANoSpaceFakeDRBDRoleClear(void);
int HAEnvPathInit(void);

#ifdef __cplusplus
}
#endif

#endif
