// Backup of the database package by its control script into "<dir>/@mysql".
#include "appbkp_int.hpp"
#include "vexo/guard.hpp"

extern "C" int VEXOBackupMySQLBkp(void *, const char *szDir)
{
	return vexo::guard(-1, [&] { return vexo::appbkp::mysql_run(true, szDir, 0, VEXO_SRC_FILE); });
}
