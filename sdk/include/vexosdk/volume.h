/*
 * Volumes and file systems: the appliance's volume path names, what the kernel's mount table
 * and statfs say about mounted paths, the storage daemon's volume table and the mounted-volume
 * records built from both, plus directory creation with owner and mode, volume UUIDs and the
 * unmounting of ISO and remote mounts under user homes.
 *
 * Functions return -1 (or NULL) on failure with the error state set unless stated otherwise.
 * Lists and records they return belong to the caller, who frees them with the matching free
 * function.
 */
#ifndef VEXOSDK_VOLUME_H
#define VEXOSDK_VOLUME_H

#include <stdint.h>
#include <sys/types.h>

#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes of these functions beyond the core table. */
#define VEXO_FS_ERR_NOT_MOUNTED   0x0600 /* no such volume, or it is not mounted */
#define VEXO_FS_ERR_EXIST         0x0800 /* the last path component exists and is no directory */
#define VEXO_FS_ERR_MKDIR         0x3C00 /* a directory could not be created */
#define VEXO_FS_ERR_NOT_DIR       0xA100 /* an inner path component is no directory */
#define VEXO_FS_ERR_VOLTAB_COLUMN 0xF100 /* a volume table row names an unknown location */

/* Volume location kinds, one per volume path. */
#define VEXO_VOL_LOC_INTERNAL 1  /* "/volume" and digits */
#define VEXO_VOL_LOC_EUNIT    2  /* "/volumeX" and digits: on an expansion unit */
#define VEXO_VOL_LOC_USB      4  /* "/volumeUSB" */
#define VEXO_VOL_LOC_SATA     8  /* "/volumeSATA": eSATA disks */
#define VEXO_VOL_LOC_GLUSTER  64 /* "/volumeGluster": cluster storage */

/* Container kinds of the volume table. */
#define VEXO_VOL_CNR_CROSS    1 /* "cnr-cross" */
#define VEXO_VOL_CNR_INTERNAL 2 /* "cnr-internal" */
#define VEXO_VOL_CNR_EUNIT    4 /* "cnr-eunit" */
#define VEXO_VOL_CNR_OTHER    8 /* any other word; also USB, eSATA and cluster-storage volumes */

/* File-system type codes (VEXOGetFSType, FS_INFO, VEXOMOUNTVOLINFO). */
#define VEXO_FSTYPE_UNKNOWN   (-1)
#define VEXO_FSTYPE_VFAT      0
#define VEXO_FSTYPE_EXT3      1
#define VEXO_FSTYPE_EXT4      2
#define VEXO_FSTYPE_BTRFS     3
#define VEXO_FSTYPE_ZFS       4
#define VEXO_FSTYPE_NTFS      5
#define VEXO_FSTYPE_CIFS      6
#define VEXO_FSTYPE_HFSPLUS   7
#define VEXO_FSTYPE_ISO9660   8
#define VEXO_FSTYPE_UDF       9
#define VEXO_FSTYPE_GLUSTERFS 10
#define VEXO_FSTYPE_UBIFS     11
#define VEXO_FSTYPE_GVFS      12

/* VEXOFSIsInMountTable: not a mount point; mounted with a type the type codes do not name. */
#define VEXO_FS_NOT_MOUNTED   14
#define VEXO_FS_OTHER_TYPE    15

/* Mount-table type bits, to select mounts by type. */
#define VEXO_FSBIT_VFAT    0x002
#define VEXO_FSBIT_EXT3    0x004
#define VEXO_FSBIT_EXT4    0x008
#define VEXO_FSBIT_NTFS    0x010
#define VEXO_FSBIT_CIFS    0x020
#define VEXO_FSBIT_HFSPLUS 0x040
#define VEXO_FSBIT_ISO9660 0x080
#define VEXO_FSBIT_UDF     0x100
#define VEXO_FSBIT_BTRFS   0x200
#define VEXO_FSBIT_ZFS     0x400

