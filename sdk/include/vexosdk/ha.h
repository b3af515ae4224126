/*
 * The SDK's calls into the cluster core library, and the process priorities its storage callers
 * get for the length of such a call: the storage management CGI programs run boosted (nice -15,
 * real-time I/O, out-of-memory score lowered) so that a busy cluster does not starve them.
 */
#ifndef VEXOSDK_HA_H
#define VEXOSDK_HA_H

#ifdef __cplusplus
extern "C" {
#endif

/* The out-of-memory value that was not read (the smallest int). */
#define VEXO_HA_PRIORITY_UNSET (-2147483647 - 1)

/* 1 when high availability runs and this process is a storage CGI program, else 0. */
int VEXOHAIsStorageCgiCaller(void);
/* The nice value, the I/O priority (class << 13 | level) and "/proc/self/oom_score_adj", or when
 * that cannot be read "/proc/self/oom_adj". 1, or 0 with 0x0D00 (a NULL output) or 0x0A00
 * (neither out-of-memory file read). */
int VEXOHAGetPriority(int *nice, int *ioprio, int *oomScoreAdj, int *oomAdj);
/* Sets the nice value and the I/O priority (a value without class gets the best-effort class),
 * writes oomScoreAdj, or when that fails or is VEXO_HA_PRIORITY_UNSET, oomAdj. 0 when one file
 * was written, else -1 with 0x0B00. */
int VEXOHASetPriority(int nice, int ioprio, int oomScoreAdj, int oomAdj);

/* The cluster library's functions of the same names without "VEXO", with the caller boosted
 * where it is a storage CGI (all but VEXOHAIsActive and VEXOHAIsRunning). */
int VEXOHAGetHeartbeatIF(char *buf, int size);
int VEXOHAGetRelatedIFInfo(const char *ifname, char *ip, int ipLen, char *mask, int maskLen);
int VEXOHAIsActive(void);
int VEXOHAIsRunning(void);
int VEXOHALogMessageSend(int logClass, int logType, const char *event, const char *user);
int VEXOHALogMessageWrite(int logClass, int logType, const char *event, const char *user);
int VEXOHANodeRoleGet(void);

#ifdef __cplusplus
}
#endif

#endif
