/*
 * Disk expansion units behind SATA port multipliers. For each SCSI host that serves a unit the
 * kernel's driver publishes an info node ("vexo_pm_info": key=value lines) and a GPIO node
 * ("vexo_pm_gpio") in the host's sysfs folder. A chip handle describes one host with the table
 * of operations its chip family offers; a unit handle describes a unit and chains the handles
 * of its chips (a main module and, on some models, a second one). Hosts are listed as host
 * records, which the sequence merge joins into one record per unit, numbered in the order the
 * system assigned to units ("/tmp/eunitseq").
 *
 * Predicates and builders return 1 on success and 0 on failure unless stated otherwise.
 */
#ifndef VEXOSDK_EBOX_H
#define VEXOSDK_EBOX_H

#include <assert.h>

#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_EBOX_PATH_SIZE 4096
#define VEXO_EBOX_ID_SIZE 32
#define VEXO_EBOX_DEVICE_LIST_SIZE 128 /* the smallest buffer for a device list */
#define VEXO_EBOX_OP_COUNT 30

/* The SCSI hosts' sysfs folder and the names of a host's nodes. */
#define VEXO_EBOX_SCSI_HOST_DIR "/sys/class/scsi_host/"
#define VEXO_EBOX_INFO_NODE "vexo_pm_info"
#define VEXO_EBOX_GPIO_NODE "vexo_pm_gpio"
/* The unit sequence: the key "eunitseq" holds the units' first device names in unit order. */
#define VEXO_EBOX_SEQ_FILE "/tmp/eunitseq"
/* SysV IPC key of a host's GPIO semaphore: this plus the host number. */
#define VEXO_EBOX_SEM_KEY_BASE 0x10953726

/* Error codes: a GPIO access or the unit's state failed; the chip offers no such operation. */
#define VEXO_EBOX_ERR_GPIO 0x2A00
#define VEXO_EBOX_ERR_NO_OP 0x2D00

struct _tag_VEXO_EBOX_HANDLE;
typedef struct _tag_VEXO_EBOX_HANDLE VEXO_EBOX_HANDLE;
/* A unit handle has the layout of a chip handle. */
typedef struct _tag_VEXO_EBOX_HANDLE VEXO_EBOX_UNIT_HANDLE;

/* The operation table, in slot order. A null slot is an operation the chip does not offer.
 * Every operation takes the handle it is called through first. */
typedef struct _tag_VEXO_EBOX_OPS {
	int (*GpioCmdGet)(VEXO_EBOX_HANDLE *h, int code);                /* 0: command word of a register */
	int (*ValueTransform)(VEXO_EBOX_HANDLE *h, int value);           /* 1: value before writing */
	int (*GpioRead)(VEXO_EBOX_HANDLE *h, int code, int *value);      /* 2 */
	int (*GpioWrite)(VEXO_EBOX_HANDLE *h, int value);                /* 3 */
	int (*IsPowerOn)(VEXO_EBOX_HANDLE *h, const int *value);         /* 4: value read before, or null */
	int (*WhichFanErr)(VEXO_EBOX_HANDLE *h, const int *value);       /* 5: a bit per failed fan */
	int (*FanSpeedGet)(VEXO_EBOX_HANDLE *h);                         /* 6: fan mode */
	const char *(*ModelGet)(VEXO_EBOX_HANDLE *h);                    /* 7: model name */
	int (*PowerControl)(VEXO_EBOX_HANDLE *h, int on);                /* 8 */
	int (*LedRaidReadyControl)(VEXO_EBOX_HANDLE *h, int mode);       /* 9 */
	int (*LedDiskStatusControl)(VEXO_EBOX_HANDLE *h, int disk, int mode); /* 10 */
	int (*LedDiskStatusAllControl)(VEXO_EBOX_HANDLE *h, int mode);   /* 11 */
	int (*FanControl)(VEXO_EBOX_HANDLE *h, int mode);                /* 12 */
	int (*VendorIdGet)(VEXO_EBOX_HANDLE *h, char *buf, int size);    /* 13 */
	int (*DeviceIdGet)(VEXO_EBOX_HANDLE *h, char *buf, int size);    /* 14: chip id */
	int (*RedundantPowerStatGet)(VEXO_EBOX_HANDLE *h, int *mask);    /* 15 */
	int (*DiskPathGet)(VEXO_EBOX_HANDLE *h, char *buf, int size);    /* 16: device list */
	int (*ErrorProcessGet)(VEXO_EBOX_HANDLE *h, int *inProgress);    /* 17 */
	int (*DeviceListExist)(VEXO_EBOX_HANDLE *h);                     /* 18 */
	int (*DiskCountGet)(VEXO_EBOX_HANDLE *h);                        /* 19 */
	int (*FanCountGet)(VEXO_EBOX_HANDLE *h);                         /* 20 */
	int (*Wait)(VEXO_EBOX_HANDLE *h);                                /* 21: take the semaphore */
	int (*Signal)(VEXO_EBOX_HANDLE *h);                              /* 22: release it */
	int (*PsuBuzzerMute)(VEXO_EBOX_HANDLE *h);                       /* 23 */
	int (*PowerBtnDisableSet)(VEXO_EBOX_HANDLE *h, int disable);     /* 24 */
	int (*IsPowerBtnDisabled)(VEXO_EBOX_HANDLE *h);                  /* 25 */
	int (*IsSupportPowerBtnDisable)(VEXO_EBOX_HANDLE *h);            /* 26 */
	int (*SwitchModeGet)(VEXO_EBOX_HANDLE *h);                       /* 27 */
	int (*DeepSleepLedCtl)(VEXO_EBOX_HANDLE *h, int flag);           /* 28 */
	int (*LedDiskLight)(VEXO_EBOX_HANDLE *h, int flag);              /* 29 */
} VEXO_EBOX_OPS;
static_assert(sizeof(VEXO_EBOX_OPS) == VEXO_EBOX_OP_COUNT * sizeof(void (*)(void)), "30 operation slots");

