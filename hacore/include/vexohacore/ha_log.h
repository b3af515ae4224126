/*
 * The cluster event log: one SQLite database on the active node holding the events of both
 * nodes; the passive node forwards its events to it as file messages.
 */
#ifndef VEXOHACORE_HA_LOG_H
#define VEXOHACORE_HA_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

#define HA_LOG_DB_PATH "/usr/vexo/vexoha/var/lib/ha/sync/ha_log_message.sqlite"
#define HA_LOG_REQ_PATH "/tmp/ha/ha_vexolog_req"
#define HA_LOG_RESP_PATH "/tmp/ha/ha_vexolog_resp"

/* One event; LogType and LogClass hold decimal numbers. 2208 bytes. */
typedef struct _tag_HA_LOGMESSAGE_ {
	char HostName[64];
	char LogType[16];
	char LogClass[16];
	char User[1024];
	char Event[1024];
	char Datetime[64];
} HA_LOGMESSAGE;

/* Rows of any of the hosts with any of the classes; both counts at least 1. */
typedef struct {
	char **ppszHostName;
	int cHostName;
	int *pLogClass;
	int cLogClass;
} HA_LOGMESSAGE_FILTER;

/* The number of rows the filter selects into *count. 0 or -1. */
int HAReadLogTotalCount(const HA_LOGMESSAGE_FILTER *filter, int *count);
/* Up to limit rows after offset, newest first, in one array the caller frees with free()
 * (NULL when there is no row). 0 or -1. */
int HALogMessageRead(const HA_LOGMESSAGE_FILTER *filter, struct _tag_HA_LOGMESSAGE_ **records, int *count,
		     int offset, int limit);
/* Deletes every row of an existing database. 0 or -1. */
int HALogMessageClearAll(void);
/* Stores an event of this node. 0 or -1. */
int HALogMessageWrite(int logClass, int logType, const char *event, const char *user);
/* The active node's handler of a forwarded request file: stores it, removes it and answers the
 * peer. 1 when stored, 0 otherwise. */
int HAReceiveLogMessage(const char *path);
/* The passive node's forwarding of an event to the active node; waits for its answer. 0 or -1. */
int HALogMessageSend(int logClass, int logType, const char *event, const char *user);

#ifdef __cplusplus
}

/* Inserts the record's first five fields with the database's local time. 0 or -1. */
int HALogMessDBWrite(const _tag_HA_LOGMESSAGE_ *record);
/* Sends the request file at path to the active node. 1 when sent, 0 otherwise. */
int HASendLogMessage(const char *path);
#endif

#endif
