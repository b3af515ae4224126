/*
 * Time zone, NTP and date: the zone in "/etc/vexoinfo.conf" and in the files the C library and
 * the boot scripts read ("/etc/localtime", "/etc/TZ", "/etc/sysconfig/clock"), the NTP client
 * and server services with the generated "/etc/ntp.conf", and the local date.
 */
#ifndef VEXOSDK_DATETIME_H
#define VEXOSDK_DATETIME_H

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_NTP_CONF "/etc/ntp.conf"
#define VEXO_NTP_CLIENT_SERVICE "ntpd-client"
#define VEXO_NTP_SERVER_SERVICE "ntpd-server"
/* The public NTP pool, the default server: a server whose name begins with it is served by the
 * pool's include file. */
#define VEXO_NTP_POOL_HOST "pool.ntp.org"
#define VEXO_NTP_POOL_HOST_LEN 12
#define VEXO_NTP_POOL_INCLUDE "/usr/share/ntp/pool.ntp.org.conf"
#define VEXO_ZONEINFO_DIR "/usr/share/zoneinfo/Timezone/"
#define VEXO_ZONE_LIST VEXO_ZONEINFO_DIR "tzlist"
#define VEXO_LOCALTIME "/etc/localtime"
#define VEXO_TZ_FILE "/etc/TZ"
#define VEXO_CLOCK_FILE "/etc/sysconfig/clock"

typedef struct _tag_VEXODATE {
	int year; /* four digits */
	int month; /* 1-12 */
	int day;
	int hour;
	int minute;
	int second;
} VEXODATE;

typedef struct _tag_VEXONTPCONF {
	int clientEnabled;
	char szPeriod[10];        /* ntpdate_period */
	char szServer[64];        /* ntpdate_server */
	char szServerBackup[64];  /* ntpdate_server_backup */
	int serverEnabled;
} VEXONTPCONF;

/* The local date. 0, or -1 with 0x8100. */
int VEXODateGet(VEXODATE *pDate);
/* 1, or -1. */
int VEXONTPGet(VEXONTPCONF *pConf);
/* Stores the servers, writes "/etc/ntp.conf" and sets both services' run keys (NULL: both off,
 * no servers). 0; -4 when the settings lock is busy; -1 (0x0D00 for a server name that holds
 * anything but host-name and address characters, before anything is written). */
int VEXONTPConfigSet(const VEXONTPCONF *pConf);
/* VEXONTPConfigSet, then stops, starts or restarts both services. 1 or -1. */
int VEXONTPSet(const VEXONTPCONF *pConf);
/* Replaces the first line of "/etc/ntp.conf" holding szKey by szLine, appends szLine when no
 * line holds it, or drops that line when szLine is NULL. 0 or -1. */
int VEXONTPConfLineUpdate(const char *szKey, const char *szLine);
/* The zone into szZone (NULL with cbZone 0: only *pcbNeeded, the length plus one). 0 or -1. */
int VEXOZoneGet(char *szZone, int cbZone, int *pcbNeeded);
/* *pIsDst 1 when the clock file's UTC key is "true". 0 or -1. */
int VEXOZoneIsDayLightSaving(int *pIsDst);
/* Sets the zone everywhere. 1 or -1. */
int VEXOZoneSet(const char *szZone);

#ifdef __cplusplus
}
#endif

#endif
