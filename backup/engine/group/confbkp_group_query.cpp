/*
 * Reads a group from the backup database, either as a full record with its members or as the gid
 * alone, and releases such records. The full query builds the record in a local variable, first
 * the group's own fields and then the members, and hands it over only when both reads succeed.
 * After that the caller owns its strings and list.
 */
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
	// Frees the contents only, since the struct belongs to the caller. Clearing it afterwards
	// keeps a second call from freeing the same pointers again.
	std::free(pGroup->name);
	std::free(pGroup->description);
	VLIBCSzListFree(pGroup->pMembers);
	*pGroup = {};
	return 0;
}

namespace {

// The group's record from its rows of the group table (the last good row counts): false (logged)
// at a bad row. A group without rows gets empty texts.
bool read_group(VEXO_CONFBKP *pConfbkp, const char *szName, ConfBkpGroupInfo &g)
{
	char **table = nullptr;
	int rows = 0, cols = 0;
	static const char kGroups[] = "SELECT * FROM 'confbkp_group_tb' where name = ?;";
	if (vexo::confbkp::sql_query(pConfbkp->pDb, kGroups, {szName}, &table, &rows, &cols) != 0) {
		CONFBKP_ERR("Failed to query database, SQL command=[%s].", kGroups);
		return false;
	}
	const char *bad = nullptr;
	for (int r = 1; r <= rows && !bad; r++) {
		const char *name = ConfBkpDBGetValue(table, rows, cols, r, "name");
		const char *gid = ConfBkpDBGetValue(table, rows, cols, r, "gid");
		const char *desc = ConfBkpDBGetValue(table, rows, cols, r, "description");
		// strtoul leaves end at the first character it did not read, so "100" passes and "100x" is
		// refused. An empty text has to be tested separately because end would stand at its
		// terminator too.
		char *end = nullptr;
		if (!name || !*name)
			bad = "Got a bad group name!";
		else if (!gid || !*gid || (std::strtoul(gid, &end, 10), *end))
			bad = "Got a bad gid!";
		else if (!desc)
			bad = "Got a bad group description!";
		else {
			// A further good row replaces the strings of the one before, so those are freed first.
			std::free(g.name);
			std::free(g.description);
			g.name = ::strdup(name);
			g.description = ::strdup(desc);
			g.gid = static_cast<unsigned>(std::strtoul(gid, nullptr, 10));
			if (!g.name || !g.description)
				throw std::bad_alloc();
		}
	}
	// The message in bad is a string literal and does not point into the table, so it can still be
	// logged after this.
	ConfBkpDBResultFree(table, rows, cols);
	if (bad) {
		CONFBKP_ERR("%s", bad);
		return false;
	}
	if (!g.name && !(g.name = ::strdup("")))
		throw std::bad_alloc();
	if (!g.description && !(g.description = ::strdup("")))
		throw std::bad_alloc();
	return true;
}

// The group's members from the member table into its list: false (logged) at a bad row.
bool read_members(VEXO_CONFBKP *pConfbkp, const char *szName, ConfBkpGroupInfo &g)
{
	// The list is stored in the record at once, so a later failure leaves it where the caller's
	// cleanup releases it.
	if (!(g.pMembers = VLIBCSzListAlloc(1024))) {
		CONFBKP_ERR("Fail to malloc list");
		return false;
	}
	char **table = nullptr;
	int rows = 0, cols = 0;
	static const char kMembers[] = "SELECT * FROM 'confbkp_group_member_list_tb' where group_name = ?;";
	if (vexo::confbkp::sql_query(pConfbkp->pDb, kMembers, {szName}, &table, &rows, &cols) != 0) {
		CONFBKP_ERR("Failed to query database, SQL command=[%s].", kMembers);
		return false;
	}
	bool ok = true;
	for (int r = 1; r <= rows && ok; r++) {
		const char *m = ConfBkpDBGetValue(table, rows, cols, r, "member_name");
		if (!m || !*m) {
			CONFBKP_ERR("Got a bad group name! i=[%d]", r);
			// Ends the loop through its condition instead of returning, so the result table is
			// still freed below.
			ok = false;
		} else if (VLIBCSzListPush(&g.pMembers, m) < 0) {
			ok = false;
		}
	}
	ConfBkpDBResultFree(table, rows, cols);
	return ok;
}

} // namespace

extern "C" int VEXOConfbkpGroupQuery(VEXO_CONFBKP *pConfbkp, const char *szName, ConfBkpGroupInfo *pGroup)
{
	if (!pConfbkp || !pConfbkp->pDb || !szName || !pGroup) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		// The member query filters by group_name, which this index covers. The result is ignored,
		// as the query does not depend on it.
		vexo::confbkp::account::ensure_index(pConfbkp, "confbkp_group_member_list_tb",
						     "confbkp_group_member_list_tb_group_name", "group_name");
		ConfBkpGroupInfo g{};
		if (!read_group(pConfbkp, szName, g) || !read_members(pConfbkp, szName, g)) {
			VEXOConfbkpGroupDestory(&g);
			return -1;
		}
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
		// Only an unknown name is logged here, but a failed lookup returns -1 as well.
		if (rc == 0)
			CONFBKP_ERR("User db error, cmd=[select gid where name], resultSet.row=[%d]", 0);
		if (rc != 1)
			return -1;
		// Nothing but the gid is written; the other fields of the caller's record stay as they
		// were.
		pGroup->gid = gid;
		return 0;
	});
}
