#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexoos/hostdisc.h"

// The stand-in's list is laid by the fixture; the refresh only journals.
extern "C" int VEXOFHOSTDumpHost(void)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOFHOSTDumpHost");
		return 0;
	});
}