struct _tag_VEXO_EBOX_HANDLE {
	char szGpioPath[VEXO_EBOX_PATH_SIZE]; /* host folder + "vexo_pm_gpio" */
	char szInfoPath[VEXO_EBOX_PATH_SIZE]; /* host folder + "vexo_pm_info" */
	int hostNumber;
	int semid; /* the host's GPIO semaphore, -1 until obtained */
	/* A unit handle: its first chip handle. A chip handle: the next chip of its unit. */
	struct _tag_VEXO_EBOX_HANDLE *chain;
	VEXO_EBOX_OPS ops;
};

/* One SCSI host that serves an expansion unit; after the sequence merge, one unit. */
typedef struct _tag_VEXO_EBOX_HOST_INFO {
	char szVendorId[VEXO_EBOX_ID_SIZE];
	char szDeviceId[VEXO_EBOX_ID_SIZE]; /* the chip id */
	char szHostDir[VEXO_EBOX_PATH_SIZE]; /* "/sys/class/scsi_host/hostN/" */
	int hostNumber;
	int unitNumber; /* 1-based place in the unit sequence, 1 by default */
	int deepSleep;  /* 1 when the unit supports deep sleep */
	VLIBSZLIST *pDevList; /* device paths of the disks behind it ("/dev/sdia") */
	/* A main module's unit handle, or a second module's chip handle. */
	VEXO_EBOX_HANDLE handle;
	struct _tag_VEXO_EBOX_HOST_INFO *next;
} VEXO_EBOX_HOST_INFO;

/* ---- the board and the hosts ---- */

/* 1 when the board has an expansion port (asked of "/dev/vexobios"; a yes is kept for the
 * process's life), else 0. */
int VEXOEBoxIsSupported(void);

/* 1 when the host folder's info node lists devices and the board has an expansion port. */
int VEXOEBoxIsHostDir(const char *hostDir);

/* Lists the expansion units into *list (one record per unit, in host order, each with the
 * chip chain of its unit handle): the number of units, or -1. Free with VEXOEBoxHostInfoFree. */
int VEXOEBoxHostInfoEnum(VEXO_EBOX_HOST_INFO **list);
void VEXOEBoxHostInfoFree(VEXO_EBOX_HOST_INFO *list);

/* ---- handles ---- */

