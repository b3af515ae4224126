/*
 * Reorders a linked list of tasks by one field, chosen by its parm_table key, without copying
 * records. Pointers to the nodes are gathered in an array, sorted with the row's compare function
 * and linked again in the new order. Links change only after the sort, so an unknown key or a
 * failed allocation leaves the list intact.
 */
#include <algorithm>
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
	// An empty list succeeds before the key is looked up, even if the key is unknown.
	if (*ppList == nullptr)
		return 0;

	return vexo::guard(-1, [&] {
		const vexo::sched::ParmRow *row = vexo::sched::parm_find(key);
		if (row == nullptr) {
			VERR(VLIBC_ERR_NOT_FOUND);
			return -1;
		}

		// Ends up at least 1, so a[0] and a[count - 1] exist when the new head is chosen.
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

		// A stable sort: equal keys keep their order (and the descending relink below reverses
		// them).
		std::stable_sort(a, a + count, [row](const VEXO_SCHED_TASK *x, const VEXO_SCHED_TASK *y) {
			return row->compare(vexo::sched::field_of(x, *row), vexo::sched::field_of(y, *row), row->size) < 0;
		});

		for (i = 0; i < count; i++) {
			VEXO_SCHED_TASK *next = nullptr;
			// Only 1 means ascending; any other value links backwards. With x, y, z sorted in a,
			// that makes z the head, followed by y and x, and x gets the null link.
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
