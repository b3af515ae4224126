/*
 * The system event log: an event id with up to four arguments becomes its English text (from the
 * per-language event text files), goes to the local syslog daemon as one 1024-byte record in the
 * BSD or the IETF form, and on a cluster into the cluster event database (written on the active
 * node, forwarded from the passive one).
 */
#ifndef VEXOSDK_LOG_H
#define VEXOSDK_LOG_H

#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_LOG_TEXT_DIR        "/usr/vexo/vexosdk/texts/"
#define VEXO_LOG_SYSLOG_SOCKET   "/var/run/syslog"
#define VEXO_LOG_SYSLOG_CLIENT   "/etc/vexosyslog/client.conf"
#define VEXO_LOG_RECORD_SIZE     1024

/* Log types (the first argument of VEXOLogSet1). */
#define VEXO_LOG_TYPE_SYSTEM             1
#define VEXO_LOG_TYPE_SYSTEM2            2
#define VEXO_LOG_TYPE_CONNECTION         3
#define VEXO_LOG_TYPE_CURRENT_CONNECTION 4
#define VEXO_LOG_TYPE_BACKUP             5
#define VEXO_LOG_TYPE_JACKCLONE          6
#define VEXO_LOG_TYPE_NETWORK_BACKUP     7
#define VEXO_LOG_TYPE_CMS                8

/* Levels. */
#define VEXO_LOG_LEVEL_INFO  1
#define VEXO_LOG_LEVEL_WARN  2
#define VEXO_LOG_LEVEL_ERROR 3

/* Record forms. */
#define VEXO_SYSLOG_FORM_BSD  1
#define VEXO_SYSLOG_FORM_IETF 2

/* One syslog record; the texts belong to whoever built it. */
typedef struct _tag_VEXO_SYSLOG_MSG {
	int form;
	int facility;
	int severity;
	const char *szTimeStamp;      /* local time, "%Y-%m-%dT%H:%M:%S" */
	const char *szHostName;
	const char *szType;           /* the log type's name */
	const char *szMessage;        /* "<user>:\t<event text>" */
	const char *szStructuredData; /* IETF form only, else NULL */
} VEXO_SYSLOG_MSG;

/* Records the event: 0, or -1 when its text is unknown or any copy (syslog, cluster) failed. */
int VEXOLogSet1(int type, int level, unsigned eventId, const char *s1, const char *s2, const char *s3,
		const char *s4);
/* The event's text in lang with "@1".."@4" filled in: a new string (free()), or NULL. */
char *VEXOLogEventTextGet(unsigned eventId, const char *lang, const char *s1, const char *s2, const char *s3,
			  const char *s4);
/* t as "%Y/%m/%d %H:%M:%S" local time, in a static buffer. */
const char *VEXOLogTimeStr(time_t t);
/* USERNAME of the environment, else the real user's name, else "": a static buffer. */
const char *VEXOLogUserNameGet(void);
/* Sends text as one record to the local syslog daemon. 0 or -1. */
int VEXOLogSyslogSend(int type, int level, const char *text);
/* Writes the record, formatted in its form, as 1024 bytes to the socket. 0 or -1. */
int VEXOLogSyslogSocketWrite(int socket, const VEXO_SYSLOG_MSG *record);
/* A new copy (free()) with a backslash before every '"', '\\' and ']'; NULL for NULL or no memory. */
char *VEXOLogEscapeQuote(const char *text);

#ifdef __cplusplus
}
#endif

#endif
