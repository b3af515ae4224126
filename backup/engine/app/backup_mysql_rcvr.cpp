// Restore of the database package by its control script from "<dir>/@mysql".
#include "appbkp_int.hpp"
#include "vexo/guard.hpp"

extern "C" int VEXOBackupMySQLRcvr(void *, const char *szDir, int flags)
{
	return vexo::guard(-1, [&] { return vexo::appbkp::mysql_run(false, szDir, flags, VEXO_SRC_FILE); });
}
