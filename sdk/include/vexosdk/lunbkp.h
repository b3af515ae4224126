/*
 * LUN backup tasks, as the iSCSI package keeps them in the section file
 * "/usr/vexo/etc/lunbkp/lunbkptask.conf": one section per task, named by the task.
 */
#ifndef VEXOSDK_LUNBKP_H
#define VEXOSDK_LUNBKP_H

#include "vexocore/szlist.h"

#ifdef __cplusplus
extern "C" {
#endif

#define VEXO_LUNBKP_TASK_CONF "/usr/vexo/etc/lunbkp/lunbkptask.conf"

/* Backup destinations ("dest_type"). */
#define VEXO_LUNBKP_DEST_UNKNOWN  0
#define VEXO_LUNBKP_DEST_NETWORK  1 /* "network" */
#define VEXO_LUNBKP_DEST_INTERNAL 2 /* "internal" */
#define VEXO_LUNBKP_DEST_EXTERNAL 3 /* "external" */

/* One task: the keys of its section, text cut to the field sizes. */
typedef struct _tag_VEXO_LUNBKP_TASK {
	char szLunName[256];       /* "lunname" */
	char szFullPath[4095];     /* "full_path": where the backup goes */
	char szBackupUser[1024];   /* "backup_user" */
	char szLastBkpTime[24];    /* "last_bkp_time" */
	char szBkpServer[256];     /* "bkp_server" */
	char szBkpIP[20];          /* "bkp_ip" */
	char szServerPasswd[1024]; /* "server_passwd", as stored in the file */
	int lastBkpResult;         /* "last_bkp_result" */
	int stage;                 /* "stage" */
	int destType;              /* "dest_type": VEXO_LUNBKP_DEST_* */
	long long lunSize;         /* "lunsize", bytes */
	long scheduleId;           /* "schedule_id" */
	int blockSize;             /* "blocksize": 4096, else 512 */
} VEXO_LUNBKP_TASK;

/* The section names of confFile in a new list in *sections (the caller frees it with
 * VLIBCSzListFree; a list it held before is not freed). The number of sections; 0 when the
 * file does not exist (*sections untouched); -1. */
int VEXOiSCSIConfSectionEnum(const char *confFile, VLIBSZLIST **sections);
/* Reads task's section into record, under the LUN-backup-task lock. A positive count when
 * found; 0 when the file or the task does not exist (record untouched); -1. */
int VEXOiSCSILunBkpTaskConfigGet(const char *task, VEXO_LUNBKP_TASK *record);
/* The backup application's name for VEXOiSCSILunBkpTaskConfigGet: the same call. */
int lunbkp_taskconfig_get(const char *task, VEXO_LUNBKP_TASK *record);

#ifdef __cplusplus
}
#endif

#endif
