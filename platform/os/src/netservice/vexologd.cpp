/*
 * Returns 0 once enter accepts the action number, and -1 when enter reports a code.
 */
#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/netservice.h"

extern "C" int VEXOVexologd(int action)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOVexologd", {std::to_string(action)})) {
			VERR(code);
			return -1;
		}
		return 0;
	});
}
