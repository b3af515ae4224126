/*
 * The appliance kernel's extended stat: the ordinary stat fields plus a creation time and the
 * archive-attribute word, for a path (following or not following a final symbolic link, its
 * last component matched exactly or without case) or an open descriptor.
 */
#ifndef VEXOCORE_FILE_STAT_H
#define VEXOCORE_FILE_STAT_H

#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

/* What a call asks for. */
#define VEXOST_BASIC 0x1        /* the ordinary stat fields */
#define VEXOST_ARCHIVE 0x2      /* the archive-attribute word */
#define VEXOST_CREATE_TIME 0x8  /* the creation time */
#define VEXOST_IS_CASELESS 0x10000000 /* the last path component is matched without case */

/* Archive-word bits 0x3E0 are meaningful only while bit 0x200 is set. */
#define VEXOST_ARCHIVE_VALID 0x200
#define VEXOST_ARCHIVE_BITS 0x3E0

typedef struct _tag_VEXOSTAT_TIME {
	int64_t tv_sec;
	int64_t tv_nsec;
} VEXOSTAT_TIME;

/* The kernel's record, 128 bytes with every field at its natural alignment. Fields that a call
 * did not ask for are 0. */
typedef struct _tag_VEXOSTAT {
	uint64_t st_dev;
	uint64_t st_ino;
	uint32_t st_mode;
	uint32_t st_nlink;
	uint32_t st_uid;
	uint32_t st_gid;
	uint64_t st_rdev;
	int64_t st_size;
	int64_t st_blocks;      /* 512-byte blocks */
	uint32_t st_blksize;
	uint32_t st_archive;    /* archive-attribute word */
	VEXOSTAT_TIME st_atim;  /* last access */
	VEXOSTAT_TIME st_mtim;  /* last modification */
	VEXOSTAT_TIME st_ctim;  /* last status change */
	VEXOSTAT_TIME st_crtim; /* creation */
} VEXOSTAT;

/* Each returns 0, or -1: 0x0D00 for bad arguments (a caseless flag where the call is exact),
 * 0x0A00 when the kernel call fails (errno is the kernel's). With VEXOST_CREATE_TIME, a
 * creation time the kernel reports as 0 or -1 seconds becomes the earliest of the access,
 * modification and change times. */
int VLIBCFileStat(const char *szPath, int flags, VEXOSTAT *pSt);
int VLIBCFileStatCaseless(const char *szPath, int flags, VEXOSTAT *pSt);
int VLIBCFileLStat(const char *szPath, int flags, VEXOSTAT *pSt);
int VLIBCFileLStatCaseless(const char *szPath, int flags, VEXOSTAT *pSt);
/* The caseless flag is refused with 0xD900. */
int VLIBCFileFStat(int fd, int flags, VEXOSTAT *pSt);

/* The creation time of szFilePath (its last component without case when bCaseless is 1).
 * pSt, when given, holds the path's ordinary stat fields already. 0 or -1. */
int VLIBCFileCrtimeGet(const char *szFilePath, const VEXOSTAT *pSt, int bCaseless, struct timespec *pTimeSpec);

#ifdef __cplusplus
}
#endif

#endif
