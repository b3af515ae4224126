#include <cstddef>

#include "group/group_internal.h"
#include "vexocore/diag.h"
#include "vexosdk/nss.h"

extern "C" int VEXOGroupDbSyncTimeSet(VEXO_GROUP_DB *pDb)
{
	VCHECK_ARG(NULL != pDb, -1);
	using namespace vexo::account;
	const std::pair<VLIBBDB *, const char *> times[] = {
		{pDb->pdbName, kGroup}, {pDb->pdbDesc, kGroupDesc}, {pDb->pdbId, kGroup}};
	for (auto &[db, source] : times)
		if (conf_sync_time_set(db, source, VEXO_SRC_FILE, __LINE__) < 0)
			return -1;
	// Recorded only where the build read the list: a bound directory without a list must not
	// make every build fail.
	if (VEXOLDAPIsBinded(nullptr) == 1 && ldap_list_used(kLdapGroup) && VLIBCBdbFileSyncTimeSet(pDb->pdbName, kLdapGroup) < 0) {
		VLOG_ERR("VLIBCBdbFileSyncTimeSet(%s) failed " VERR_FMT, kLdapGroup, VERR_ARGS);
		return -1;
	}
	return 0;
}
