#include <cstring>
#include <unistd.h>

#include "vexo/guard.hpp"
#include "vexocore/proc.h"
#include "vexohacore/ha_node.h"
#include "vexosdk/ha.h"

namespace {

const char *const kStorageCgi[] = {"iscsi.cgi",		"iscsihandler.cgi",   "poolhandler.cgi",
				   "sparehandler.cgi", "storagehandler.cgi", "volumehandler.cgi"};

// The kernel keeps 15 characters of a process name: a name of that length stands for every name
// it begins; a shorter one is the whole name.
constexpr size_t kCommLen = 15;

bool is_storage_cgi(const char *name)
{
	const size_t len = std::strlen(name);
	for (const char *cgi : kStorageCgi)
		if (std::strcmp(name, cgi) == 0 || (len == kCommLen && std::strncmp(name, cgi, len) == 0))
			return true;
	return false;
}

} // namespace

extern "C" int VEXOHAIsStorageCgiCaller(void)
{
	return vexo::guard(0, [&] {
		if (HAIsRunning() != 1)
			return 0;
		VLIBPROCINFO *info = nullptr;
		if (vexo::across([&] { return VLIBCProcGetByPid(::getpid(), &info); }) != 0 || !info)
			return 0;
		const bool cgi = is_storage_cgi(info->szName);
		VLIBCProcInfoFree(info);
		return cgi ? 1 : 0;
	});
}
