#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/szhash.h"
#include "vexosdk/volume.h"

namespace {

constexpr const char kSmbConf[] = "/usr/vexo/etc/smb.conf";
constexpr const char kMap[] = "/usr/vexo/etc/share_right.map";
constexpr const char kFormat[] = "\t%s=%s\n";

struct Pairs {
	VLIBSZHASH *p = nullptr;
	~Pairs() { VLIBCSzHashFree(p); }
};

bool below(const char *path, const char *root)
{
	const std::size_t n = std::strlen(root);
	return std::strncmp(path, root, n) == 0 && (path[n] == '/' || path[n] == '\0');
}

// The map file, made empty when it is missing: false (logged, error set) when it cannot be.
bool map_exists()
{
	if (access(kMap, F_OK) == 0)
		return true;
	const int fd = open(kMap, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
	if (fd < 0) {
		VLOG_ERR("Failed to create %s, errno=%m", kMap);
		VERR(VLIBC_ERR_OPEN);
		return false;
	}
	close(fd);
	return true;
}

// The share's smb.conf section as its map record, with its display name; its path, or null
// (logged, error set).
const char *read_record(const char *current, Pairs &data)
{
	if (VLIBCFileGetSection(kSmbConf, current, &data.p) <= 0) {
		VLOG_ERR("Failed to get %s from %s, ret=%d, errno=0x%04X", current, kSmbConf, -1, VLIBCErrGet());
		vexo::share::fail_as(0x2000, VEXO_SRC_FILE, __LINE__);
		return nullptr;
	}
	if (VLIBCSzHashSetValue(&data.p, "display name", current) < 0)
		return nullptr;
	const char *path = VLIBCSzHashGetValue(data.p, "path");
	if (!path) {
		VLOG_ERR("No path for '%s' in %s", current, kSmbConf);
		VERR(0x2000);
	}
	return path;
}

// Where the record lies in the map.
struct Place {
	std::string section;
	bool hasGuid = false;
};

// The data section's name: a guid (given, made from the volume, or kept in the old name's pointer
// section), else the old name. false (logged) when it cannot be worked out.
bool find_place(const char *oldName, const char *guid, bool external, const char *path,
		const VOLUME_PATH_INFO_EX &vol, Pairs &old, Place &at)
{
	if (guid && *guid) {
		at.section = guid;
		at.hasGuid = true;
	} else if (!external) {
		at.section = oldName;
	} else if (vexo::across([] { return VLIBCIsPlugarium(); }) == 1 && below(path, vol.szVolumePath)) {
		char uuid[128];
		if (VEXOFSUuidGet(vol.szVolumePath, uuid, sizeof uuid) != 0) {
			VLOG_ERR("Fail to get uuid of [%s]", vol.szVolumePath);
			return false;
		}
		at.section = std::string(uuid) + "|" + oldName;
		at.hasGuid = true;
	} else {
		if (VLIBCFileGetSection(kMap, oldName, &old.p) < 0) {
			VLOG_ERR("Failed to get section[%s] from %s, vexoerr=0x%04X", oldName, kMap, VLIBCErrGet());
			return false;
		}
		const char *kept = VLIBCSzHashGetValue(old.p, "guid");
		at.hasGuid = kept && *kept;
		at.section = at.hasGuid ? kept : oldName;
	}
	return true;
}

// One pointer section under the current name, in place of any under either name.
bool point(const char *oldName, const char *current, bool rename, VLIBSZHASH *pointer)
{
	if (VLIBCFileRemoveSection(kMap, oldName) < 0 || (rename && VLIBCFileRemoveSection(kMap, current) < 0) ||
	    VLIBCFileAddSection(kMap, current, pointer, kFormat) < 0) {
		VLOG_ERR("Failed to add section on %s:[%s], ret=%d, vexoerr=0x%04X", kMap, current, -1, VLIBCErrGet());
		return false;
	}
	return true;
}

// Writes the record at its place: over the section found there (found > 0), or as a new one.
// A record kept under a guid gets its pointer section under the current name. 0 or -1.
int write_record(const char *oldName, const char *current, bool rename, int found, const Place &at,
		 VLIBSZHASH *data, VLIBSZHASH *pointer)
{
	const std::string &section = at.section;
	if (found > 0) {
		if (rename && section != current && VLIBCFileRemoveSection(kMap, current) < 0) {
			VLOG_ERR("Failed to set section on %s:[%s], ret=%d, vexoerr=0x%04X", kMap, current, -1,
				 VLIBCErrGet());
			return -1;
		}
		const bool byGuid = at.hasGuid && section != oldName;
		const char *to = !byGuid && rename ? current : nullptr;
		if (VLIBCFileSetSection(kMap, section.c_str(), to, data, kFormat) < 0) {
			VLOG_ERR("Failed to set section on %s:[%s], ret=%d, vexoerr=0x%04X", kMap, section.c_str(), -1,
				 VLIBCErrGet());
			return -1;
		}
		return byGuid && !point(oldName, current, rename, pointer) ? -1 : 0;
	}
	const std::string under = at.hasGuid ? section : std::string(current);
	if (VLIBCFileAddSection(kMap, under.c_str(), data, kFormat) < 0) {
		VLOG_ERR("Failed to add section on %s:[%s], ret=%d, vexoerr=0x%04X", kMap, under.c_str(), -1,
			 VLIBCErrGet());
		return -1;
	}
	return at.hasGuid && under != current && !point(oldName, current, rename, pointer) ? -1 : 0;
}

} // namespace

extern "C" int VEXOShareMapSet(const char *oldName, const VEXOSHARE *newShare, const char *guid)
{
	return vexo::guard(-1, [&] {
		if (!oldName || !newShare || !newShare->name) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const bool rename = std::strcmp(newShare->name, oldName) != 0;
		const char *current = rename ? newShare->name : oldName;
		const bool indexed = (newShare->status & 0x20) != 0;

		Pairs data, old, pointer;
		data.p = VLIBCSzHashAlloc(1024);
		old.p = VLIBCSzHashAlloc(1024);
		pointer.p = VLIBCSzHashAlloc(256);
		if (!data.p || !old.p || !pointer.p) {
			VLOG_ERR("Failed to allocate hash, errno=0x%04X", VLIBCErrGet());
			return -1;
		}
		const char *path = read_record(current, data);
		if (!path)
			return -1;
		VOLUME_PATH_INFO_EX vol{};
		if (VolumePathParseEx(path, &vol) != 0) {
			VLOG_ERR("Fail to parse volume path of [%s]", path);
			VERR(0xBE00);
			return -1;
		}
		const bool external = vol.location == VEXO_VOL_LOC_USB || vol.location == VEXO_VOL_LOC_SATA;
		if (!external && VEXOShareNameIsExternal(oldName, nullptr) != 1)
			return 0;
		if (!map_exists())
			return -1;

		Place at;
		if (!find_place(oldName, guid, external, path, vol, old, at))
			return -1;
		if (at.hasGuid && VLIBCSzHashSetValue(&pointer.p, "guid", at.section.c_str()) < 0)
			return -1;
		VLIBCHashRemoveAll(old.p);
		const int found = VLIBCFileGetSection(kMap, at.section.c_str(), &old.p);
		if (found < 0) {
			VLOG_ERR("Failed to get section[%s] from %s, vexoerr=0x%04X", at.section.c_str(), kMap,
				 VLIBCErrGet());
			return -1;
		}
		const char *was = VLIBCSzHashGetValue(old.p, "indexed");
		if ((indexed || (found > 0 && was && std::strcmp(was, "yes") == 0)) &&
		    VLIBCSzHashSetValue(&data.p, "indexed", "yes") < 0)
			return -1;
		return write_record(oldName, current, rename, found, at, data.p, pointer.p);
	});
}
