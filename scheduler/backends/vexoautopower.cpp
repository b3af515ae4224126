// The power schedule backend: the power schedule shown as tasks. Registered under its name with
// no operations yet, so that tasks of its id are answered "no backend".
#include <cstring>

#include "backends.h"
#include "vexocore/diag.h"

namespace {

constexpr const char kName[] = "vexoautopower";

} // namespace

extern "C" int vexoautopower_init(const char *name, VEXO_SCHED_BACKEND *backend)
{
	if (name == nullptr || backend == nullptr || std::strcmp(name, kName) != 0) {
		VERR(VLIBC_ERR_BAD_PARAM);
		VLOG_ERR("backend name is mismatch for vexoautopower!! [%s]", name != nullptr ? name : "");
		return -1;
	}
	backend->name = kName;
	return 0;
}
