/*
 * Holds the checks and steps that share backup code has in common: vetting names and texts,
 * looking up shares, listing volumes, querying the cluster programs and creating shares. To place
 * a share, a caller gets volumes from volume_list_get, passes them to new_share_path_get for a
 * path, and creates the share through create_in_limit, which counts down a limit the caller owns.
 * The cluster functions run external programs and judge their output lines. Nothing is cached
 * here, so each call asks the system again.
 */
#include "share/share_int.hpp"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <vector>

#include "vexo/guard.hpp"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexoos/share.h"
#include "vexoos/volume.h"
#include "vexosdk/log.h"

namespace vexo::confbkp::share {

void event(int type, unsigned id, int level, const char *s1, const char *s2)
{
	// An event that cannot be recorded never stops a restore.
	VEXOLogSet1(type, level, id, s1 ? s1 : "", s2 ? s2 : "", "", "");
}

bool safe_name(const char *name)
{
	return name && VEXOShareNameCheck(name) == 1 && std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0;
}

// Bytes are read as unsigned so that UTF-8 passes: 0xC3 would be negative as a signed char and
// fall below 0x20. A tab (0x09) or newline (0x0A) fails, while null and empty texts pass.
bool plain_text(const char *text)
{
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p && *p; p++)
		if (*p < 0x20 || *p == 0x7F)
			return false;
	return true;
}

bool request_name(const char *request, std::string &name, int &encrypted)
{
	encrypted = IsEncryptionShareName(request) == 1;
	if (!encrypted) {
		name = request;
		return true;
	}
	const std::size_t n = std::strlen(request);
	// The two enclosing characters are not part of the name: "@docs@" has n = 6 and yields the 4
	// characters "docs". The longest accepted request has 493 characters, for a name of 491. On
	// false, name is untouched but encrypted is already 1.
	if (n < 2 || n - 2 > 491)
		return false;
	name.assign(request + 1, n - 2);
	return true;
}

int share_get(const char *name, VEXOSHARE **pp)
{
	if (vexo::across([&] { return VEXOShareGet(name, pp); }) == 0)
		return 1;
	// The error code tells an absent share from a failed lookup, so no other library call may come
	// between the lookup and this line.
	return VLIBCErrGet() == kNoSuchShare ? 0 : -1;
}

bool supports(const char *key)
{
	return VLIBCFileCheckKeyValue("/etc.defaults/vexoinfo.conf", key, "yes", 0) == 1;
}

VEXOMOUNTVOLINFO *volume_list_get()
{
	VEXOMOUNTVOLINFO *list = vexo::across([] { return VEXOMountVolAllEnum(nullptr, VEXOVolumeSupportLocGet(), 0); });
	if (!list) {
		CONFBKP_ERR("Fail to get volume info");
		return nullptr;
	}
	// The filters take the list's address because they may change its head. Until the list is
	// returned it belongs to this function, so both failure paths free it; afterwards the caller
	// owns it, for example through Volumes.
	if (ConfBkpVolumeFSFilter(&list) < 0) {
		CONFBKP_ERR("ConfBkpVolumeFSFilter failed");
		VEXOMountVolInfoFree(list);
		return nullptr;
	}
	if (ConfBkpVolumeWritableFilter(&list) < 0) {
		CONFBKP_ERR("ConfBkpVolumeWritableFilter failed");
		VEXOMountVolInfoFree(list);
		return nullptr;
	}
	return list;
}

namespace {

// The output lines of a program; none when it cannot run.
void lines_of(std::initializer_list<const char *> args, List &out)
{
	std::vector<char *> argv;
	for (const char *a : args)
		argv.push_back(const_cast<char *>(a));
	argv.push_back(nullptr);
	// Lines collected before a failure are dropped, so callers see either the full output or an
	// empty list.
	if (vexo::across([&] { return ConfBkpExecOut(argv.data(), &out.p); }) < 0)
		VLIBCSzListRemoveAll(out.p);
}

} // namespace

int cluster_volume_list_get(VLIBSZLIST **ppList)
{
	char *const argv[] = {const_cast<char *>(kGlusterVolume), const_cast<char *>("--list"), nullptr};
	return vexo::across([&] { return ConfBkpExecOut(argv, ppList); }) < 0 ? -1 : 0;
}

bool cluster_ready()
{
	struct stat st {};
	// Checking that the program exists first avoids trying to run it on a system without the
	// package.
	if (::stat(kGlusterVolume, &st) != 0)
		return false;
	List volumes(1024);
	return cluster_volume_list_get(&volumes.p) == 0 && volumes.p->nItem >= 1;
}

