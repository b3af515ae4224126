#include <string>

#include "findex/findex_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/findex.h"

namespace {

// The queue and line of a change (no line for op 7); false with the error set when the change
// is not queued.
bool line_of(const char *path, const char *newPath, int op, std::string &queue, std::string &text)
{
	vexo::findex::Place from;
	if (!vexo::findex::place(path, from))
		return false;
	if (op == VEXO_FINDEX_RENAME) {
		vexo::findex::Place to;
		// Both paths are named below the old path's share folder.
		if (!vexo::findex::place(newPath, to) || to.sharePath != from.sharePath ||
		    (from.recycled && to.recycled)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return false;
		}
		if (!from.recycled && !to.recycled)
			text = "N:" + from.rel + ":" + to.rel + "\n";
		else if (to.recycled)
			text = "A:" + from.rel + "\n"; // into the bin
		else
			text = "D:" + to.rel + "\n"; // restored from the bin
	} else {
		static const char *const kTags[] = {nullptr, "a:", "d:", "A:", nullptr, "U:", "D:"};
		if (op < VEXO_FINDEX_ADD || op > VEXO_FINDEX_REINDEX || from.recycled) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return false;
		}
		if (op == VEXO_FINDEX_REINDEX)
			text = "R:\n"; // the whole share
		else if (op != VEXO_FINDEX_LOCK_ONLY)
			text = kTags[op] + from.rel + "\n";
	}
	queue = vexo::findex::store_path(from.sharePath, VEXO_FINDEX_QUEUE_NAME);
	return !queue.empty();
}

} // namespace

extern "C" void VEXOFindexAdd(const char *path, const char *newPath, int op)
{
	vexo::guard_void([&] {
		if (!VEXOFindexIsSupported()) {
			VERR(VEXO_FINDEX_ERR_NOT_SUPPORTED);
			return;
		}
		if (!path || (op == VEXO_FINDEX_RENAME && !newPath)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return;
		}
		std::string queue, line;
		if (line_of(path, newPath, op, queue, line))
			vexo::findex::append(queue, line, op == VEXO_FINDEX_REINDEX);
	});
}
