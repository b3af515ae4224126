/*
 * Client of the configuration-sync daemon (status, pending and abandoned events, consistency
 * check, over a pair of named pipes), and the rsync password files of the replication.
 */
#ifndef VEXOHACORE_HA_SYNC_H
#define VEXOHACORE_HA_SYNC_H

#define HA_LSYNCD_PID      "/var/run/ha/lsyncd.pid"
#define HA_LSYNCD_LOCK     "/tmp/ha.lsyncd.lock"
#define HA_LSYNCD_FIFO_CMD "/tmp/ha.lsyncd.fifoCmd"
#define HA_LSYNCD_FIFO_DATA "/tmp/ha.lsyncd.fifoData"
#define HA_RSYNC_PW_FILE   "/usr/vexo/vexoha/etc/confsync/rsync.pw"
#define HA_RSYNC_SECRETS   "/usr/vexo/vexoha/etc/confsync/rsyncd.secrets"

/* Commands of the exchange. */
#define HA_LSYNCD_CMD_STATUS    1
#define HA_LSYNCD_CMD_EVENTS    2
#define HA_LSYNCD_CMD_ABANDONED 3
#define HA_LSYNCD_CMD_CHECK     4

/* Codes of the exchange (0 success). */
#define HA_LSYNCD_ERR_DEAD      (-2)  /* the daemon's pid file names no live process */
#define HA_LSYNCD_ERR_BUSY      (-3)  /* another exchange holds the lock */
#define HA_LSYNCD_ERR_DATA_OPEN (-4)  /* the reply pipe cannot be opened */
#define HA_LSYNCD_ERR_CMD_OPEN  (-5)  /* the command pipe has no reader */
#define HA_LSYNCD_ERR_POLL      (-6)  /* waiting for the reply failed */
#define HA_LSYNCD_ERR_TIMEOUT   (-7)  /* no reply within 2 seconds, or the reply still unread
                                         10 seconds after the exchange began */
#define HA_LSYNCD_ERR_STALLED   (-8)  /* the reply stalled inside a line */
#define HA_LSYNCD_ERR_EOF       (-9)  /* the reply ended or failed before a newline, or went on
                                         past the largest well-formed reply (2600000 bytes) */
#define HA_LSYNCD_ERR_LOCK_OPEN (-11) /* the lock file cannot be opened or created */
#define HA_LSYNCD_ERR_LOCK      (-12) /* locking failed otherwise */

#ifdef __cplusplus
#include <map>
#include <string>
#include <vector>

/* One reply line: the text before its first colon, and the text after it. */
class LsyncdEvent {
public:
	std::string name;
	std::string value;
	~LsyncdEvent();
};

/* The status reply: each name's flag, then the daemon's error descriptions. */
struct LsyncdStatus {
	std::map<std::string, bool> status;
	std::vector<std::string> errors;
};

/* The pieces of one exchange. */
int SendCmd(char cmd, char *buf, int &lock);
int GetDataPipe(int &fd);
int ReadLine(int fd, char *dst, int len);
int SystemSyncInit(char cmd, char *buf, int &reply, int &count, int &lock);
int SystemSyncExit(int reply, int lock);
int ToBool(char *text);
int HASystemSyncGetComm(std::vector<LsyncdEvent> &events, int cmd);

extern "C" {
/* Append the daemon's pending (abandoned) events; 0 or the failing step's code. */
int HASystemSyncGetEvents(std::vector<LsyncdEvent> &events);
int HASystemSyncGetAbondonedEvents(std::vector<LsyncdEvent> &events);
int HASystemSyncGetStatus(LsyncdStatus &status);
}
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Asks the daemon for a consistency check (no reply is read); 0 or the failing step's code. */
int HASystemSyncCheckConsistency(void);
/* Writes the rsync password and secrets files (mode 0600). 0 or -1. */
int HASystemSyncGenPWFile(unsigned password);

#ifdef __cplusplus
}
#endif

#endif
