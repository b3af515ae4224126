// Linked into every test binary that lays its fixtures at the system's fixed paths: such a
// binary runs only inside an appliance root, where vexo-sandbox (and testkit::Sandbox) set
// VEXO_APPLIANCE_ROOT. Started straight from a shell it would write this machine's /etc, /var
// and /tmp, so it stops before any test runs.
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

const bool kInsideRoot = [] {
	if (std::getenv("VEXO_APPLIANCE_ROOT"))
		return true;
	std::fprintf(stderr, "this test binary runs only inside an appliance root: run it through ctest, "
			     "or as vexo-sandbox -- <binary>\n");
	_exit(2);
}();

} // namespace
