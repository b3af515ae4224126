/*
 * Turns a comma-separated list of day names into a string of '0' and '1', one character per entry
 * of names. With names running Sun to Sat, "mon,Wed" gives "0101000", as case is ignored.
 */
#include <memory>
#include <strings.h>

#include "vexo/guard.hpp"
#include "vexocore/str.h"
#include "vexocore/szlist.h"
#include "vexoscheduler/date.h"

namespace {
// Holds the returned string, so callers must use or copy it before the next call overwrites it.
char g_week[4096];
}

extern "C" const char *VEXOSchedNamesToWeek(const char *list, const char *const names[], int count)
{
	if (list == nullptr || names == nullptr || count <= 0 || static_cast<size_t>(count) >= sizeof g_week)
		return nullptr;
	return vexo::guard<const char *>(nullptr, [&]() -> const char * {
		std::unique_ptr<VLIBSZLIST, decltype(&VLIBCSzListFree)> pieces(VLIBCSzListAlloc(1024), &VLIBCSzListFree);
		if (!pieces)
			return nullptr;
		// VLIBCStrSep gets the pointer's address and can change it, so ownership is given up first
		// and whatever p then holds is taken back.
		VLIBSZLIST *p = pieces.release();
		const int n = VLIBCStrSep(list, ",", &p);
		pieces.reset(p);
		if (n <= 0)
			return nullptr;
		for (int i = 0; i < count; i++) {
			bool named = false;
			for (int j = 0; names[i] != nullptr && j < pieces->nItem && !named; j++)
				named = ::strcasecmp(VLIBCSzListGet(pieces.get(), j), names[i]) == 0;
			g_week[i] = named ? '1' : '0';
		}
		g_week[count] = '\0';
		return g_week;
	});
}
