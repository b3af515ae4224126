// The version records of the installed system and of the upgrade, and their comparison.
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "decimal.h"
#include "report.h"
#include "version.h"
#include "vexocore/diag.h"
#include "vexocore/file.h"

namespace {

// Reads two version records, one from an installed root and one from an upgrade directory, and
// decides whether the upgrade may replace that system. Both readers fetch each value as text,
// convert the numbers and derive a single comparable release number from major and minor. Their
// filled structs are the input of the comparison, so a reader must have returned 0 before its
// struct is compared. On a refusal the functions hand back -1 and put the reason in *pCode, except
// for null arguments, which leave the code untouched.
constexpr int kReadSize = kVersionValueSize;

// A key of a version record, the buffer of kReadSize it is read into, and what the failure
// message calls it.
struct Field {
	const char *key;
	// Must have room for kReadSize bytes: the read is given that size, not the real length of the
	// buffer.
	char *value;
	const char *what;
};

// Reads the fields from path in turn: the first that cannot be read, or null when all were.
template <std::size_t N> const Field *first_unread(const char *path, const Field (&fields)[N])
{
	// Stops at the first failure, so the buffers of later fields stay uninitialised; callers must
	// return without using them.
	for (const Field &f : fields)
		if (!version_value_get(path, f.key, f.value))
			return &f;
	return nullptr;
}

// majorversion * 100 + minorversion % 100, or false when that does not fit an int (the record
// is then refused rather than wrapped into some other release).
bool version_of(int major, int minor, int &version)
{
	// 5 and 2 give 502, while a minor of 100 wraps to 0 and gives 500. A major of 21474837 is
	// refused, since 2147483700 exceeds a 32-bit int.
	int hundreds = 0;
	return !__builtin_mul_overflow(major, 100, &hundreds) && !__builtin_add_overflow(hundreds, minor % 100, &version);
}

} // namespace

bool version_value_get(const char *szFile, const char *szKey, char *szValue)
{
	// Only a positive result counts as read; zero is treated like an error.
	return VLIBCFileGetKeyValue(szFile, szKey, szValue, kVersionValueSize, 0) > 0;
}

// The model comes from vexoinfo.conf and the numbers from VERSION, each with its own exit code.
// *pVer is cleared first and may be partly filled on failure, so it is valid only after a return
// of 0.
int UPDTGetSysVersion(const char *szRoot, UPDT_SYS_VERSION *pVer, int *pCode)
{
	if (!szRoot || !pVer || !pCode) {
		VLOG_ERR("bad parameters");
		return -1;
	}
	*pVer = {};
	char info[128], version[128];
	std::snprintf(info, sizeof info, "%s/%s", szRoot, "etc.defaults/vexoinfo.conf");
	std::snprintf(version, sizeof version, "%s/%s", szRoot, "etc.defaults/VERSION");

	char unique[129], major[kReadSize], minor[kReadSize], phase[kReadSize], build[kReadSize];
	if (!version_value_get(info, "unique", unique)) {
		VLOG_ERR("fail to read company in %s", info);
		*pCode = updt::kExitInstalledModel;
		return -1;
	}
	const Field keys[] = {{"majorversion", major, "major version"},
			      {"minorversion", minor, "minor version"},
			      {"buildphase", phase, "buildphase"},
			      {"buildnumber", build, "buildnumber"}};
	if (const Field *k = first_unread(version, keys)) {
		VLOG_ERR("fail to read %s in %s", k->what, version);
		*pCode = updt::kExitInstalledRecord;
		return -1;
	}
	// A number that does not parse leaves its field 0: the record then fails the check below.
	const bool numbers = updt::parse_decimal(major, pVer->majorversion) &&
			     updt::parse_decimal(minor, pVer->minorversion) &&
			     updt::parse_decimal(build, pVer->buildnumber) && updt::parse_decimal(phase, pVer->buildphase);
	// The release number is computed only once all four numbers have parsed.
	const bool fits = numbers && version_of(pVer->majorversion, pVer->minorversion, pVer->version);
	std::snprintf(pVer->unique, sizeof pVer->unique, "%s", unique);
	// A release of 1.0 gives 100 and passes here; UPDTCheckVersion is what turns away majors below
	// 2.
	if (!fits || pVer->buildnumber == 0 || pVer->version <= 99) {
		VLOG_ERR("bad buildnumber or version of system in [%s]: %s, %s, %s", szRoot, build, major, minor);
		*pCode = updt::kExitInstalledRecord;
		return -1;
	}
	return 0;
}

