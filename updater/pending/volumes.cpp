// TEMPORARY stand-in for the SDK's volume path and file-system functions, until they land;
// delete with updater/pending_decls.h. Only what the updater uses: volume path parsing, the
// mount points of the mount table, a mount point's device and statfs sizes.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mntent.h>
#include <string>
#include <sys/statfs.h>

#include "pending_decls.h"
#include "vexocore/diag.h"

namespace {

// Volume path prefixes, longest first where one begins another, with their location kinds.
const struct {
	const char *prefix;
	int location;
	// When set, the text between the prefix and the next slash or the end may hold digits only;
	// otherwise anything may follow the prefix.
	bool digitsOnly;
} kPrefixes[] = {{"/volumeX", 2, true},       {"/volumeUSB", 4, false}, {"/volumeSATA", 8, false},
		 {"/volumeGluster", 64, false}, {"/volume", 1, true}};

} // namespace

// Returns 1 with pInfo filled, or 0 with pInfo untouched when the path is not supported.
// "/volume1/share" matches "/volume", leaves "1/share" and gives number 1, location 1.
extern "C" int VolumePathParse(const char *szPath, VEXOVOLPATHINFO *pInfo)
{
	VCHECK_PARAM(szPath && pInfo, -1);
	for (auto &p : kPrefixes) {
		size_t n = std::strlen(p.prefix);
		if (std::strncmp(szPath, p.prefix, n) != 0)
			continue;
		const char *rest = szPath + n;
		if (p.digitsOnly) {
			const char *c = rest;
			while (std::isdigit(static_cast<unsigned char>(*c)))
				c++;
			// An empty run of digits passes too, so plain "/volume" is accepted with number 0,
			// while "/volume1a" is refused.
			if (*c != '\0' && *c != '/') {
				VLOG(LOG_DEBUG, "NOT supported volume path: %s", szPath);
				return 0;
			}
		}
		pInfo->volumeNumber = std::atoi(rest);
		pInfo->location = p.location;
		return 1;
	}
	VLOG(LOG_DEBUG, "NOT supported volume path: %s", szPath);
	return 0;
}

// Appends to the list the caller has already allocated. A push may reallocate it, so earlier
// copies of *ppList can be stale afterwards.
extern "C" int VEXOFSPathEnum(const VEXOFSPATHFILTER *pFilter, VLIBSZLIST **ppList)
{
	if (!ppList || !*ppList) {
		VLOG(LOG_DEBUG, "bad parameter");
		return -1;
	}
	FILE *mt = ::setmntent("/proc/mounts", "re");
	if (!mt) {
		VLOG(LOG_DEBUG, "Failed to open /proc/mounts, errno=%m");
		return -1;
	}
	while (struct mntent *m = ::getmntent(mt)) {
		if (std::strcmp(m->mnt_type, "aufs") == 0)
			continue;
		// A plain string prefix, not a path component: "/volume" also lets "/volumeUSB1" through.
		if (pFilter && pFilter->szPrefix &&
		    std::strncmp(m->mnt_dir, pFilter->szPrefix, std::strlen(pFilter->szPrefix)) != 0)
			continue;
		if (pFilter && pFilter->flags) {
			bool rw = std::strncmp(m->mnt_opts, "rw", 2) == 0, ro = std::strncmp(m->mnt_opts, "ro", 2) == 0;
			if (!((pFilter->flags & VEXO_FS_PATH_RW && rw) || (pFilter->flags & VEXO_FS_PATH_RO && ro)))
				continue;
		}
		VLIBCSzListPush(ppList, m->mnt_dir);
	}
	::endmntent(mt);
	return 0;
}

// Returns 1 with a record the caller releases through FSInfoFree, 0 when nothing usable is mounted
// exactly at szPath, -1 on error.
extern "C" int FSInfoGet(const char *szPath, FS_INFO **ppInfo)
{
	if (!szPath || !ppInfo) {
		VLOG_ERR("bad parameter");
		return -1;
	}
	*ppInfo = nullptr;
	FILE *mt = ::setmntent("/proc/mounts", "re");
	if (!mt) {
		VLOG_ERR("Failed to open /proc/mounts, errno=%m");
		return -1;
	}
	FS_INFO *info = nullptr;
	// The loop runs to the end of the table, so with stacked mounts on one directory the last
	// entry's device and state win.
	while (struct mntent *m = ::getmntent(mt)) {
		if (std::strcmp(m->mnt_type, "aufs") == 0 || std::strcmp(m->mnt_dir, szPath) != 0)
			continue;
		if (!info && !(info = static_cast<FS_INFO *>(std::calloc(1, sizeof *info)))) {
			::endmntent(mt);
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		std::snprintf(info->szPath, sizeof info->szPath, "%s", szPath);
		std::snprintf(info->szDevice, sizeof info->szDevice, "%s", m->mnt_fsname);
		// State 2 means read-only or "corrupt" anywhere in the options, so "rw,corrupt" gives 2;
		// otherwise 1.
		info->state = std::strncmp(m->mnt_opts, "ro", 2) == 0 || std::strstr(m->mnt_opts, "corrupt") ? 2 : 1;
	}
	::endmntent(mt);
	struct statfs st;
	if (info && ::statfs(szPath, &st) != 0) {
		VLOG_ERR("Failed to statfs %s", szPath);
		std::free(info);
		info = nullptr;
	}
	if (!info)
		return 0;
	// Widened before multiplying: 3,000,000 blocks of 4096 bytes exceed 32 bits.
	info->availBytes = static_cast<uint64_t>(st.f_bavail) * st.f_bsize;
	info->totalBytes = static_cast<uint64_t>(st.f_blocks) * st.f_bsize;
	*ppInfo = info;
	return 1;
}

extern "C" void FSInfoFree(FS_INFO *pInfo)
{
	std::free(pInfo);
}

// A result of 0 stands for failure as well as for a full file system.
extern "C" uint64_t VEXOFSGetFSAvailSize(const char *szPath)
{
	if (!szPath) {
		syslog(LOG_ERR, "%s(%d)bad parameter", __func__, __LINE__);
		return 0;
	}
	struct statfs st;
	if (::statfs(szPath, &st) != 0)
		return 0;
	return static_cast<uint64_t>(st.f_bsize) * st.f_bavail;
}
