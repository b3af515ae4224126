/*
 * Raw MTD flash partitions: erase, lock, the device information, the RedBoot FIS directory and
 * the vendor MTD driver's partition-resize and directory-entry requests. These functions log to
 * syslog at error priority, leave the error state alone and return 0, or -1 on failure.
 */
#ifndef VEXOSDK_MTD_H
#define VEXOSDK_MTD_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One entry of the FIS directory on flash; the first entry whose first byte is 0xFF ends it. */
#define VEXO_FIS_ENTRY_SIZE 256
/* The kernel's mtd_info_user record that VEXOMTDGetDeviceInfo fills. */
#define VEXO_MTD_INFO_SIZE 32

/* A FIS directory entry as it lies on flash (host byte order, as the boot loader writes it). */
typedef struct _tag_VEXO_FIS_DIR_ENTRY {
	char name[16];       /* NUL-padded; a name of 16 characters has no NUL */
	uint32_t flashBase;  /* partition flash start address */
	uint32_t memBase;    /* load address in memory */
	uint32_t size;       /* partition size */
	uint32_t entryPoint; /* execution address */
	uint32_t dataLength; /* image data length */
	unsigned char rest[VEXO_FIS_ENTRY_SIZE - 36]; /* checksums and padding */
} VEXO_FIS_DIR_ENTRY;
static_assert(sizeof(VEXO_FIS_DIR_ENTRY) == VEXO_FIS_ENTRY_SIZE, "a FIS directory entry is 256 bytes");
static_assert(offsetof(VEXO_FIS_DIR_ENTRY, flashBase) == 16 && offsetof(VEXO_FIS_DIR_ENTRY, size) == 24 &&
		      offsetof(VEXO_FIS_DIR_ENTRY, dataLength) == 32,
	      "flash base, size and data length lie at bytes 16, 24 and 32");

/* The vendor driver's request to change one FIS directory entry (28 bytes). */
typedef struct _tag_VEXO_MTD_FIS_ENTRY {
	char szName[16];   /* NUL-padded, at most 15 characters */
	uint32_t start;    /* partition flash start address */
	uint32_t size;     /* partition size */
	uint32_t datalen;  /* image data length */
} VEXO_MTD_FIS_ENTRY;
static_assert(sizeof(VEXO_MTD_FIS_ENTRY) == 28, "the FIS entry change request is 28 bytes");

/* The vendor driver's request to move and resize a partition (8 bytes). */
typedef struct _tag_VEXO_MTD_PARTITION_RESIZE {
	uint32_t start; /* partition flash start address */
	uint32_t size;  /* partition size */
} VEXO_MTD_PARTITION_RESIZE;
static_assert(sizeof(VEXO_MTD_PARTITION_RESIZE) == 8, "the partition-resize request is 8 bytes");

/* Erases the whole device. */
int VEXOMTDErasePartition(const char *mtdDevice);
/* Locks (lock 1) or unlocks (any other value) the whole device. */
int VEXOMTDILock(const char *mtdDevice, int lock);
int VEXOMTDUnlock(const char *mtdDevice);
int VEXOMTDModifyPartitionSize(const char *mtdDevice, uint32_t start, uint32_t size);
int VEXOMTDModifyFISEntry(const char *mtdDevice, const VEXO_MTD_FIS_ENTRY *entry);

/* Walks the FIS directory at the start of mtdDevice: stores the byte offset of its end in
 * *freeOffset and returns the number of entries, copying them into entries (bufferSize bytes,
 * VEXO_FIS_DIR_ENTRY records) when it is given; -1 on failure. With entries NULL it only counts: the free offset is then
 * the size the buffer needs. */
int VEXOMTDGetPartitionInfo(const char *mtdDevice, void *entries, int bufferSize, int *freeOffset);

/* Fills info (infoSize bytes, at least VEXO_MTD_INFO_SIZE) with the device's mtd_info_user. */
int VEXOMTDGetDeviceInfo(const char *mtdDevice, void *info, int infoSize);

#ifdef __cplusplus
}
#endif

#endif
