// TEMPORARY stand-in for the core library's platform predicates, until they land; delete with
// updater/pending_decls.h. The support keys come from "/etc.defaults/vexoinfo.conf": directly
// for VLIBCSupportGet, through the operating system's "/bin/get_key_value" for the two cached
// predicates.
#include <cstdio>
#include <cstring>

#include "pending_decls.h"
#include "vexocore/diag.h"
#include "vexocore/file.h"

namespace {

const char kDefaults[] = "/etc.defaults/vexoinfo.conf";

int ask_get_key_value(const char *key, size_t maxRead)
{
	char cmd[256];
	std::snprintf(cmd, sizeof cmd, "/bin/get_key_value %s %s", kDefaults, key);
	FILE *p = ::popen(cmd, "re");
	if (!p) {
		VLOG_ERR("Failed to popen cmd = '%s', errno=%m", cmd);
		return 0;
	}
	char buf[128] = "";
	size_t n = std::fread(buf, 1, maxRead < sizeof buf ? maxRead : sizeof buf - 1, p);
	buf[n] = '\0';
	::pclose(p);
	return std::strncmp(buf, "yes", 3) == 0;
}

} // namespace

extern "C" int VLIBCSupportGet(const char *szKey)
{
	char value[5] = "";
	if (!szKey || VLIBCFileGetKeyValue(kDefaults, szKey, value, sizeof value, 0) <= 0)
		return 0;
	return std::strcmp(value, "yes") == 0;
}

extern "C" int VLIBCSupportRaid(void)
{
	static bool done = false;
	static int value = 0;
	if (!done) {
		done = true;
		value = ask_get_key_value("supportraid", 7);
	}
	return value;
}

extern "C" int VLIBCSupportUbifsVolume(void)
{
	static bool done = false;
	static int value = 0;
	if (!done) {
		done = true;
		value = ask_get_key_value("support_ubifs_volume", 127);
	}
	return value;
}
