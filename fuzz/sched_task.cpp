// A scheduled task as the crontab backend keeps it: one section of the task file read into
// pairs and made a task, its next run estimated from a given moment, and the task turned back
// into pairs. A task made of the pairs it gave gives the same pairs again, and an estimate never
// reads or writes beyond the task.
#include <cstdlib>
#include <cstring>
#include <string>

#include "harness.hpp"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexoscheduler/date.h"
#include "vexoscheduler/parm.h"
#include "vexoscheduler/task.h"

namespace {

// The same pairs, whatever the order of their slots.
bool same_pairs(const VLIBSZHASH *a, const VLIBSZHASH *b)
{
	if (a->nPair != b->nPair)
		return false;
	for (int i = 0; i < a->nSlot; i++) {
		if (!a->slot[i].pszKey)
			continue;
		const char *v = VLIBCSzHashGetValue(b, a->slot[i].pszKey);
		if (!v || std::strcmp(v, a->slot[i].pszValue) != 0)
			return false;
	}
	return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// Dates in a zone of fixed offset, read from no file.
	static const bool zoned = ::setenv("TZ", "UTC0", 1) == 0;
	FUZZ_CHECK(zoned);

	fuzz::Input in(data, size);
	const std::string section = in.field();
	time_t now = 0;
	for (int i = 0; i < 5; i++) // up to the year 36812
		now = now << 8 | in.byte();
	const std::string path = fuzz::scratch() + "/tasks";
	fuzz::put_file(path, in.rest());

	VLIBSZHASH *pairs = VLIBCSzHashAlloc(0);
	FUZZ_CHECK(pairs != nullptr);
	auto *task = static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK)));
	auto *again = static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK)));
	VLIBSZHASH *first = VLIBCSzHashAlloc(0), *second = VLIBCSzHashAlloc(0);
	FUZZ_CHECK(task && again && first && second);

	if (VLIBCFileGetSection(path.c_str(), section.c_str(), &pairs) > 0 && VEXOSchedTaskFromHash(task, pairs) == 0) {
		VEXO_SCHED_DATE next;
		const int rc = VEXOSchedNextRunEstimate(task, now, &next);
		FUZZ_CHECK(rc >= -1 && rc <= 1);
		FUZZ_CHECK(VEXOSchedTaskToHash(&first, task) == 0);
		FUZZ_CHECK(VEXOSchedTaskFromHash(again, first) == 0);
		FUZZ_CHECK(VEXOSchedTaskToHash(&second, again) == 0);
		FUZZ_CHECK(same_pairs(first, second));
	}
	VLIBCSzHashFree(pairs);
	VLIBCSzHashFree(first);
	VLIBCSzHashFree(second);
	std::free(task);
	std::free(again);
	return 0;
}
