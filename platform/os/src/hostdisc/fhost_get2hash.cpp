/*
 * Copies the name and address pairs of the hosts state file into a hash the caller must already
 * have made, and returns how many it set in this call.
 */
#include "journal/journal.h"
#include "journal/state.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexoos/hostdisc.h"

namespace {

constexpr const char *kHosts = "/var/lib/vexoos/hosts";

} // namespace

extern "C" int VEXOFHOSTGet2Hash(VLIBSZHASH **ppHash)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOFHOSTGet2Hash");
		VCHECK_ARG(ppHash != nullptr && *ppHash != nullptr, -1);
		int count = 0;
		for (const auto &[name, address] : vexo::os::state_read(kHosts)) {
			// A line that starts with = reads as an empty name and is neither stored nor counted.
			if (name.empty())
				continue;
			if (VLIBCSzHashSetValue(ppHash, name.c_str(), address.c_str()) < 0) {
				VERR(VLIBC_ERR_NO_MEMORY);
				return -1;
			}
			++count;
		}
		return count;
	});
}
