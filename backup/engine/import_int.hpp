// The import driver's internals: its steps, and the driver itself over any routine table and
// port reader table, which the exported import runs on grgConfbkpRoutine and kPortReaders.
#pragma once

#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_export.h"
#include "vexobackup/confbkp_util.h"
#include "vexobackup/restore_status.hpp"

namespace vexo::confbkp {

// Appends the ports that restoring the service would open. 0 or -1.
typedef int (*PORT_READER)(VEXO_CONFBKP *pConfbkp, CONFBKP_PORT **ppList);

// One service whose restore opens ports: read only when its key is selected.
struct PortReader {
	const char *szKey;  // NULL ends the table
	const char *szName; // the reader's name in its failure line
	PORT_READER read;
};

// The readers in the order the ports are collected: ftp, webdav, webservice, netbkp.
extern const PortReader kPortReaders[];

// Restores the shared folders: all of the backup's (all non-zero) or those of the list. 0 or -1.
typedef int (*SHARE_IMPORT)(VEXO_CONFBKP *pConfbkp, int all, VLIBSZLIST *pShareList);

// The tables a restore runs on.
struct ImportTables {
	const CONFBKP_ROUTINE *routine;
	const PortReader *ports;
	SHARE_IMPORT shareImport; // NULL: the shared folders cannot be restored, their step fails
};

// grgConfbkpRoutine, kPortReaders and the shared folders' import.
extern const ImportTables kImportTables;

int import_v3_with(const ImportTables &tables, const char *tmpBkpPath, VLIBSZLIST *pServiceList,
		   VLIBSZLIST *pShareList, int overwrite, const char *szOpUserName, int fast, const char *szTaskId);

// The steps.
int ConfBkpOpUserSet(VEXO_CONFBKP *pConfbkp, const char *szUser);
// 0 no conflict, 1 a conflict (err_code 3 and its event), -1 failure.
int CheckIsPortConflict(const PortReader *readers, VEXO_CONFBKP *pConfbkp, VEXO::Backup::RestoreStatus &status);
int ConfBkpStopAllServices();
void ConfBkpStartAllServices();
// Imports one selected service through its row. 0 (also when not selected) or -1.
int ConfBkpServiceImport(const CONFBKP_ROUTINE *routine, VEXO_CONFBKP *pConfbkp, const char *szKey,
			 VEXO::Backup::RestoreStatus &status);

} // namespace vexo::confbkp
