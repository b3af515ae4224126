// The services' registrations beside their volume records: the daemons whose shared folders a
// service serves, and the map of services on external volumes. One family, one source.
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexoos/service.h"

namespace {

// Each registration is one file: under kShares it is named by the service and holds the daemon,
// under kMap it is named by the service and holds its volume path and location.
constexpr const char *kShares = "/var/lib/vexoos/service_share";
constexpr const char *kMap = "/var/lib/vexoos/service_map";

// A name that is one plain path component.
bool plain_name(const char *name)
{
	// The names become file names and record text, so a slash or a dot entry would lead out of the
	// folder and a line feed would split the record.
	return name && *name && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0 && !std::strchr(name, '/') &&
	       !std::strchr(name, '\n');
}

// Writes the whole record anew, so registering a name again replaces what it held. The parent
// folder is made before dir, and the results of both calls are ignored because the folders usually
// exist; a real problem shows up when the file is written.
int store(const char *dir, const char *name, const std::string &line)
{
	::mkdir("/var/lib/vexoos", 0755);
	::mkdir(dir, 0755);
	vexo::Rewrite out;
	if (!out.begin((std::string(dir) + "/" + name).c_str()) || !out.write(line) || !out.commit(::getuid(), ::getgid(), 0644)) {
		VERR(out.error() ? out.error() : VLIBC_ERR_WRITE);
		return -1;
	}
	return 0;
}

int drop(const char *dir, const char *name)
{
	// A record that is already gone counts as removed, so unregistering twice succeeds.
	if (::unlink((std::string(dir) + "/" + name).c_str()) != 0 && errno != ENOENT) {
		VERR(VLIBC_ERR_WRITE);
		return -1;
	}
	return 0;
}

} // namespace

extern "C" int VLIBServiceShareRegister(const char *szDaemon, const char *szService)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBServiceShareRegister", {vexo::os::arg(szDaemon), vexo::os::arg(szService)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(plain_name(szDaemon) && plain_name(szService), -1);
		// The service is the key, so it has one daemon at a time: registering it with a second
		// daemon replaces the first.
		return store(kShares, szService, std::string(szDaemon) + "\n");
	});
}

extern "C" int VLIBServiceShareUnregister(const char *szDaemon, const char *szService)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBServiceShareUnregister", {vexo::os::arg(szDaemon), vexo::os::arg(szService)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(plain_name(szDaemon) && plain_name(szService), -1);
		// The file is found by the service name; the daemon has no part in the path.
		return drop(kShares, szService);
	});
}

extern "C" int VEXOServiceVolumeRegister(const char *szName, const VOLUME_PATH_INFO_EX *pVolume, int flags, int location)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOServiceVolumeRegister",
						     {vexo::os::arg(szName), pVolume ? pVolume->szVolumePath : "(null)",
						      std::to_string(flags), std::to_string(location)})) {
			VERR(code);
			return -1;
		}
		// The search covers the full array by its size, so it does not depend on a terminator.
		VCHECK_PARAM(plain_name(szName) && pVolume && flags == 0 && !std::memchr(pVolume->szVolumePath, '\n', sizeof pVolume->szVolumePath), -1);
		const std::string path(pVolume->szVolumePath, strnlen(pVolume->szVolumePath, sizeof pVolume->szVolumePath));
		// The location is the last field, after a space: path /volume2 with location 3 is stored
		// as "/volume2 3".
		return store(kMap, szName, path + " " + std::to_string(location) + "\n");
	});
}

extern "C" int VEXOServiceVolumeUnregister(const char *szName, int flags)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOServiceVolumeUnregister", {vexo::os::arg(szName), std::to_string(flags)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(plain_name(szName) && flags == 0, -1);
		// Needs just the name, since the volume and location are the content of the file that
		// goes.
		return drop(kMap, szName);
	});
}
