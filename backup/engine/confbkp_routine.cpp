// The services of the configuration backup, one row per line in the order of every export and
// import walk. A service's row is added here together with its export and import functions.
#include "vexobackup/confbkp_account.h"
#include "vexobackup/confbkp_export.h"

extern "C" const CONFBKP_ROUTINE grgConfbkpRoutine[] = {
	{"user", "controlpanel:leaf_user", VEXOConfbkpUserExport, VEXOConfbkpUserImport, 0x12100012},
	{"group", "controlpanel:leaf_group", VEXOConfbkpGroupExport, VEXOConfbkpGroupImport, 0x12100014},
	{nullptr, nullptr, nullptr, nullptr, 0},
};
