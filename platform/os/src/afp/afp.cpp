// AFP and its Time Machine share, one family in one source.
#include <string>
#include <sys/stat.h>

#include "journal/journal.h"
#include "text/text.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexoos/afp.h"

namespace {

constexpr char kState[] = "/var/lib/vexoos/afp";

} // namespace

extern "C" int VEXOAFPTimeMachineGet(char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOAFPTimeMachineGet", {std::to_string(cbBuf)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szBuf && cbBuf > 0, -1);
		// Emptied up front, so a missing state file yields an empty share name together with 0.
		szBuf[0] = '\0';
		struct stat st;
		if (::stat(kState, &st) != 0)
			return 0;
		if (VLIBCFileGetKeyValue(kState, "timemachine", szBuf, cbBuf, 0) < 0)
			return -1;
		return 0;
	});
}

extern "C" int VEXOUISetAFP(int enabled, const char *szShare, int flags)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOUISetAFP", {std::to_string(enabled), vexo::os::arg(szShare),
								      std::to_string(flags)})) {
			VERR(code);
			return -1;
		}
		// flags has no accepted value but 0.
		VCHECK_PARAM(szShare && flags == 0 && vexo::os::plain_text(szShare), -1);
		::mkdir("/var/lib/vexoos", 0755);
		// The result of mkdir is not looked at, since it also fails when the directory is already
		// there. enabled is written first and stays written if the second write fails. A share
		// named backup is stored as timemachine="backup".
		if (VLIBCFileSetKeyValue(kState, "enabled", enabled ? "yes" : "no", "%s=\"%s\"\n") < 0 ||
		    VLIBCFileSetKeyValue(kState, "timemachine", szShare, "%s=\"%s\"\n") < 0)
			return -1;
		return 0;
	});
}
