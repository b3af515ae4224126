/*
 * The system event logs as the log library exports them. Each log type keeps its entries in
 * "/var/lib/vexoos/log/<type>.log", already in the exported line form: the level number, the
 * entry's id, the time text, the host, the user and the event text, separated by tabs.
 */
#ifndef VEXOOS_LOG_H
#define VEXOOS_LOG_H

#ifdef __cplusplus
extern "C" {
#endif

/* The log file of a type (0 or more) into szPath (size bytes). 0, or -1: 0x0D00 for a bad
 * argument, 0x0100 when the buffer is too small. */
int VEXOLogFilePathGet(int type, char *szPath, int size);
/* Writes the entries of a type, one exported line each, into the file szOut (made with mode
 * 0600 when missing, emptied when present; a link there is refused). szLang picks the event
 * texts' language; "enu" is the only one. 0, or -1: 0x0D00 for a bad argument, 0x0900 when the
 * log or szOut cannot be opened, 0x0B00 on a write error. */
int VEXOLogGet1(int type, const char *szOut, const char *szLang);
/* A time in seconds since the epoch as the log lines show it, "YYYY/MM/DD hh:mm:ss" in local
 * time, into szTime (size bytes, 20 at least). 0, or -1 with 0x0D00. */
int VEXOLogConvertTime1(long long seconds, char *szTime, int size);

#ifdef __cplusplus
}
#endif

#endif
