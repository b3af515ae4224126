/*
 * Scans the SCSI host folders and returns the expansion units as a list with its count. Each
 * usable host first gets a record of its own; the merge then builds new unit records from these,
 * so the host records are freed here. The caller frees the result with VEXOEBoxHostInfoFree.
 */
#include <cstdio>
#include <cstdlib>

#include "ebox_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOEBoxHostInfoEnum(VEXO_EBOX_HOST_INFO **list)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(list, -1);
		*list = nullptr;
		VEXO_EBOX_HOST_INFO *hosts = nullptr, **end = &hosts;
		const bool scanned = vexo::ebox::for_each_host([&end](const char *name) {
			auto *rec = static_cast<VEXO_EBOX_HOST_INFO *>(std::calloc(1, sizeof(VEXO_EBOX_HOST_INFO)));
			if (!rec)
				return;
			// Skips the four letters of "host": "host12" gives 12.
			rec->hostNumber = std::atoi(name + 4);
			rec->unitNumber = 1;
			// snprintf returns the length it needed, so a result at or above the buffer size means
			// a cut path, and the host is dropped.
			const int n = std::snprintf(rec->szHostDir, sizeof rec->szHostDir, "%s%s/", VEXO_EBOX_SCSI_HOST_DIR, name);
			if (n > 0 && n < static_cast<int>(sizeof rec->szHostDir) &&
			    VEXOEBoxHandleGet(rec->szHostDir, &rec->handle, rec->hostNumber) && VEXOEBoxHostInfoCheck(rec)) {
				*end = rec;
				end = &rec->next;
			} else {
				VEXOEBoxHostInfoFree(rec);
			}
		});
		if (!scanned)
			return -1;
		VEXO_EBOX_HOST_INFO *units = VEXOEBoxHostInfoSeqMerge(hosts);
		VEXOEBoxHostInfoFree(hosts);
		int count = 0;
		for (VEXO_EBOX_HOST_INFO *u = units; u; u = u->next)
			count++;
		*list = units;
		return count;
	});
}
