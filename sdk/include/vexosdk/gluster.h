/*
 * The cluster-storage package's settings, "/var/packages/Braidvault/etc/vexogluster.conf": the
 * appliance's role in a storage cluster and the cluster's id. The appliance takes part in the
 * cluster only when "join_kyr_cms" is "yes" in "/etc/vexoinfo.conf" and a cluster id is set;
 * a storage node's volumes may serve as cluster bricks.
 */
#ifndef VEXOSDK_GLUSTER_H
#define VEXOSDK_GLUSTER_H

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_GLUSTER_CONF "/var/packages/Braidvault/etc/vexogluster.conf"

/* Role bits; only 1 to 15 are roles. */
#define VEXO_GLUSTER_ROLE_STORAGE 0x1

/* The smallest buffer VEXOGlusterIdGet and VEXOGlusterJoinedIdGet take. */
#define VEXO_GLUSTER_ID_MIN_SIZE 64

/* key's value into value (zeroed first) of size bytes: length + 1, 0 when the key or the file
 * is missing, -1 on error. */
int VEXOGlusterConfGet(const char *key, char *value, int size);
/* The role, 1 to 15; 0 for none (or any other value); -1 on error. */
int VEXOGlusterRoleGet(void);
/* The cluster id ("gluster_id") into id of at least 64 bytes: as VEXOGlusterConfGet. */
int VEXOGlusterIdGet(char *id, unsigned size);
/* The role when the appliance has joined a cluster with an id; else 0. -1 on error. */
int VEXOGlusterJoinedRoleGet(void);
/* The cluster id when the appliance has joined with a role (as VEXOGlusterIdGet); else 0. */
int VEXOGlusterJoinedIdGet(char *id, unsigned size);
/* 1 when the joined role is a storage node, 0 when not, negative on error. */
int VEXOGlusterIsStorageNode(void);

#ifdef __cplusplus
}
#endif

#endif
