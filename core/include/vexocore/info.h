/*
 * The appliance's settings and its model's capabilities: "/etc/vexoinfo.conf" holds the
 * changeable settings, written under the settings lock (VLIBC_LOCK_VEXOINFO);
 * "/etc.defaults/vexoinfo.conf" holds the capabilities ("yes"/"no" support keys, limits).
 * The predicates marked cached are computed once per process, the first answer (also a
 * failure, which reads as 0) standing for the rest of it.
 */
#ifndef VEXOCORE_INFO_H
#define VEXOCORE_INFO_H

#ifdef __cplusplus
extern "C" {
#endif

/* Sets szKey to szValue in "/etc/vexoinfo.conf" as key="value", under the settings lock
 * (exclusive, 5 s). 0, or -1: 0x0D00 (NULL), 0x0400 (lock), the writer's code, 0x0500 (release). */
int VLIBCINFOSetKeyValue(const char *szKey, const char *szValue);

/* Drops szKey's lines from "/etc/vexoinfo.conf" under the settings lock. The number dropped
 * (0 with 0x2000 when absent), or -1: 0x0D00 (NULL), 0x0400 (lock), the writer's code,
 * 0x0500 (release). */
int VLIBCINFORemoveKey(const char *szKey);

/* 1 when szKey's value in "/etc.defaults/vexoinfo.conf" is exactly "yes", else 0. */
int VLIBCSupportGet(const char *szKey);

/* VLIBCSupportGet("plugarium"), cached. */
int VLIBCIsPlugarium(void);

/* 1 when "support_dual_head" is "yes" in the defaults, else 0; read on every call. */
int VLIBCSupportDualHead(void);

/* 1 when "supportuart2" is "yes" in the defaults, else 0; cached. */
int VLIBCSupportUart2(void);

/* 1 when "/bin/get_key_value" prints a value beginning with "yes" for "supportraid" of the
 * defaults, else 0; cached. */
int VLIBCSupportRaid(void);

/* The same for "support_ubifs_volume"; cached. */
int VLIBCSupportUbifsVolume(void);

/* Prepares a serial line at once: 9600 baud in and out, 8 data bits, no parity, one stop bit,
 * no hardware flow control, receiver on, modem control lines ignored, raw input without echo;
 * input and output modes kept. 0, or -1 with 0x0D00 for a negative descriptor. */
int VLIBCSerialSetup(int fd);

#ifdef __cplusplus
}
#endif

#endif
