#include <cstdlib>
#include <cstring>

#include "user/account_int.hpp"
#include "util/sqlite.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_sql.h"

extern "C" int VEXOConfbkpGroupDestory(ConfBkpGroupInfo *pGroup)
{
	if (!pGroup) {
		CONFBKP_ERR("Input bad parameter!");
		return -1;
	}
	std::free(pGroup->name);
	std::free(pGroup->description);
	VLIBCSzListFree(pGroup->pMembers);
	*pGroup = {};
	return 0;
}

extern "C" int VEXOConfbkpGroupQuery(VEXO_CONFBKP *pConfbkp, const char *szName, ConfBkpGroupInfo *pGroup)
{
	if (!pConfbkp || !pConfbkp->pDb || !szName || !pGroup) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		vexo::confbkp::account::ensure_index(pConfbkp, "confbkp_group_member_list_tb",
						     "confbkp_group_member_list_tb_group_name", "group_name");
		ConfBkpGroupInfo g{};
		auto fail = [&] {
			VEXOConfbkpGroupDestory(&g);
			return -1;
		};
		char **table = nullptr;
		int rows = 0, cols = 0;
		static const char kGroups[] = "SELECT * FROM 'confbkp_group_tb' where name = ?;";
		if (vexo::confbkp::sql_query(pConfbkp->pDb, kGroups, {szName}, &table, &rows, &cols) != 0) {
			CONFBKP_ERR("Failed to query database, SQL command=[%s].", kGroups);
			return -1;
		}
		const char *bad = nullptr;
		for (int r = 1; r <= rows && !bad; r++) {
			const char *name = ConfBkpDBGetValue(table, rows, cols, r, "name");
			const char *gid = ConfBkpDBGetValue(table, rows, cols, r, "gid");
			const char *desc = ConfBkpDBGetValue(table, rows, cols, r, "description");
			char *end = nullptr;
			if (!name || !*name)
				bad = "name";
			else if (!gid || !*gid || (std::strtoul(gid, &end, 10), *end))
				bad = "gid";
			else if (!desc)
				bad = "desc";
			else {
				std::free(g.name);
				std::free(g.description);
				g.name = ::strdup(name);
				g.description = ::strdup(desc);
				g.gid = static_cast<unsigned>(std::strtoul(gid, nullptr, 10));
				if (!g.name || !g.description)
					throw std::bad_alloc();
			}
		}
		ConfBkpDBResultFree(table, rows, cols);
		if (bad) {
			if (bad[0] == 'n')
				CONFBKP_ERR("Got a bad group name!");
			else if (bad[0] == 'g')
				CONFBKP_ERR("Got a bad gid!");
			else
				CONFBKP_ERR("Got a bad group description!");
			return fail();
		}
		if (!g.name && !(g.name = ::strdup("")))
			throw std::bad_alloc();
		if (!g.description && !(g.description = ::strdup("")))
			throw std::bad_alloc();
		if (!(g.pMembers = VLIBCSzListAlloc(1024))) {
			CONFBKP_ERR("Fail to malloc list");
			return fail();
		}
		static const char kMembers[] = "SELECT * FROM 'confbkp_group_member_list_tb' where group_name = ?;";
		if (vexo::confbkp::sql_query(pConfbkp->pDb, kMembers, {szName}, &table, &rows, &cols) != 0) {
			CONFBKP_ERR("Failed to query database, SQL command=[%s].", kMembers);
			return fail();
		}
		int result = 0;
		for (int r = 1; r <= rows && result == 0; r++) {
			const char *m = ConfBkpDBGetValue(table, rows, cols, r, "member_name");
			if (!m || !*m) {
				CONFBKP_ERR("Got a bad group name! i=[%d]", r);
				result = -1;
			} else if (VLIBCSzListPush(&g.pMembers, m) < 0) {
				result = -1;
			}
		}
		ConfBkpDBResultFree(table, rows, cols);
		if (result < 0)
			return fail();
		*pGroup = g;
		return 0;
	});
}

extern "C" int ConfBkpGetGidByName(VEXO_CONFBKP *pConfbkp, const char *szName, ConfBkpGroupInfo *pGroup)
{
	if (!pConfbkp || !pConfbkp->pDb || !szName || !pGroup) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		uint32_t gid = 0;
		const int rc = vexo::confbkp::account::id_of_name(pConfbkp, true, szName, &gid, VEXO_SRC_FILE, __LINE__);
		if (rc == 0)
			CONFBKP_ERR("User db error, cmd=[select gid where name], resultSet.row=[%d]", 0);
		if (rc != 1)
			return -1;
		pGroup->gid = gid;
		return 0;
	});
}
