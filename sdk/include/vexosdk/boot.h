/*
 * The boot partition: the system-wide lock that mounts it on "/tmp/bootmnt" for one writer at a
 * time, the USB-boot test, the list of files a system patch replaces and the check of the boot
 * files. These functions log to syslog at error priority and leave the error state alone.
 */
#ifndef VEXOSDK_BOOT_H
#define VEXOSDK_BOOT_H

#include <assert.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_BOOT_DEVICE "/dev/vexoboot2"
#define VEXO_BOOT_MOUNT_POINT "/tmp/bootmnt"
/* The IPC key of the boot partition's semaphore, shared with every program that mounts it. */
#define VEXO_BOOT_SEM_KEY 0x09335808

/* The patch file list: names in fixed fields, "zImage", "rd.bin", "updater", "VERSION". */
#define VEXO_PATCH_FILE_NAME_SIZE 64
#define VEXO_PATCH_FILE_COUNT 4
#define VEXO_PATCH_FILE_LIST_SIZE (VEXO_PATCH_FILE_NAME_SIZE * VEXO_PATCH_FILE_COUNT)
static_assert(VEXO_PATCH_FILE_LIST_SIZE == 256, "the patch file list is 256 bytes");

/* 1 when "/proc/sys/kernel/vexo_dyn_module" holds a non-zero number (the system booted from a
 * USB device); 0 when it holds zero or cannot be read. */
int VEXOManutilIsUsbBoot(void);

/* Gets (creating it with value 1 when it is new) the boot semaphore: 1 with its id stored in
 * *semId, 0 on failure. */
int VEXOBootSemGet(int *semId);

/* lock 1: takes the boot semaphore (waiting without limit; not re-entrant), raises the install
 * counter on a USB-booted system and mounts device (NULL: VEXO_BOOT_DEVICE) as ext2, else vfat,
 * on VEXO_BOOT_MOUNT_POINT. 0 when mounted; -1, with everything taken given back, when not.
 * lock 0: unmounts and gives back what the lock took; 0. */
int VEXOBootLockSet(const char *device, int lock);
/* VEXOBootLockSet(VEXO_BOOT_DEVICE, 1) and VEXOBootLockSet(VEXO_BOOT_DEVICE, 0). */
int VEXOBootLock(void);
int VEXOBootUnlock(void);

/* Copies the first size bytes (at most the whole 256-byte list) of the patch file list into
 * names and stores the number of names, 4, in *count. 0, or -1 for a null argument or size 0. */
int VEXOSystemPatchFileGet(char *names, unsigned size, int *count);

/* Verifies the boot files in dir against its "checksum.vexo" (no trailer needed): 0, the
 * verification's error code, or 0x3100 for a null or empty dir. */
int VEXOBootChecksumVerify(const char *dir);

#ifdef __cplusplus
}
#endif

#endif
