// The version records of the installed system and of the upgrade, and their comparison.
// Failures set *pCode to an updt::Exit code: 6 installed record, 7 upgrade record, 8 installed
// model, 9 upgrade model, 10 build not newer, 13 major version below 2, 20 installed release too
// old.
#pragma once

#include <cstdint>

// The installed system's version record.
struct UPDT_SYS_VERSION {
	char unique[129]; // model identifier
	int majorversion;
	int minorversion;
	int version; // majorversion * 100 + minorversion % 100
	int buildnumber;
	int buildphase;
};

// The upgrade's version record; the four sizes are in KB.
struct UPDT_PATCH_VERSION {
	char unique[129];
	int majorversion;
	int minorversion;
	int buildphase;
	int buildnumber;
	int version;
	int64_t extractsize;
	int64_t packageextractsize;
	int64_t indexdbextractsize;
	int64_t vexohdpackimgextractsize;
};

// Every key of a version record is read into this many bytes: the longest value taken is 127
// characters.
inline constexpr int kVersionValueSize = 128;
// The one reader of the keys of a version record, for the analysis and the settings migrations
// alike, into szValue of kVersionValueSize bytes: true when the key has a value (an empty one
// included).
bool version_value_get(const char *szFile, const char *szKey, char *szValue);

// Each returns 0, or -1 with the code set (a null argument: -1 without a code).
int UPDTGetSysVersion(const char *szRoot, UPDT_SYS_VERSION *pVer, int *pCode);
int UPDTGetPatchVersion(const char *szDir, UPDT_PATCH_VERSION *pVer, int *pCode);
int UPDTCheckVersion(const UPDT_SYS_VERSION *pSys, const UPDT_PATCH_VERSION *pPatch, int networkInstall,
		     int allowEqualBuild, int *pCode);
