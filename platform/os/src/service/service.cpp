// The service registry's volume records: one family, its functions in one source.
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/str.h"
#include "vexoos/service.h"
#include "vexoos/volume.h"

namespace {

// Each service has one record file, named by its number: id 7 is kept in
// /var/lib/vexoos/service/7.
std::string record_path(int id)
{
	return "/var/lib/vexoos/service/" + std::to_string(id);
}

// The volume number of a path "/volume<N>...", or 0.
int volume_number(const char *path)
{
	VOLUME_PATH_INFO info{};
	return VolumePathParse(path, &info) == 1 ? info.volumeNumber : 0;
}

} // namespace

extern "C" int VEXOServiceSettingGet(int id, VEXO_SERVICE_SETTING *pSetting)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOServiceSettingGet", {std::to_string(id)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(id > 0 && pSetting, -1);
		*pSetting = VEXO_SERVICE_SETTING{};
		// From here on the record is valid with just its id, and that is what the caller gets,
		// with success, when the file cannot be read or names no volume.
		pSetting->id = id;
		std::string text;
		if (!vexo::read_file(record_path(id).c_str(), text))
			return 0;
		const std::size_t at = text.find("volume=");
		if (at == std::string::npos)
			return 0;
		// The value runs to the end of its line. Without a line feed find() gives npos, the count
		// becomes very large and substr() stops at the end of the text.
		std::string value = text.substr(at + 7, text.find('\n', at) - at - 7);
		// The trim gets a raw pointer and cannot change the size of value; the copy below goes by
		// the terminator.
		VLIBCStrTrimSpace(value.data(), nullptr);
		std::snprintf(pSetting->szVolumePath, sizeof pSetting->szVolumePath, "%s", value.c_str());
		pSetting->volume = volume_number(pSetting->szVolumePath);
		return 0;
	});
}

extern "C" int VEXOServiceNewVolumeDecide(VEXO_SERVICE_SETTING *pSetting, char *szPath, int size)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOServiceNewVolumeDecide", {std::to_string(size)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pSetting && szPath && size > 0, -1);
		VEXOMOUNTVOLINFO *volumes = VEXOMountVolAllEnum(nullptr, VEXOVolumeSupportLocGet(), 0);
		int chosen = 0;
		// Takes the first volume that is both mounted and writable, in the order of the list. The
		// choice goes to the caller's path and record but is not stored; VEXOServiceSet() does
		// that.
		for (const VEXOMOUNTVOLINFO *v = volumes; v && !chosen; v = v->next) {
			if (v->mounted != 1 || v->writable != 1)
				continue;
			// The mount point has to fit both destinations with its terminator. If it does not,
			// the call fails instead of going on to the next volume, and both are still unchanged.
			if (std::strlen(v->mountPoint) >= static_cast<std::size_t>(size) ||
			    std::strlen(v->mountPoint) >= sizeof pSetting->szVolumePath) {
				VEXOMountVolInfoFree(volumes);
				VERR(VLIBC_ERR_BUF_TOO_SMALL);
				return -1;
			}
			std::snprintf(szPath, static_cast<std::size_t>(size), "%s", v->mountPoint);
			std::snprintf(pSetting->szVolumePath, sizeof pSetting->szVolumePath, "%s", v->mountPoint);
			// chosen also ends the loop and is the return value, where 0 means no volume was
			// found, so a volume without a positive number is reported as 1.
			chosen = v->volumeNumber > 0 ? v->volumeNumber : 1;
			pSetting->volume = chosen;
		}
		VEXOMountVolInfoFree(volumes);
		return chosen;
	});
}

extern "C" int VEXOServiceSet(int id, const char *szVolumePath)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOServiceSet", {std::to_string(id), vexo::os::arg(szVolumePath)})) {
			VERR(code);
			return -1;
		}
		// A line feed in the path would break the record's single line.
		VCHECK_PARAM(id > 0 && szVolumePath && !std::strchr(szVolumePath, '\n'), -1);
		::mkdir("/var/lib/vexoos/service", 0755);
		vexo::Rewrite out;
		if (!out.begin(record_path(id).c_str()) || !out.print("volume=\"%s\"\n", szVolumePath) ||
		    !out.commit(::getuid(), ::getgid(), 0644)) {
			// The general write error stands in when the rewrite gives no code of its own.
			VERR(out.error() ? out.error() : VLIBC_ERR_WRITE);
			return -1;
		}
		return 0;
	});
}