/* Builds the chip handle of the host at hostDir (a folder path ending in "/"). */
int VEXOEBoxHandleGet(const char *hostDir, VEXO_EBOX_HANDLE *handle, int hostNumber);
/* Builds a unit handle with a cleared chip handle at the head of its chain, for the caller to
 * build with VEXOEBoxHandleGet. */
int VEXOEBoxUnitHandleGet(const char *hostDir, VEXO_EBOX_UNIT_HANDLE *handle, int hostNumber);
/* Frees a chain of allocated chip handles, first included. */
void VEXOEBoxHandleFree(VEXO_EBOX_HANDLE *first);

/* ---- host records ---- */

/* Fills vendor id, chip id, device list and deep-sleep flag from the record's handle: 1 when
 * all were read (the record describes a unit). */
int VEXOEBoxHostInfoCheck(VEXO_EBOX_HOST_INFO *host);
/* 1 when the host's "EMID" is "0". */
int VEXOEBoxIsMainModule(VEXO_EBOX_HOST_INFO *host);
/* A new list with one record per unit built from the host list (which the caller still frees),
 * or NULL when there is none. */
VEXO_EBOX_HOST_INFO *VEXOEBoxHostInfoSeqMerge(VEXO_EBOX_HOST_INFO *list);
/* Merges a copy of host into *list: a main module is appended with its unit handle, device list
 * and unit number (its place in seq, which may be NULL); a second module is inserted by
 * ascending "EMID" with a chip handle. */
int VEXOEBoxHostInfoMerge(VEXO_EBOX_HOST_INFO **list, VEXO_EBOX_HOST_INFO *host, const VLIBSZLIST *seq);
/* Appends the chip's devices to the unit's list and the chip (allocated) to its chain. */
int VEXOEBoxHostInfoAttach(VEXO_EBOX_HOST_INFO *unit, VEXO_EBOX_HANDLE *chip);

/* ---- info node readers: 1 when the key is present and fits ---- */

int VEXOEBoxVendorIdGet(VEXO_EBOX_HANDLE *h, char *buf, int size);   /* "vendorid", size >= 1 */
int VEXOEBoxDeviceIdGet(VEXO_EBOX_HANDLE *h, char *buf, int size);   /* "deviceid", size >= 32 */
int VEXOEBoxDeviceListGet(VEXO_EBOX_HANDLE *h, char *buf, int size); /* "vexo_device_list", size >= 128 */
int VEXOEBoxDeviceListExist(VEXO_EBOX_HANDLE *h);                    /* "vexo_device_list" present */
int VEXOEBoxHostInfoDeviceEmidGet(VEXO_EBOX_HANDLE *h, char *buf, int size);   /* "EMID", size >= 32 */
int VEXOEBoxHostInfoDeviceUniqueGet(VEXO_EBOX_HANDLE *h, char *buf, int size); /* "Unique", size >= 32 */
/* "error_handle": *inProgress 1 for "yes", 0 for "no"; 0 for a missing key or another value. */
int VEXOEBoxHostInfoErrorProcessGet(VEXO_EBOX_HANDLE *h, int *inProgress);

/* ---- the model table ("Unique") ---- */

/* Disks behind one chip, fans of the unit: -1 for an unknown model. */
int VEXOEBoxDiskCountGet(VEXO_EBOX_HANDLE *h);
int VEXOEBoxFanCountGet(VEXO_EBOX_HANDLE *h);
/* The model name of the unit's first chip ("Vexolith-Heron"), "Unknown" without one. */
const char *VEXOEBoxUnitModelGet(VEXO_EBOX_UNIT_HANDLE *h);

/* ---- the GPIO semaphore ---- */

/* Gets (creating it with value 1 when it is new) the host's semaphore into *semid. */
int VEXOEBox3xxxSemGet(VEXO_EBOX_HANDLE *handle, int *semid);
/* Takes (waiting without limit) or releases the host's semaphore, undone when the process
 * exits. */
int VEXOEBox3xxxWait(VEXO_EBOX_HANDLE *handle);
int VEXOEBox3xxxSignal(VEXO_EBOX_HANDLE *handle);

/* ---- GPIO access ---- */