int UPDTGetPatchVersion(const char *szDir, UPDT_PATCH_VERSION *pVer, int *pCode)
{
	if (!szDir || !pVer || !pCode) {
		VLOG_ERR("bad parameters");
		return -1;
	}
	*pVer = {};
	char path[512];
	std::snprintf(path, sizeof path, "%s/%s", szDir, "VERSION");
	struct stat st;
	// Masks out the file type and the owner-read bit together: a regular file of mode 0644 passes,
	// while a directory or a file of mode 0244 does not.
	if (::stat(path, &st) != 0 || st.st_size == 0 || (st.st_mode & (S_IFMT | S_IRUSR)) != (S_IFREG | S_IRUSR)) {
		VLOG_ERR("the file [%s]", path);
		*pCode = updt::kExitUpgradeRecord;
		return -1;
	}
	char unique[129];
	// Read apart from the other keys because a missing model has its own exit code.
	if (!version_value_get(path, "unique", unique)) {
		*pCode = updt::kExitUpgradeModel;
		return -1;
	}
	char major[kReadSize], minor[kReadSize], phase[kReadSize], build[kReadSize];
	char extract[kReadSize], package[kReadSize], indexdb[kReadSize], hdpack[kReadSize];
	const Field keys[] = {{"majorversion", major, "read new major version"},
			      {"minorversion", minor, "read new minor version"},
			      {"buildphase", phase, "read new build phase"},
			      {"buildnumber", build, "read new build number"},
			      {"extractsize", extract, "get patch size"},
			      {"packageextractsize", package, "get package size"},
			      {"indexdbextractsize", indexdb, "get indexdb size"},
			      {"vexohdpackimgextractsize", hdpack, "get vexohdpack size"}};
	if (const Field *k = first_unread(path, keys)) {
		VLOG_ERR("Fail to %s", k->what);
		*pCode = updt::kExitUpgradeRecord;
		return -1;
	}
	std::snprintf(pVer->unique, sizeof pVer->unique, "%s", unique);
	// The sizes must parse too, though the check below doesn't look at their values.
	const bool numbers = updt::parse_decimal(major, pVer->majorversion) &&
			     updt::parse_decimal(minor, pVer->minorversion) && updt::parse_decimal(phase, pVer->buildphase) &&
			     updt::parse_decimal(build, pVer->buildnumber) &&
			     updt::parse_decimal(extract, pVer->extractsize) &&
			     updt::parse_decimal(package, pVer->packageextractsize) &&
			     updt::parse_decimal(indexdb, pVer->indexdbextractsize) &&
			     updt::parse_decimal(hdpack, pVer->vexohdpackimgextractsize);
	const bool fits = numbers && version_of(pVer->majorversion, pVer->minorversion, pVer->version);
	if (!fits || pVer->buildnumber == 0 || pVer->version < 100) {
		VLOG_ERR("bad buildnumber or version of patch in [%s]: %s, %s, %s", path, build, major, minor);
		*pCode = updt::kExitUpgradeRecord;
		return -1;
	}
	return 0;
}

// The tests run from major version to minimum release to build number, and the first that fails
// sets the code. The model identifiers are not compared here.
int UPDTCheckVersion(const UPDT_SYS_VERSION *pSys, const UPDT_PATCH_VERSION *pPatch, int networkInstall,
		     int allowEqualBuild, int *pCode)
{
	if (!pSys || !pPatch || !pCode) {
		VLOG_ERR("bad parameters");
		return -1;
	}
	// Holds for a network install as well, unlike the 5.0 minimum below.
	if (pSys->majorversion < 2 || pPatch->majorversion < 2) {
		VLOG_ERR("orgMajorVersion=%d, patch version: %d", pSys->majorversion, pPatch->majorversion);
		*pCode = updt::kExitOldMajor;
		return -1;
	}
	// A network install replaces the system whatever it was; an upgrade in place must start
	// from 5.0, and the message names the release to upgrade to first.
	if (!networkInstall && pSys->version < 500) {
		VLOG_ERR("orgKYRVersion=%d", pSys->version);
		// 2.0 (200) is sent to 2.1, 2.1 (201) to 4.3, and 4.3 (403) to 5.0.
		extra_msg_set(pSys->version <= 200  ? "Please upgrade to KYR 2.1 first."
				: pSys->version < 403 ? "Please upgrade to KYR 4.3 first."
						      : "Please upgrade to KYR 5.0 first.");
		*pCode = updt::kExitOldReleaseOrPatch;
		return -1;
	}
	VLOG_ERR("orgBuildNumber = %d, newBuildNumber=%d", pSys->buildnumber, pPatch->buildnumber);
	// With build 7000 installed, an upgrade of build 7000 is refused when strict and accepted
	// otherwise; build 6999 is refused either way.
	const bool strict = !networkInstall && !allowEqualBuild;
	if (strict ? pPatch->buildnumber <= pSys->buildnumber : pPatch->buildnumber < pSys->buildnumber) {
		*pCode = updt::kExitNotNewer;
		return -1;
	}
	// Holds the longest possible line: 39 fixed characters, eight ints of up to 11 characters each
	// and the terminator make 128.
	char line[128];
	std::snprintf(line, sizeof line, "Upgrade from version %d.%d.%d.%d to version %d.%d.%d.%d", pSys->majorversion,
		      pSys->minorversion, pSys->buildphase, pSys->buildnumber, pPatch->majorversion,
		      pPatch->minorversion, pPatch->buildphase, pPatch->buildnumber);
	UPDTLogAppend(line);
	return 0;
}
