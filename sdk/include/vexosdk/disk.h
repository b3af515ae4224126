/*
 * The appliance's disks by their Linux names (sda, /dev/sdb3, /dev/sdia): the kind of port a
 * disk hangs on, how a disk path splits into disk letter, partition number and expansion-unit
 * position, the name of the unit a disk sits in, the system partition's device, the layout of a
 * partition, and the firmware revision and serial number a disk reports through ATA commands
 * sent over one of three transports.
 */
#ifndef VEXOSDK_DISK_H
#define VEXOSDK_DISK_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Port kinds (VEXOExternalDiskPortCheck, VEXOExternalDiskPortType). */
#define VEXO_DISK_PORT_NONE     0 /* not a disk of this box */
#define VEXO_DISK_PORT_INTERNAL 1 /* internal bay ("internalportcfg") */
#define VEXO_DISK_PORT_ESATA    2 /* eSATA port ("esataportcfg") */
#define VEXO_DISK_PORT_EUNIT    3 /* on an eSATA port, in an expansion unit's device list */
#define VEXO_DISK_PORT_USB      4 /* USB port ("usbportcfg") */
#define VEXO_DISK_PORT_BOOT     5 /* the boot device ("vexoboot...") */
#define VEXO_DISK_PORT_ISCSI    6 /* iSCSI-backed disk ("isd...") */
#define VEXO_DISK_PORT_CACHE    7 /* cache device ("cacheportcfg") */
#define VEXO_DISK_PORT_OTHER    8 /* none of the maps */

/* Container bits of the port kinds (VEXODiskContainerGet, VEXODISKPATHINFO). */
#define VEXO_DISK_CONTAINER_INTERNAL 0x01
#define VEXO_DISK_CONTAINER_EUNIT    0x02
#define VEXO_DISK_CONTAINER_USB      0x04 /* also the port kind "other" */
#define VEXO_DISK_CONTAINER_ESATA    0x08
#define VEXO_DISK_CONTAINER_CACHE    0x20

/* VEXOExternalDiskPortEnumEunit: the names did not fit the buffer. */
#define VEXO_DISK_ERR_NAMES_TOO_LONG 0xBE00

typedef struct _tag_VEXODISKPATHINFO {
	int diskNumber;      /* 'a' = 1; an expansion-unit disk: its 1-based place in the unit */
	int containerType;   /* VEXO_DISK_CONTAINER_*, 1 for kinds without a bit */
	int unitLetter;      /* an expansion-unit disk: its unit's letter ('a' = 1); else 0 */
	int partitionNumber; /* 0 for a whole disk, -1 when the name cannot be scanned */
} VEXODISKPATHINFO;

/* The port kind of a disk name ("sdc", "isda"; no "/dev/", no partition number). The port maps
 * of "/etc.defaults/vexoinfo.conf" are read on first use and kept for the process's life; 0
 * while "usbportcfg" cannot be read. */
int VEXOExternalDiskPortCheck(const char *diskName);

/* The port kind of a device or partition path ("/dev/sdb3", "sdb", "/dev/vexoboot1"). */
int VEXOExternalDiskPortType(const char *devicePath);

/* Writes the device names of all expansion units into names (size bytes), each followed by one
 * space ("sdia sdib "); with mustOpen set a device that cannot be opened read-write is left out.
 * 0, or -1 (0x0D00 for a null buffer, VEXO_DISK_ERR_NAMES_TOO_LONG). */
int VEXOExternalDiskPortEnumEunit(int mustOpen, char *names, unsigned size);

/* The container bit of a device path into *container: 0, or -1 (also for kinds without one). */
int VEXODiskContainerGet(const char *devicePath, int *container);

/* Splits a disk or partition path into *info. 0, or -1 (0x0D00 for null arguments). */
int VEXODiskPathParse(const char *diskPath, VEXODISKPATHINFO *info);

/* The partition number of name (0 when it has none) with the text before it in diskPart (size
 * bytes, cut to fit); -1 when the name cannot be scanned, 0x0D00 for null arguments or size <= 0. */
int VEXODiskPartitionNumGet(const char *name, char *diskPart, int size);

/* Copies partPath into diskPath (size bytes, more than its length) cut at its first digit.
 * 0 or -1. */
int VEXODiskPartitionNumRemove(const char *partPath, char *diskPath, int size);

/* The device of the system partition ("/dev/md0" on RAID platforms, else "/dev/sda1") into
 * path (size bytes). 0, or -1 (0x0100 when it does not fit). */
int VEXODiskSysDevicePathGet(char *path, int size);

/* The name of the expansion unit that holds the device ("/dev/sdia"): the unit's model name
 * without "Vexolith-", "-" and the unit number ("Heron-2"), into name (size bytes). Returns the
 * device's 0-based place in the unit's device list, or a negative value when no unit holds it
 * or the board has no expansion port. */
int VEXODiskEunitNameGet(const char *devicePath, char *name, int size);

/* The layout of partition partNo of disk ("sda", "/dev/sda") as "/sbin/sfdisk" reports it:
 * the number of sectors, with the start sector and the partition id; -1 on failure. */
int RCPartitionConfigs(int partNo, const char *disk, uint64_t *startSector, int *partitionId);

/* SMART and identity commands (the type argument of a command interface). */
#define SMART_CMD_ENABLE           0
#define SMART_CMD_READ_DATA        1  /* 512 bytes in */
#define SMART_CMD_READ_THRESHOLDS  2  /* 512 bytes in */
#define SMART_CMD_READ_SELFTEST    3  /* 512 bytes in: the self-test log */
#define SMART_CMD_CHECK_POWER_MODE 4  /* 1 byte out: the returned sector count */
#define SMART_CMD_IDLE             5  /* count from data[0]; Marvell transport only */
#define SMART_CMD_STANDBY          6
#define SMART_CMD_IDENTIFY         7  /* 512 bytes in */
#define SMART_CMD_IDENTIFY_PACKET  8  /* 512 bytes in */
#define SMART_CMD_TEST_TRANSPORT   9  /* does the transport answer */
#define SMART_CMD_READ_LOG_DIR     26 /* 512 bytes in; ATA and SAT transports only */

#define SMART_DATA_SIZE 512

/* A command interface: sends command type to the open disk fd, with data of the size the type
 * needs. 0 or -1. */
typedef int (*SMART_COMMAND_INTERFACE)(int fd, int type, unsigned char *data);

/* The firmware revision (firmwareSize >= 8) and serial number (serialSize >= 20) the disk at
 * device reports in its identify data, as text. 0 or -1. */
int SmartFirmAndSerialRead(const char *device, char *firmware, int firmwareSize, char *serial, int serialSize);

/* The command interface for the disk at device: SAT for USB and other disks, Marvell for disks
 * of the SoC's Marvell SATA driver, ATA for the rest. */
SMART_COMMAND_INTERFACE SmartCommandInterfaceGet(const char *device);

#ifdef __cplusplus
}
#endif

#endif
