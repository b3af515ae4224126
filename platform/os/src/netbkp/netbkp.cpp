// The network backup daemon's switch: one family, its functions in one source.
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexoos/netbkp.h"

namespace {

constexpr const char *kNetbkpState = "/var/lib/vexoos/netbkp";

} // namespace

extern "C" int VEXONetBkpEnable(int enable)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXONetBkpEnable", {std::to_string(enable)})) {
			VERR(code);
			return -1;
		}
		// Values other than the two constants are refused before the state file is touched.
		VCHECK_PARAM(enable == NETBKP_ENABLE || enable == NETBKP_DISABLE, -1);
		::mkdir("/var/lib/vexoos", 0755);
		vexo::Rewrite out;
		// The steps are chained, so the first failure skips the rest and commit runs only after a
		// full write. The mode 0644 lets other users read the switch.
		if (!out.begin(kNetbkpState) || !out.write(enable ? "yes\n" : "no\n") || !out.commit(::getuid(), ::getgid(), 0644)) {
			VERR(out.error() ? out.error() : VLIBC_ERR_WRITE);
			return -1;
		}
		return 0;
	});
}

// A question that changes nothing: not journalled.
extern "C" int VEXONetBkpIsEnabled(void)
{
	return vexo::guard(0, [&] {
		std::string text;
		// Only the first three characters count, so the newline written by VEXONetBkpEnable does
		// not matter. A file that can't be read means disabled.
		return vexo::read_file(kNetbkpState, text) && text.rfind("yes", 0) == 0 ? 1 : 0;
	});
}
