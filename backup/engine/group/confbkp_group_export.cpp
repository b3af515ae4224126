/*
 * Copies the machine's groups into the backup database, one row per group and one per member, and
 * registers the group service. The names are listed first and each group is then fetched by name,
 * so a group can disappear in between. The first failed insert ends the export with -1.
 */
#include <cstdlib>

#include "user/account_int.hpp"
#include "util/sqlite.hpp"
#include "vexo/guard.hpp"
#include "service_record.hpp"

extern "C" int VEXOConfbkpGroupExport(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp || !pConfbkp->pDb) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		VLIBSZLIST *list = VLIBCSzListAlloc(1024);
		if (!list) {
			CONFBKP_ERR("Out of memory!");
			return -1;
		}
		const int n = VEXOGroupEnum(&list, 1);
		if (n == -1) {
			CONFBKP_ERR("VEXOGroupEnum Error!");
			VLIBCSzListFree(list);
			return -1;
		}
		VEXOGROUP *group = nullptr;
		int result = 0;
		for (int i = 0; i < n && result == 0; i++) {
			const char *name = VLIBCSzListGet(list, i);
			if (VEXOGroupGet(name, &group) < 0) {
				// Only a group deleted since the listing is passed over; other lookup errors end
				// the export.
				if (VLIBCErrGet() == VEXO_ERR_GROUP_NOT_FOUND)
					continue; // vanished meanwhile
				result = -1;
				break;
			}
			char *desc = nullptr;
			int cb = 0;
			if (VEXOGroupDescGet(name, &desc, &cb, 1) != 0) {
				// A missing description is not worth losing the group for, so it is stored as an
				// empty text.
				CONFBKP_ERR("VEXOGroupGetDesc failed for [%s].", name);
				std::free(desc);
				desc = nullptr;
			}
			if (CONFBKP_SQL_RUN(pConfbkp, "insert into confbkp_group_tb values(?,?,?)", group->name, group->gid,
					    desc ? desc : "") != 0) {
				CONFBKP_ERR("Cann't insert group table: %s %s", "insert into confbkp_group_tb", name);
				result = -1;
			}
			std::free(desc);
			// The member array ends with a null pointer, and a failed group insert keeps this loop
			// from starting.
			for (char **m = group->rgszMember; result == 0 && m && *m; ++m)
				if (CONFBKP_SQL_RUN(pConfbkp, "insert into confbkp_group_member_list_tb values(?,?)", group->name,
						    *m) != 0) {
					CONFBKP_ERR("Cann't insert group member list table: %s %s",
						    "insert into confbkp_group_member_list_tb", name);
					result = -1;
				}
		}
		if (result != 0)
			CONFBKP_ERR("Failed to ConfbkpGroupDBInsert!");
		VEXOGroupFree(group);
		VLIBCSzListFree(list);
		return result;
	});
}

namespace {

constexpr vexo::confbkp::ConfbkpService kGroup = {
	.key = "group",
	.text = "controlpanel:leaf_group",
	.rank = 20,
	.exportFn = VEXOConfbkpGroupExport,
	.importFn = VEXOConfbkpGroupImport,
	.logEvent = 0x12100014,
	.importRank = 20,
	.tree = vexo::confbkp::TreeGroup::Accounts,
};
CONFBKP_SERVICE(kGroup);

} // namespace
