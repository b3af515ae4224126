// The advanced options: the SDK keeps the options file; these are the SMB library's names for it.
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/smb.h"

extern "C" int VEXOSMBAdvConfGet(VEXOSMBADVCONF *pConf)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOSMBAdvConfGet", {})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pConf, -1);
		return vexo::across([&] { return VEXOWinGetAdvConf(pConf); }) < 0 ? -1 : 0;
	});
}

extern "C" int VEXOSMBAdvConfSet(const VEXOSMBADVCONF *pConf, int group)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOSMBAdvConfSet", {std::to_string(group)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pConf && (group == VEXO_SMB_ADV_FILE_SERVICE || group == VEXO_SMB_ADV_DOMAIN), -1);
		return vexo::across([&] { return VEXOWinSetAdvConf(*pConf, group); }) < 0 ? -1 : 0;
	});
}
