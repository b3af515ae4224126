// The services of the configuration backup, one row per line in the order of every export and
// import walk. A service's row is added here together with its export and import functions.
#include "vexobackup/confbkp_export.h"

extern "C" const CONFBKP_ROUTINE grgConfbkpRoutine[] = {
	{nullptr, nullptr, nullptr, nullptr, 0},
};
