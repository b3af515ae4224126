/*
 * The power schedule: the times at which the appliance switches itself on and off, kept in
 * "/etc/power_sched.conf" as two lists (power-on and power-off, at most 100 entries each), the
 * next hardware power-on programmed into the board's microcontroller, and the Energy-using-
 * Products (EuP) deep power-off mode, which must stay off while anything needs to wake the
 * appliance (Wake-on-LAN on a built-in port, a scheduled power-on).
 */
#ifndef VEXOSCHEDULER_POWER_H
#define VEXOSCHEDULER_POWER_H

#include <assert.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_POWER_SCHED_CONF "/etc/power_sched.conf"
#define VEXO_POWER_SCHED_MAX 100

/* List kinds. */
#define VEXO_POWER_SCHED_ON  0
#define VEXO_POWER_SCHED_OFF 1

/* Hardware control requests of the EuP decision: the board's EuP answer (0, 1 or 2; 2 leaves
 * the mode alone) and the Super I/O register read and write, whose argument is the three bytes
 * {4, 0xFA, value}. */
#define VEXO_BIOS_EUP_QUERY     0xC0044BDAu
#define VEXO_BIOS_SUPERIO_READ  0xC0034BD8u
#define VEXO_BIOS_SUPERIO_WRITE 0xC0034BD9u
/* The EuP bits of the Super I/O register. */
#define VEXO_SUPERIO_EUP_BITS   0x12

/* One power schedule entry. */
typedef struct _tag_vexo_power_sched_entry_ {
	uint8_t enabled;  /* 1 yes, 0 no */
	uint8_t weekdays; /* bit n weekday n (0 Sunday); 127 every day */
	uint8_t hour;     /* 0-23 */
	uint8_t minute;   /* 0-59 */
} VEXO_POWER_SCHED_ENTRY;
static_assert(sizeof(VEXO_POWER_SCHED_ENTRY) == 4, "a power schedule entry is 4 bytes");

/* Reads up to max entries of the list kind. The count (0 for a missing file), or -1 (0x0900, or
 * 0x2200 when the file has no section of that list). */
int VEXOAutoPowerConfGet(int kind, int max, VEXO_POWER_SCHED_ENTRY *pEntries);
/* Replaces the list kind by count entries (at most 100), keeping the other list. The number
 * of entries the file holds then, or -1 (the file unchanged). */
int VEXOAutoPowerConfSet(int kind, int count, const VEXO_POWER_SCHED_ENTRY *pEntries);
/* Programs the hardware power-on from the enabled power-on entries and sets the EuP mode.
 * 0 / -1. */
int VEXOAutoPowerOnSet(void);
/* Decides and sets the EuP mode. 0 / -1. */
int VEXOEupStatusModify(void);
/* Sets (on != 0) or clears the EuP bits of the Super I/O chip. 0 / -1. */
int VEXOSuperIOEupControl(int on);
/* The number of built-in network ports. */
int VEXOInternalLanPortCount(void);
/* 1 when Wake-on-LAN is enabled for the interface, else 0. */
int VEXONetWOLIsEnabled(const char *szIfName);

#ifdef __cplusplus
}
#endif

#endif
