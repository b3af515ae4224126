/*
 * Fills an open set of user indexes from the account files. The name index takes both passwd and
 * the LDAP list, and the passwd step writes the uid index beside it. The current uid marker and
 * the sync times come after the build steps, so a failed step returns before the indexes are
 * marked as in step with their files.
 */
#include <cstddef>
#include <cstring>
#include <string>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

using namespace vexo::account;

// "/etc/passwd": the uid entry, then the name entry.
int insert_passwd(VLIBBDB *pdbName, const char *szKey, int cbKey, const char *szLine, int cbLine, void *pData)
{
	auto *pdbUid = static_cast<VLIBBDB *>(pData);
	uint32_t uid = 0;
	// A line without a valid id goes into neither index. The result is 0 because
	// VEXODbBuildFromConf stops only at a negative one.
	if (!third_field_id(szLine, &uid)) {
		VERR(VLIBC_ERR_MALFORMED);
		VLOG_ERR("%s format error, skip this line " VERR_FMT, kPasswd, VERR_ARGS);
		return 0;
	}
	const std::string key = id_key(uid);
	// A uid entry holds the name key, not the line, so a lookup by uid needs a second one in the
	// name index.
	if (VLIBCBdbSet(pdbUid, key.data(), static_cast<int>(key.size()), szKey, cbKey) < 0 ||
	    VLIBCBdbSet(pdbName, szKey, cbKey, szLine, cbLine) < 0) {
		VLOG_ERR("VLIBCBdbSet(%s) failed " VERR_FMT, szKey, VERR_ARGS);
		return -1;
	}
	return 1;
}

// The LDAP list: "name:" lines become passwd-shaped lines with uid and gid -1.
int insert_ldap(VLIBBDB *pdbName, const char *szKey, int cbKey, const char *szLine, int, void *)
{
	return insert_ldap_entry(pdbName, szKey, cbKey, szLine, "x:-1:-1:::", VEXO_SRC_FILE, __LINE__);
}

int insert_shadow(VLIBBDB *pdb, const char *szKey, int cbKey, const char *szLine, int cbLine, void *)
{
	return VEXOUserInsertShadow(pdb, szKey, cbKey, szLine, cbLine);
}

} // namespace

extern "C" int VEXOUserDbBuild(VEXO_USER_DB *pDb)
{
	VCHECK_ARG(NULL != pDb, -1);
	return vexo::guard(-1, [&] {
		// The numbers match the field counts of the files, 7 for passwd and 9 for shadow. The misc
		// step has no handler, which VEXODbBuildFromConf takes as storing the line unchanged.
		const BuildStep steps[] = {
			{pDb->pdbName, kPasswd, 7, insert_passwd, pDb->pdbUid, true},
			{pDb->pdbName, kLdapUser, 2, insert_ldap, nullptr, ldap_list_used(kLdapUser)},
			{pDb->pdbMisc, kVexoUser, 3, nullptr, nullptr, true},
			{pDb->pdbShadow, kShadow, 9, insert_shadow, nullptr, true},
		};
		if (run_build_steps(steps, 4, VEXO_SRC_FILE, __LINE__) < 0)
			return -1;
		if (store_current_index(pDb->pdbUid, kVexoUser, "_@UID__INDEX@_", 1024, 20000, "#CURRENT_UID") < 0)
			return -1;
		return VEXOUserDbSyncTimeSet(pDb);
	});
}