bool is_cluster_path(const char *path)
{
	VOLUME_PATH_INFO_EX info{};
	return path && VolumePathParseEx(path, &info) == 0 && info.location == VEXO_VOL_LOC_GLUSTER;
}

// The first failing test decides the word, so their order matters: location, exact spelling of the
// name ("Docs" against "docs" fails), other services, then the status flag.
const char *cluster_check(const char *name, const VEXOSHARE *existing)
{
	if (!is_cluster_path(existing->path))
		return "cluster_err_not_cluster";
	if (std::strcmp(name, existing->name) != 0)
		return "cluster_err_name_case_diff";
	List used(1024);
	lines_of({kSurveillance, "-n"}, used);
	bool surveillance = false;
	for (int i = 0; i < used.p->nItem && !surveillance; i++)
		surveillance = std::strcmp(VLIBCSzListGet(used.p, i), existing->name) == 0;
	// A share that surveillance lists skips the service query altogether; only the status flag can
	// still refuse it.
	if (!surveillance) {
		List services(1024);
		lines_of({kGlusterShare, "-g", existing->name, "-s"}, services);
		// A single line other than "false" is enough: the output "false", "true" gives
		// cluster_err_other_service.
		for (int i = 0; i < services.p->nItem; i++)
			if (std::strcmp(VLIBCSzListGet(services.p, i), "false") != 0)
				return "cluster_err_other_service";
	}
	return (existing->status & VEXO_SHARE_WIN_SHARE) ? "cluster_err_acl" : "cluster_overwrite";
}

bool volume_restorable(const char *path)
{
	VEXOMOUNTVOLINFO v{};
	if (vexo::across([&] { return VEXOMountVolInfoGet(path, &v); }) != 0) {
		CONFBKP_ERR("VEXOMountVolInfoGet() failed, path[%s]. " VERR_FMT, path ? path : "", VERR_ARGS);
		return false;
	}
	return v.fsType >= 1 && v.fsType <= 4 && v.mounted && v.writable;
}

int new_share_path_get(const char *oldPath, const char *name, const VEXOMOUNTVOLINFO *volumes, std::string &out)
{
	VCHECK_ARG(((void *)0) != oldPath, -1);
	VCHECK_ARG(((void *)0) != name, -1);
	VCHECK_ARG(((void *)0) != volumes, -1);
	if (!safe_name(name)) {
		CONFBKP_ERR("Bad share name [%s] for a share path", name);
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	VOLUME_PATH_INFO_EX parsed{};
	const VEXOMOUNTVOLINFO *found = nullptr;
	if (*oldPath && VolumePathParseEx(oldPath, &parsed) == 0) {
		const VEXOMOUNTVOL_CRITERIA byPath = {parsed.szVolumePath, 0};
		if (vexo::across([&] { return VEXOMountVolInfoSearch(volumes, &byPath, &found); }) != 1)
			found = nullptr;
	}
	// The old path's own volume is preferred, then an internal one, then the head of the list.
	// This last choice needs no search, so found is never null below.
	if (!found) {
		const VEXOMOUNTVOL_CRITERIA internal = {nullptr, VEXO_VOL_LOC_INTERNAL};
		if (vexo::across([&] { return VEXOMountVolInfoSearch(volumes, &internal, &found); }) != 1)
			found = volumes;
	}
	char bin[4096];
	if (vexo::across([&] { return VEXOShareBinPathGet(found->mountPoint, bin, sizeof bin); }) != 0) {
		CONFBKP_ERR("failed to get sharebin path of [%s].", found->mountPoint);
		return -1;
	}
	out = std::string(bin) + "/" + name;
	// 4095 characters plus the terminating null fill a 4096-byte path buffer: a bin path of 4090
	// with a name of 4 just fits, a name of 5 does not.
	if (out.size() > 4095) {
		VERR(VLIBC_ERR_BUF_TOO_SMALL);
		return -1;
	}
	return 0;
}

int create_in_limit(const VEXOSHARE *tmpl, int *limit)
{
	if (*limit < 1) {
		CONFBKP_ERR("encounter share max problem, no adding anymore, mark log");
		event(VEXO_LOG_TYPE_BACKUP, kEvShareLimit, VEXO_LOG_LEVEL_ERROR, tmpl->name);
		return -1;
	}
	if (vexo::across([&] { return VEXOShareCreate(tmpl); }) != 0) {
		CONFBKP_ERR("VEXOShareCreate() failed, share=[%s], vexoerr=" VERR_FMT, tmpl->name, VERR_ARGS);
		return -1;
	}
	// Only a successful creation uses up the limit. With a limit of 1, a failed attempt leaves 1,
	// a success leaves 0, and the next call is refused with an event.
	--*limit;
	return 0;
}

} // namespace vexo::confbkp::share