/* VolumePathParse's record. */
typedef struct _tag_VOLUME_PATH_INFO {
	int volumeNumber;
	int location; /* VEXO_VOL_LOC_* */
} VOLUME_PATH_INFO;

/* VolumePathParseEx's record; the caller zeroes it. */
typedef struct _tag_VOLUME_PATH_INFO_EX {
	char szVolumePath[128]; /* the volume's own path, such as "/volume1" or "/volumeUSB1/usbshare" */
	int location;           /* VEXO_VOL_LOC_* */
} VOLUME_PATH_INFO_EX;

/* One mounted path; one heap block, freed with FSInfoFree. */
typedef struct _tag_FS_INFO {
	char path[256];      /* the path asked for: the mount point */
	char device[256];    /* the mount table's device field */
	uint64_t availBytes; /* f_bavail x f_bsize */
	uint64_t totalBytes; /* f_blocks x f_bsize */
	int state;           /* 2 when mounted read-only or marked corrupt, else 1 */
	int fsType;          /* VEXO_FSTYPE_* */
} FS_INFO;

/* One row of the storage daemon's volume table; one heap block per row, each freed with
 * free(). */
typedef struct _tag_VEXOVOLTABROW {
	char szDevPath[128];
	char szMountPoint[128];
	int status;    /* 2 crashed, else 1 */
	int task;      /* 2 building, else 1 */
	int container; /* VEXO_VOL_CNR_* */
	int location;  /* VEXO_VOL_LOC_INTERNAL, _EUNIT, _USB or _SATA */
	struct _tag_VEXOVOLTABROW *next;
} VEXOVOLTABROW;

/* VEXOVolumeTableEnum's filter answers. */
#define VEXO_VOLTAB_DROP  1 /* drop the row */
#define VEXO_VOLTAB_STOP  2 /* keep the row and read no further */
#define VEXO_VOLTAB_ABORT 3 /* fail the enumeration */
typedef int (*VEXO_VOLTAB_FILTER)(const VEXOVOLTABROW *row, void *userData);

/* One mounted volume, chained through next. */
typedef struct _tag_VEXOMOUNTVOLINFO {
	int volumeNumber;
	int location;  /* VEXO_VOL_LOC_* */
	int container; /* VEXO_VOL_CNR_* */
	int fsType;    /* VEXO_FSTYPE_*; -1 when not mounted */
	char device[32];
	int mounted;   /* 1 when the mount point is in the mount table */
	char mountPoint[32];
	uint64_t availBytes;
	uint64_t totalBytes;
	int writable;  /* 1 when mounted, not crashed and not read-only */
	struct _tag_VEXOMOUNTVOLINFO *next;
} VEXOMOUNTVOLINFO;

/* VEXOFSPathEnum's filter: mount points beginning with szPrefix (NULL: any), and by flags. */
#define VEXO_FS_ENUM_RW 0x1 /* keep mounts whose options begin "rw" */
#define VEXO_FS_ENUM_RO 0x2 /* keep mounts whose options begin "ro" */
typedef struct _tag_VEXOFS_PATH_FILTER {
	const char *szPrefix;
	int flags; /* 0: keep all */
} VEXOFS_PATH_FILTER;

/* VEXOMountVolInfoEnum: also list volumes that serve as cluster-storage bricks. */
#define VEXO_MOUNTVOL_WITH_BRICKS 0x1

/* VEXOFSIsoRemoteUnmountHomeMp's home kinds. */
#define VEXO_HOME_LOCAL  0x1
#define VEXO_HOME_DOMAIN 0x2
#define VEXO_HOME_LDAP   0x8

/* Parses a volume path by its prefix: 1 with out filled, 0 for a path that names no volume,
 * -1 (0x0D00) for a NULL argument. */
int VolumePathParse(const char *path, VOLUME_PATH_INFO *out);
/* The volume path (the volume, its snapshot, or its USB or eSATA share) that holds path. 0, or
 * -1: 0x0D00 for a NULL argument, no code when path lies on no volume. */
