/*
 * File-system kinds by the type codes of VEXOGetFSType.
 */
#ifndef VEXOOS_FS_H
#define VEXOOS_FS_H

#ifdef __cplusplus
extern "C" {
#endif

/* 1 for a file system of a disc image (ISO 9660, UDF), else 0. */
int VEXOFSIsImageFS(int fsType);
/* 1 for a file system reached over the network (CIFS, GlusterFS, GVFS), else 0. */
int VEXOFSIsRemoteFS(int fsType);

#ifdef __cplusplus
}
#endif

#endif
