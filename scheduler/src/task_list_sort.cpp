#include <cerrno>
#include <cstdlib>
#include <memory>

#include "parm_table.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoscheduler/list.h"

extern "C" int VEXOSchedTaskListSort(VEXO_SCHED_TASK **ppList, const char *key, int order)
{
	VCHECK_ARG(NULL != ppList, -1);
	VCHECK_ARG(NULL != key, -1);
	if (*ppList == nullptr)
		return 0;

	return vexo::guard(-1, [&] {
		const vexo::sched::ParmRow *row = vexo::sched::parm_find(key);
		if (row == nullptr) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return -1;
		}

		int count = 0;
		for (const VEXO_SCHED_TASK *t = *ppList; t != nullptr; t = t->link)
			count++;
		std::unique_ptr<VEXO_SCHED_TASK *, decltype(&std::free)> tasks(
			static_cast<VEXO_SCHED_TASK **>(std::calloc(static_cast<size_t>(count), sizeof(VEXO_SCHED_TASK *))), &std::free);
		if (!tasks) {
			VLOG_ERR("calloc [%d] failed. %m", count);
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		VEXO_SCHED_TASK **a = tasks.get();
		int i = 0;
		for (VEXO_SCHED_TASK *t = *ppList; t != nullptr; t = t->link)
			a[i++] = t;

		// Bubble sort: only a strictly greater earlier task moves, so equal keys keep their
		// order (and the descending relink below reverses them).
		for (bool swapped = true; swapped;) {
			swapped = false;
			for (i = 1; i < count; i++) {
				if (row->compare(vexo::sched::field_of(a[i - 1], *row), vexo::sched::field_of(a[i], *row), row->size) > 0) {
					VEXO_SCHED_TASK *t = a[i - 1];
					a[i - 1] = a[i];
					a[i] = t;
					swapped = true;
				}
			}
		}

		for (i = 0; i < count; i++) {
			VEXO_SCHED_TASK *next = nullptr;
			if (order == 1)
				next = i + 1 < count ? a[i + 1] : nullptr;
			else
				next = i > 0 ? a[i - 1] : nullptr;
			a[i]->link = next;
		}
		*ppList = order == 1 ? a[0] : a[count - 1];
		return 0;
	});
}
