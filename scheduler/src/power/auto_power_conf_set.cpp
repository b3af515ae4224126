/*
 * Stores one power schedule while keeping the other. Both share one file that is written anew, so
 * the other list is read first and both sections go out, On before Off whichever was changed.
 */
#include <sys/stat.h>
#include <unistd.h>

#include "power/power_internal.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOAutoPowerConfSet(int kind, int count, const VEXO_POWER_SCHED_ENTRY *pEntries)
{
	VCHECK_ARG(VEXO_POWER_SCHED_ON == kind || VEXO_POWER_SCHED_OFF == kind, -1);
	VCHECK_ARG(0 <= count && VEXO_POWER_SCHED_MAX >= count, -1);
	VCHECK_ARG(NULL != pEntries || 0 == count, -1);
	return vexo::guard(-1, [&] {
		using namespace vexo::sched::power;
		VEXO_POWER_SCHED_ENTRY other[VEXO_POWER_SCHED_MAX];
		// 1 - kind names the other list only while the two constants are 0 and 1.
		int otherCount = VEXOAutoPowerConfGet(1 - kind, VEXO_POWER_SCHED_MAX, other);
		if (otherCount < 0)
			otherCount = 0;

		// The file is replaced whole: a temporary beside it, renamed over it.
		struct stat st;
		const bool exists = ::stat(VEXO_POWER_SCHED_CONF, &st) == 0;
		vexo::Rewrite rw;
		rw.begin(VEXO_POWER_SCHED_CONF);
		for (int k : {VEXO_POWER_SCHED_ON, VEXO_POWER_SCHED_OFF}) {
			const VEXO_POWER_SCHED_ENTRY *list = k == kind ? pEntries : other;
			const int n = k == kind ? count : otherCount;
			rw.print("[%s]\n", section_of(k));
			for (int i = 0; i < n; i++)
				rw.print("%d\n", static_cast<int>(pack(list[i])));
		}
		// Failure to write is tested here alone. An existing file keeps its owner and mode; a new
		// one gets the caller's ids and 0644.
		if (!rw.commit(exists ? st.st_uid : ::getuid(), exists ? st.st_gid : ::getgid(), exists ? st.st_mode : 0644)) {
			VERR(rw.error());
			return -1;
		}
		// The result counts the entries of both lists, not just those passed in.
		return count + otherCount;
	});
}
