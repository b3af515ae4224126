/*
 * The file services of the configuration backup: AFP (row "afp"), the Windows file service
 * with its SMB options (row "cifs") and NFS with its id mapping and Kerberos key table (row
 * "nfs"). Each has an export (rows of confbkp_config_tb inside the export transaction), a
 * query (the rows read back into a record the caller owns), an import (the query applied to
 * the live system, each setting only where it differs) and a destroy (frees what the query
 * allocated; the record may be queried again). 0 or -1.
 */
#ifndef VEXOBACKUP_CONFBKP_FILESERVICE_H
#define VEXOBACKUP_CONFBKP_FILESERVICE_H

#include "vexobackup/confbkp.h"
#include "vexoos/nfs.h"
#include "vexoos/smb.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The file packed beside the database when NFS uses Kerberos: a gzip tar of "krb5.keytab". */
#define VEXO_CONFBKP_NFS_KEYTAB_NAME "nfsBackupInfo"

typedef struct _tag_CONFBKP_AFP {
	int isEnableAFP;          /* "AFP_isEnableAFP" */
	char *szTimeMachineShare; /* "AFP_TimeMachineShare", owned; NULL when not backed up */
	int isEnableBonjour;      /* "AFP_isEnableBonjour" */
	int isEnableUmask;        /* "AFP_isEnableUmask" */
} CONFBKP_AFP;

typedef struct _tag_CONFBKP_CIFS {
	char szMaxProtocol[32];         /* "CIFS_Max_Protocol", else from "CIFS_SMB2" */
	int isEnableWinFileService;     /* "CIFS_Enable_Win_File_Service" */
	char *szWinsServer;             /* "CIFS_WinsServer", owned; NULL when not backed up */
	int isOptimizeDB;               /* "CIFS_Optimize_DB": opportunistic locking disabled */
	int isEnableLocalMasterBrowser; /* "CIFS_Enable_Local_Master_Browser" */
	int isEnableTransferLog;        /* "CIFS_Enable_Transfer_Log" */
	VEXOSMBADVCONF advConf;         /* its file-service members ("CIFS_Symlinks", ...) */
} CONFBKP_CIFS;

typedef struct _tag_CONFBKP_NFS {
	int isEnableNFS;        /* "NFS_isEnableNFS" */
	int v4Enable;           /* "NFS_V4Enable" */
	int defUnixEnable;      /* "NFS_DefUnixEnable", 1 when not backed up */
	int readSize;           /* "NFS_ReadSize", 8192 when not backed up */
	int writeSize;          /* "NFS_WriteSize", 8192 when not backed up */
	int statdPort;          /* "NFS_StatdPort" */
	int nlmPort;            /* "NFS_NlmPort" */
	int customPortEnable;   /* "NFS_CustomPortEnable" */
	char szPrincipal[514];  /* "NFS_Principal" */
	VEXONFS_IDMAP *pIdMap;  /* owned; made on the first query */
} CONFBKP_NFS;

int VEXOConfbkpAFPExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpAFPQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_AFP *pAfp);
int VEXOConfbkpAFPImport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpAFPDestory(CONFBKP_AFP *pAfp);

int VEXOConfbkpCIFSExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpCIFSQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_CIFS *pCifs);
/* Fails only when the backup's rows cannot be read: a step that fails is logged and the rest
 * still run. */
int VEXOConfbkpCIFSImport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpCIFSDestory(CONFBKP_CIFS *pCifs);

int VEXOConfbkpNFSExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpNFSQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_NFS *pNfs);
int VEXOConfbkpNFSImport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpNFSDestory(CONFBKP_NFS *pNfs);

#ifdef __cplusplus
}
#endif

#endif
