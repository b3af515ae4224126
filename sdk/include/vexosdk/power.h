/*
 * Scheduled power-on: the board's microcontroller keeps a weekly schedule in UTC and is told
 * whether scheduled power-on is active, through the hardware control device "/dev/vexobios"
 * or, on boards that have one, the second serial port "/dev/ttyS1".
 */
#ifndef VEXOSDK_POWER_H
#define VEXOSDK_POWER_H

#include <assert.h>
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_BIOS_DEVICE "/dev/vexobios"
#define VEXO_UART2_DEVICE "/dev/ttyS1"

/* Requests of the hardware control device (read-write, type 'K'). */
#define VEXO_BIOS_SET_AUTO_POWER_ON 0xC1344B13u /* number 0x13, the 308-byte schedule */
#define VEXO_BIOS_UART_COMMAND      0xC0884B01u /* number 1, the 136-byte command record */
/* Read, type 'K': number 0x29, the board type (32 bits); 0 and 3 have no expansion port. */
#define VEXO_BIOS_BOARD_TYPE_GET    0x80044B29u

/* One power-on time: weekdays bit 0 Sunday to bit 6 Saturday. */
typedef struct _tag_VEXO_AUTO_POWER_ON_ENTRY {
	uint8_t minute;
	uint8_t hour;
	uint8_t weekdays;
} VEXO_AUTO_POWER_ON_ENTRY;

#define VEXO_AUTO_POWER_ON_MAX 100

/* The schedule, in the device's layout (308 bytes). */
typedef struct _tag_VEXO_AUTO_POWER_ON {
	int32_t count;   /* entries in use, at most VEXO_AUTO_POWER_ON_MAX */
	int32_t enabled; /* 1 scheduled power-on active, 0 off */
	VEXO_AUTO_POWER_ON_ENTRY entries[VEXO_AUTO_POWER_ON_MAX];
} VEXO_AUTO_POWER_ON;
static_assert(sizeof(VEXO_AUTO_POWER_ON_ENTRY) == 3, "a power-on entry is 3 bytes");
static_assert(offsetof(VEXO_AUTO_POWER_ON, entries) == 8, "the entries start at byte 8");
static_assert(sizeof(VEXO_AUTO_POWER_ON) == 308, "the power-on schedule is 308 bytes");

/* A microcontroller command as the hardware control device takes it (136 bytes). */
#define VEXO_UART_DATA_MAX 127
typedef struct _tag_VEXO_UART_COMMAND {
	int32_t command;
	int32_t length;                     /* bytes of data */
	char data[VEXO_UART_DATA_MAX + 1]; /* NUL-terminated */
} VEXO_UART_COMMAND;
static_assert(sizeof(VEXO_UART_COMMAND) == 136, "the command record is 136 bytes");

/* Microcontroller commands that tell whether scheduled power-on is active. */
#define VEXO_UART_AUTO_POWER_ON     0x5700
#define VEXO_UART_AUTO_POWER_ON_OFF 0x5701

/* Converts the enabled schedule from local time to UTC (a disabled one goes unchanged), hands
 * it to the hardware control device and tells the microcontroller whether it is active. 0 or
 * -1 (0x0D00 for NULL, or for an enabled schedule with more than 100 entries or an entry past
 * 23:59). */
int VEXOExternalAutoPowerOnHwSet(const VEXO_AUTO_POWER_ON *schedule);
/* Sends a microcontroller command: its bytes on the second serial port where the board has
 * one, else the command record with up to 127 bytes of data through the hardware control
 * device. A negative length does nothing (0); a positive one needs data. 0 or -1. */
int VEXOUart2Write(int command, int length, const char *data);
/* The hardware control device opened read-write, or -1. */
int VEXOBiosOpen(void);

#ifdef __cplusplus
}
#endif

#endif
