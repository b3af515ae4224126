/*
 * Writing a configuration backup archive (".qcf") and recognising the archives and backup
 * folders of every format a restore accepts.
 *
 * An archive of the current format is a gzip tar archive of one folder "ConfigBkp" holding the
 * file "config_info" (key="value" lines: backup_time, conf_version, the system's version and
 * the appliance's unique id) and the backup database, with "encrypt" and "nfsBackupInfo" when
 * their services saved them. Older archives hold "Confbkp" (the database only), "backup" (the
 * legacy raw file "configbackup" and its user database), or are the legacy raw file itself.
 */
#ifndef VEXOBACKUP_CONFBKP_EXPORT_H
#define VEXOBACKUP_CONFBKP_EXPORT_H

#include <time.h>

#include "vexobackup/confbkp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The information file of a current-format backup folder. */
#define VEXO_CONFBKP_INFO_NAME "config_info"
/* The top folder of a current-format archive. */
#define VEXO_CONFBKP_TOP_NAME "ConfigBkp"
/* The format this system writes. */
#define VEXO_CONFBKP_VERSION 4

typedef int (*CONFBKP_FUNC)(VEXO_CONFBKP *pConfbkp);

/* One service of the configuration backup. */
typedef struct _tag_CONFBKP_ROUTINE {
	const char *szKey;     /* the service's key in backup and restore selections; NULL ends */
	const char *szText;    /* the label of the service in progress and in the option tree */
	CONFBKP_FUNC exportFn; /* NULL ends an export walk */
	CONFBKP_FUNC importFn; /* NULL: the import driver restores the service itself */
	unsigned int logEvent; /* system log event when the service's import fails */
} CONFBKP_ROUTINE;

/* The services, in the order of every export and import; ended by a row of zeros. */
extern const CONFBKP_ROUTINE grgConfbkpRoutine[];

/* The export of a service saved with another one: does nothing. 0. */
int VEXOConfEmptyExport(VEXO_CONFBKP *pConfbkp);

/* Writes "config_info" into szFolder. 0 or -1. */
int DbTimeVerSet(const char *szFolder);

/* The default archive name "<host>_<yyyymmdd>.qcf" into szBuf of size bytes (cut to size).
 * 0 or -1. */
int VEXOConfbkpExportFileNameGet(char *szBuf, int size);

/* The backup time of an opened backup folder: "config_info" when the folder has one, else the
 * database's information table (0 when the folder has no database or the query fails). 0 or
 * -1 (time 0, or the number read before a stray character). */
int VEXOConfbkpBkpTimeGet(const VEXO_CONFBKP *pConfbkp, time_t *pTime);

/* Version words of a restore. */
#define VEXO_CONFBKP_V1 "confbkp_v1"
#define VEXO_CONFBKP_V2 "confbkp_v2"
#define VEXO_CONFBKP_V3 "confbkp_v3"
#define VEXO_CONFBKP_V4 "confbkp_v4"
#define VEXO_CONFBKP_FUTURE "confbkp_future"
#define VEXO_CONFBKP_UNKNOWN "confbkp_unknown"

/* Unpacks the uploaded file szQcf into the task folder szTaskDir (made private to its owner)
 * and recognises it: its version word into szVersion (cbVersion bytes, "confbkp_unknown" on
 * every failure) and the folder to restore from into szRestoreDir (cbRestoreDir bytes). What
 * is read from the archive must be a folder or a regular file as the format says, never a
 * link. 0 or -1. */
int ConfBkpQcfRecognize(const char *szQcf, const char *szTaskDir, char *szVersion, int cbVersion,
			char *szRestoreDir, int cbRestoreDir);
/* Copies the legacy backup folder szSrcDir of a backup version into the task folder and
 * recognises it ("confbkp_v1" or "confbkp_v2"; the restore folder is the task folder). 0 or
 * -1. */
int ConfBkpFolderRecognize(const char *szSrcDir, const char *szTaskDir, char *szVersion, int cbVersion);

#ifdef __cplusplus
}

namespace VEXO::Backup {

/* Writes a complete archive to szPath (its parent made when missing), or, for NULL, to
 * "./<default name>". The archive is written beside its target and renamed over it only when
 * complete, mode 0600. 0 or -1. */
int VEXOConfBkpExport(const char *szPath);

} // namespace VEXO::Backup
#endif

#endif