/* 1 when the host "/sys/class/scsi_host/host<hostNumber>/" serves an expansion unit. */
int VEXOEBoxIsHostDirNum(unsigned int hostNumber);
/* Writes "0x%x" of value to the GPIO node: 1 when something was written. */
int VEXOEBoxGpioCmdWrite(const char *gpioNode, int value);
/* Reads register code through the handle's table into *value; with locked, under the host's
 * semaphore. Code 0 is no register. */
int VEXOEBoxGpioInfoGet(int code, VEXO_EBOX_HANDLE *h, int *value, int locked);
/* Writes value through the handle's table (code is not used; it mirrors the reader). */
int VEXOEBoxGpioInfoSet(int code, VEXO_EBOX_HANDLE *h, int value, int locked);
/* Rebuilds a 3xxx chip's output word, which cannot be read back, from its input registers
 * (unlocked): 1 when the unit is powered on. */
int VEXOEBox3xxxAllInputInfoGet(VEXO_EBOX_HANDLE *h, int *word);

/* ---- unit operations: forwarded to the unit's chips ---- */

int VEXOEBoxUnitGpioCmdGet(VEXO_EBOX_UNIT_HANDLE *h, int code);
int VEXOEBoxUnitGpioRead(VEXO_EBOX_UNIT_HANDLE *h, int code, int *value);
int VEXOEBoxUnitGpioWrite(VEXO_EBOX_UNIT_HANDLE *h, int value);
int VEXOEBoxUnitIsPowerOn(VEXO_EBOX_UNIT_HANDLE *h, const int *value);
int VEXOEBoxUnitWhichFanErr(VEXO_EBOX_UNIT_HANDLE *h, const int *value);
int VEXOEBoxUnitFanSpeedGet(VEXO_EBOX_UNIT_HANDLE *h);
int VEXOEBoxUnitPowerControl(VEXO_EBOX_UNIT_HANDLE *h, int on);
int VEXOEBoxUnitLedRaidReadyControl(VEXO_EBOX_UNIT_HANDLE *h, int mode);
/* disk counts across the unit's chips, in chain order */
int VEXOEBoxUnitLedDiskStatusControl(VEXO_EBOX_UNIT_HANDLE *h, int disk, int mode);
int VEXOEBoxUnitLedDiskStatusAllControl(VEXO_EBOX_UNIT_HANDLE *h, int mode);
int VEXOEBoxUnitFanControl(VEXO_EBOX_UNIT_HANDLE *h, int mode);
int VEXOEBoxUnitRedundantPowerStatGet(VEXO_EBOX_UNIT_HANDLE *h, int *mask);
/* The chips' device lists joined into buf (at least 128 bytes). */
int VEXOEBoxUnitDiskPathGet(VEXO_EBOX_UNIT_HANDLE *h, char *buf, int size);
int VEXOEBoxUnitErrorProcessGet(VEXO_EBOX_UNIT_HANDLE *h, int *inProgress);
int VEXOEBoxUnitDiskCountGet(VEXO_EBOX_UNIT_HANDLE *h);
int VEXOEBoxUnitFanCountGet(VEXO_EBOX_UNIT_HANDLE *h);
/* Not to be used: the chips take their own semaphore. They log and return 1. */
int VEXOEBoxUnitWait(VEXO_EBOX_UNIT_HANDLE *h);
int VEXOEBoxUnitSignal(VEXO_EBOX_UNIT_HANDLE *h);
int VEXOEBoxUnitPsuBuzzerMute(VEXO_EBOX_UNIT_HANDLE *h);
int VEXOEBoxUnitPowerBtnDisableSet(VEXO_EBOX_UNIT_HANDLE *h, int disable);
int VEXOEBoxUnitIsPowerBtnDisabled(VEXO_EBOX_UNIT_HANDLE *h);
int VEXOEBoxUnitIsSupportPowerBtnDisable(VEXO_EBOX_UNIT_HANDLE *h);
int VEXOEBoxUnitSwitchModeGet(VEXO_EBOX_UNIT_HANDLE *h);
int VEXOEBoxUnitDeepSleepLedCtl(VEXO_EBOX_UNIT_HANDLE *h, int flag);
int VEXOEBoxUnitLedDiskLight(VEXO_EBOX_UNIT_HANDLE *h, int flag);

#ifdef __cplusplus
}
#endif

#endif
