// The names the backup module binds from our libraries, by the library that defines each.
#pragma once

#include <vector>

namespace vexo::test::backupapi {

// Two tables pair each function name with the library expected to define it, so that a caller can
// go through them row by row. One holds the names that must already be defined, the other those
// whose absence is still accepted, and which table a row sits in is the only mark of that
// difference. Both accessors build their table on the first call and hand out the same read-only
// vector afterwards, so they can be called in any order and as often as needed. The rows are data
// only: nothing here loads a library or looks a name up.
struct BoundName {
	// One of the three short words exactly, without a path, a "lib" prefix or a file ending. It
	// points to a string literal, so compare it by content, not by address.
	const char *library; // "vexocore", "vexosdk" or "vexoscheduler"
	// The bare function name, case included, with no parameter list. A misspelt row would stand
	// for a different name.
	const char *name;
};

// Bound and defined today.
inline const std::vector<BoundName> &bound_names()
{
	// Rows run in byte order of the name, whatever the library, so capitals sort before small
	// letters: "VEXOUserGetByUID" comes before "VEXOiSCSIConfSectionEnum", and
	// "lunbkp_taskconfig_get" is last. Keeping that order makes a duplicate easy to spot, since
	// the vector itself would accept one. Rows of one library are therefore not contiguous, and a
	// caller that wants them together has to filter on library.
	static const std::vector<BoundName> rows = {
		{"vexosdk", "IsEncryptionShareName"},
		{"vexosdk", "VEXOACLAlloc"},
		{"vexosdk", "VEXOACLArchiveGet"},
		{"vexosdk", "VEXOACLArchiveSet"},
		{"vexosdk", "VEXOACLFree"},
		{"vexosdk", "VEXOACLIsSupport"},
		{"vexosdk", "VEXOACLRawGetFromEA"},
		{"vexosdk", "VEXOACLRawSetToEA"},
		{"vexosdk", "VEXOACLSet"},
		{"vexocore", "VEXOBufDecrypt"},
		{"vexocore", "VEXOBufEncrypt"},
		{"vexosdk", "VEXODateGet"},
		{"vexocore", "VEXOEncodingBase64Decode"},
		{"vexosdk", "VEXOGetFSType"},
		{"vexosdk", "VEXOLDAPIsBinded"},
		{"vexosdk", "VEXOLnxGetHostname"},
		{"vexosdk", "VEXOLogSet1"},
		{"vexosdk", "VEXOMountVolInfoFree"},
		{"vexosdk", "VEXOMountVolInfoGet"},
		{"vexosdk", "VEXONetDNSGet"},
		{"vexosdk", "VEXONetDNSSet"},
		{"vexosdk", "VEXONetGetPortUsedInRange"},
		{"vexosdk", "VEXORecycleHomeShareStatusSet"},
		{"vexoscheduler", "VEXOSchedCTaskGetCommand"},
		{"vexoscheduler", "VEXOSchedCTaskGetID"},
		{"vexoscheduler", "VEXOSchedCTaskIsEnabled"},
		{"vexoscheduler", "VEXOSchedCTaskSetCommand"},
		{"vexoscheduler", "VEXOSchedNextRunEstimate"},
		{"vexoscheduler", "VEXOSchedTaskAlloc"},
		{"vexoscheduler", "VEXOSchedTaskFree"},
		{"vexoscheduler", "VEXOSchedTaskLoad"},
		{"vexoscheduler", "VEXOSchedTaskSave"},
		{"vexosdk", "VEXOServiceConfPortsFree"},
		{"vexosdk", "VEXOShareBinPathGet"},
		{"vexosdk", "VEXOShareEnum"},
		{"vexosdk", "VEXOShareFree"},
		{"vexosdk", "VEXOShareGet"},
		{"vexosdk", "VEXOSharePathGet"},
		{"vexosdk", "VEXOShareUpdate"},
		{"vexosdk", "VEXOShareVolPathGet"},
		{"vexosdk", "VEXOUserFree"},
		{"vexosdk", "VEXOUserGet"},
		{"vexosdk", "VEXOUserGetByUID"},
		{"vexosdk", "VEXOiSCSIConfSectionEnum"},
		{"vexocore", "VLIBCErrGet"},
		{"vexocore", "VLIBCErrSetEx"},
		{"vexocore", "VLIBCErrorGetFile"},
		{"vexocore", "VLIBCErrorGetLine"},
		{"vexocore", "VLIBCExec"},
		{"vexocore", "VLIBCExecl"},
		{"vexocore", "VLIBCExecv"},
		{"vexocore", "VLIBCFileAddSection"},
		{"vexocore", "VLIBCFileCheckDir"},
		{"vexocore", "VLIBCFileCheckKeyValue"},
		{"vexocore", "VLIBCFileExist"},
		{"vexocore", "VLIBCFileGetKeyValue"},
		{"vexocore", "VLIBCFileGetPair"},
		{"vexocore", "VLIBCFileGetSection"},
		{"vexocore", "VLIBCFileGetSectionValue"},
		{"vexocore", "VLIBCFileLock"},
		{"vexocore", "VLIBCFileRemoveKey"},
		{"vexocore", "VLIBCFileRemoveSection"},
		{"vexocore", "VLIBCFileSetKeyValue"},
		{"vexocore", "VLIBCFileSetSectionValue"},
		{"vexocore", "VLIBCFileTouch"},
		{"vexocore", "VLIBCFileUnlock"},
		{"vexocore", "VLIBCINFOSetKeyValue"},
		{"vexocore", "VLIBCIsPlugarium"},
		{"vexocore", "VLIBCProcAlive"},
		{"vexocore", "VLIBCProcFork"},
		{"vexocore", "VLIBCProcForkEx"},
		{"vexocore", "VLIBCReadPidFile"},
		{"vexocore", "VLIBCStrDelete"},
		{"vexocore", "VLIBCStrGet"},
		{"vexocore", "VLIBCStrPut"},
		{"vexocore", "VLIBCStrSep"},
		{"vexocore", "VLIBCStrTrimSpace"},
		{"vexocore", "VLIBCSupportGet"},
		{"vexocore", "VLIBCSysRemove"},
		{"vexocore", "VLIBCSzHashAlloc"},
		{"vexocore", "VLIBCSzHashEnumKey"},
		{"vexocore", "VLIBCSzHashFree"},
		{"vexocore", "VLIBCSzHashGetValue"},
		{"vexocore", "VLIBCSzHashPairNum"},
		{"vexocore", "VLIBCSzHashSetValue"},
		{"vexocore", "VLIBCSzListAlloc"},
		{"vexocore", "VLIBCSzListCaseFind"},
		{"vexocore", "VLIBCSzListFind"},
		{"vexocore", "VLIBCSzListFree"},
		{"vexocore", "VLIBCSzListGet"},
		{"vexocore", "VLIBCSzListPush"},
		{"vexocore", "VLIBCSzListRemove"},
		{"vexocore", "VLIBCSzListRemoveAll"},
		{"vexocore", "VLIBCSzListSortItems"},
		{"vexocore", "VLIBCUnicodeUTF8StrCaseCmp"},
		{"vexocore", "VLIBCUnicodeUTF8StrCountChar"},
		{"vexocore", "VLIBCUnicodeUTF8StrUpper"},
		{"vexocore", "VLIBCryptSzDecrypt"},
		{"vexocore", "VLIBCryptSzEncrypt"},
		{"vexosdk", "VLIBIsPortConflict"},
		{"vexosdk", "VLIBPortRangeAdd"},
		{"vexosdk", "VLIBPortRangeCreate"},
		{"vexosdk", "VLIBPortRangeDestory"},
		{"vexosdk", "VLIBServiceIsEnabled"},
		{"vexosdk", "VLIBServiceStart"},
		{"vexosdk", "VLIBServiceStop"},
		{"vexosdk", "VLIBServicecfgRunKeySet"},
		{"vexosdk", "VLIBShareACLStatusGet"},
		{"vexosdk", "VLIBShareEncryptPathGet"},
		{"vexosdk", "VLIBShareGetValidUGList"},
		{"vexosdk", "VLIBShareIsAutoDecryptGet"},
		{"vexosdk", "VLIBSharePathGet"},
		{"vexosdk", "VolumePathParse"},
		{"vexosdk", "VolumePathParseEx"},
		{"vexosdk", "WINIQuery1"},
		{"vexosdk", "lunbkp_taskconfig_get"},
	};
	// The reference stays valid after the return because the vector is static. As the function is
	// inline, all source files that include this header share one table.
	return rows;
}

// Bound, but their library does not define them yet (the Windows domain join is being built):
// a row counts as landed once its library defines the name, and from then on is checked as the
// rows above are.
inline const std::vector<BoundName> &pending_names()
{
	// Kept apart from the table above so that a missing definition here can be told from one that
	// has been lost there. A name belongs in one table only.
	static const std::vector<BoundName> rows = {
		{"vexosdk", "VEXOWinJoin1"},
	};
	// Callers should loop over the rows rather than expect a first one, as the table may become
	// empty once its names have moved.
	return rows;
}

} // namespace vexo::test::backupapi
