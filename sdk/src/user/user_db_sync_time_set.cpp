#include <cstddef>
#include "user/user_internal.h"
#include "vexocore/diag.h"
#include "vexosdk/nss.h"

extern "C" int VEXOUserDbSyncTimeSet(VEXO_USER_DB *pDb)
{
	VCHECK_ARG(NULL != pDb, -1);
	using namespace vexo::account;
	const std::pair<VLIBBDB *, const char *> times[] = {
		{pDb->pdbName, kPasswd}, {pDb->pdbMisc, kVexoUser}, {pDb->pdbUid, kPasswd}, {pDb->pdbShadow, kShadow}};
	for (auto &[db, source] : times)
		if (conf_sync_time_set(db, source, VEXO_SRC_FILE, __LINE__) < 0)
			return -1;
	// Recorded only where the build read the list: a bound directory without a list must not
	// make every build fail.
	if (VEXOLDAPIsBinded(nullptr) == 1 && ldap_list_used(kLdapUser) && VLIBCBdbFileSyncTimeSet(pDb->pdbName, kLdapUser) < 0) {
		VLOG_ERR("VLIBCBdbFileSyncTimeSet(%s) failed " VERR_FMT, kLdapUser, VERR_ARGS);
		return -1;
	}
	return 0;
}