int VolumePathParseEx(const char *path, VOLUME_PATH_INFO_EX *out);

/* One record per item of paths, in list order, NULL where the item is not a mount point of a
 * known type, in *out (an array of paths->nItem pointers, freed with free() after FSInfoFree of
 * each record). The number of records, or -1 with *out NULL. */
int FSInfoGetAll(const VLIBSZLIST *paths, FS_INFO ***out);
/* The record of one mount point in *out (NULL when it is none): 1, 0, or -1. */
int FSInfoGet(const char *path, FS_INFO **out);
void FSInfoFree(FS_INFO *info);

/* The file-system type code of the file system holding path, or -1. With useCwd, a path that
 * does not exist (or NULL) is answered for the current directory. */
int VEXOGetFSType(const char *path, int useCwd);
/* Bytes available to unprivileged users on the file system holding path; 0 on failure. */
uint64_t VEXOFSGetFSAvailSize(const char *path);
/* Pushes the mount point of every mount but "aufs" ones that passes the filter (may be NULL)
 * onto *list. 0 or -1. */
int VEXOFSPathEnum(const VEXOFS_PATH_FILTER *filter, VLIBSZLIST **list);
/* VEXO_FS_NOT_MOUNTED when path is no mount point; else the type code of its mount (0 to 12),
 * or VEXO_FS_OTHER_TYPE; -1 (0x0D00, 0x0900). */
int VEXOFSIsInMountTable(const char *path);
/* 1 when dir (relative to the current directory unless absolute) is a mount point, 0 when not,
 * -1 on error. */
int VEXOFSDirIsMntPoint(const char *dir);

/* The record of the volume that holds path into out (NULL: only test). 0 or -1. */
int VEXOMountVolInfoGet(const char *path, VEXOMOUNTVOLINFO *out);
/* The internal and expansion-unit volumes of the volume table, ascending by volume number
 * (with onlyFirst non-NULL only the first); flags VEXO_MOUNTVOL_WITH_BRICKS. NULL when there
 * are none or on failure. */
VEXOMOUNTVOLINFO *VEXOMountVolInfoEnum(const char *onlyFirst, int flags);
void VEXOMountVolInfoFree(VEXOMOUNTVOLINFO *list);

/* Reads "/run/vexostorage/volumetab" into *rows, each row passed to filter (may be NULL) with
 * userData first. A missing table gives 0 and no rows. 0 or -1. */
int VEXOVolumeTableEnum(VEXOVOLTABROW **rows, VEXO_VOLTAB_FILTER filter, void *userData);
/* 1 when the volume holding path serves as a brick of the storage cluster, 0 when not, -1
 * (or the storage-node check's negative result) on error. */
int VEXOVolumeIsUsedByGlusterfs(const char *path);

/* Creates path and its missing parents with mode (-1: 0777 under the umask; else exactly) and
 * owner (uid and gid -1: unchanged; one of them -1: the effective one). An existing
 * non-directory fails unless replaceNonDir. *failedAt, when given, points into path at the end
 * of the component that failed, or at its end. 0 or -1. */
int VEXOFSMkdirP(const char *path, const char **failedAt, int replaceNonDir, uid_t uid, gid_t gid, int mode);
/* The UUID of the volume holding path, from "/usr/vexo/etc/volume_uuid.map". 0 or -1. */
int VEXOFSUuidGet(const char *path, char *uuid, int size);
/* Unmounts the mounts of the types in fsTypeBits (VEXO_FSBIT_CIFS, _ISO9660, _UDF) under the
 * homes of the kinds in homeKinds (VEXO_HOME_*). 0 or -1. */
int VEXOFSIsoRemoteUnmountHomeMp(unsigned homeKinds, unsigned fsTypeBits);

#ifdef __cplusplus
}
#endif

#endif
