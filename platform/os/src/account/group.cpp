// The local groups: "/etc/group" and the descriptions of "/etc/group_desc".
#include <cstdlib>
#include <cstring>
#include <string>

#include "account/account.h"
#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

using namespace vexo::os::account;

namespace {

// Shared by the lookups by name. find_row answers in three ways: negative for a failure, 0 for no
// such group, positive with row filled; only the middle case records group-not-found here.
int get_by_name(const char *fn, const char *szName, VEXOGROUP **ppGroup)
{
	if (const int code = vexo::os::enter(fn, {vexo::os::arg(szName)})) {
		VERR(code);
		return -1;
	}
	VCHECK_PARAM(szName && ppGroup, -1);
	Fields row;
	const int found = find_row(kGroup, szName, &row);
	if (found < 0)
		return -1;
	if (found == 0) {
		VERR(VEXO_ERR_GROUP_NOT_FOUND);
		return -1;
	}
	return group_record(row, ppGroup);
}

int get_by_gid(const char *fn, uint32_t gid, VEXOGROUP **ppGroup)
{
	if (const int code = vexo::os::enter(fn, {std::to_string(gid)})) {
		VERR(code);
		return -1;
	}
	VCHECK_PARAM(ppGroup, -1);
	Fields row;
	// The gid sits in column 2 of a group row (name, x, gid, members), counted from 0.
	const int found = find_row_by_id(kGroup, 2, gid, &row);
	if (found < 0)
		return -1;
	if (found == 0) {
		VERR(VEXO_ERR_GROUP_NOT_FOUND);
		return -1;
	}
	return group_record(row, ppGroup);
}

// Refuses null and empty text as well as any character of bad, since such a character would break
// the row or the member list that the text is written into.
bool plain(const char *text, const char *bad)
{
	return text && *text && !std::strpbrk(text, bad);
}

} // namespace

extern "C" int VEXOGroupEnum(VLIBSZLIST **ppList, int type)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOGroupEnum", {std::to_string(type)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(ppList && *ppList && type == 1, -1);
		Table group{kGroup, 0644, {}};
		if (!group.load())
			return -1;
		int n = 0;
		for (const Fields &row : group.rows) {
			// Rows with fewer than four columns are neither listed nor counted; VEXOGroupTotalNum
			// applies the same test, so the two numbers agree.
			if (row.size() < 4)
				continue;
			// A failed push ends the call with -1, without taking back the names pushed before it.
			if (VLIBCSzListPush(ppList, row[0].c_str()) < 0)
				return -1;
			n++;
		}
		return n;
	});
}

extern "C" int VEXOGroupGet(const char *szName, VEXOGROUP **ppGroup)
{
	return vexo::guard(-1, [&] { return get_by_name("VEXOGroupGet", szName, ppGroup); });
}

extern "C" int VEXOGroupGetLocal(const char *szName, VEXOGROUP **ppGroup)
{
	return vexo::guard(-1, [&] { return get_by_name("VEXOGroupGetLocal", szName, ppGroup); });
}

extern "C" int VEXOGroupGetLocalByGID(uint32_t gid, VEXOGROUP **ppGroup)
{
	return vexo::guard(-1, [&] { return get_by_gid("VEXOGroupGetLocalByGID", gid, ppGroup); });
}

extern "C" int VEXOGroupGetByGID(uint32_t gid, VEXOGROUP **ppGroup)
{
	return vexo::guard(-1, [&] { return get_by_gid("VEXOGroupGetByGID", gid, ppGroup); });
}

extern "C" int VEXOGroupGetGID(const char *szName, uint32_t *pGid)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(pGid, -1);
		VEXOGROUP *g = nullptr;
		// g is a temporary record, freed once the gid is copied out.
		if (get_by_name("VEXOGroupGetGID", szName, &g) < 0)
			return -1;
		*pGid = g->gid;
		VEXOGroupFree(g);
		return 0;
	});
}

// With szOld null the group is added; otherwise the row of szOld is replaced, which may rename it,
// change its gid and overwrite its whole member list.
extern "C" int VEXOGroupSet(const char *szOld, const VEXOGROUP *pGroup)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOGroupSet", {vexo::os::arg(szOld),
								      vexo::os::arg(pGroup ? pGroup->name : nullptr)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pGroup && plain(pGroup->name, ":,\n"), -1);
		std::string members;
		for (char **m = pGroup->rgszMember; m && *m; ++m) {
			if (!plain(*m, ":,\n")) {
				VERR(VLIBC_ERR_BAD_PARAM);
				return -1;
			}
			members += (members.empty() ? "" : ",") + std::string(*m);
		}
		Table group{kGroup, 0644, {}}, desc{kGroupDesc, 0644, {}};
		if (!group.load() || !desc.load())
			return -1;
		const int byName = group.find(pGroup->name), byGid = group.find_id(2, pGroup->gid);
		int at = -1;
		if (szOld) {
			at = group.find(szOld);
			if (at < 0) {
				VERR(VEXO_ERR_GROUP_NOT_FOUND);
				return -1;
			}
		}
		// The new name and gid may belong only to the row being replaced. On an add, at is -1, so
		// either hit is a conflict; on an update of row 3, a gid found in row 5 is one too.
		if ((byName >= 0 && byName != at) || (byGid >= 0 && byGid != at)) {
			VERR(0x1E00);
			return -1;
		}
		Fields row = {pGroup->name, "x", std::to_string(pGroup->gid), members};
		if (at >= 0) {
			// The description is keyed by name, so its row follows a rename. This must come before
			// the group row is overwritten, as the old name is read from there.
			if (const int d = desc.find(group.rows[static_cast<std::size_t>(at)][0]); d >= 0)
				desc.rows[static_cast<std::size_t>(d)][0] = pGroup->name;
			group.rows[static_cast<std::size_t>(at)] = row;
		} else {
			group.rows.push_back(row);
		}
		const bool ok = group.store() && desc.store();
		// Runs even when a store failed, because the group file may already have been rewritten by
		// then.
		drop_indexes();
		return ok ? 0 : -1;
	});
}

extern "C" int VEXOGroupDescGet(const char *szName, char **pszDesc, int *pcbDesc, int type)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOGroupDescGet", {vexo::os::arg(szName), std::to_string(type)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szName && pszDesc && pcbDesc, -1);
		// Both files as last read while their stamps hold, each looked up by name.
		Fields row;
		const int inGroup = find_row(kGroup, szName, &row);
		if (inGroup < 0)
			return -1;
		if (inGroup == 0) {
			VERR(VEXO_ERR_GROUP_NOT_FOUND);
			return -1;
		}
		const int inDesc = find_row(kGroupDesc, szName, &row);
		if (inDesc < 0)
			return -1;
		// A group without a description row succeeds with empty text.
		const std::string text = inDesc > 0 ? decode_colon(row[1]) : "";
		char *copy = ::strdup(text.c_str());
		if (!copy) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		// The old buffer is released with free, so *pszDesc must be null or malloc memory on
		// entry. Copying first leaves it intact if strdup fails.
		std::free(*pszDesc);
		*pszDesc = copy;
		*pcbDesc = static_cast<int>(text.size());
		return 0;
	});
}

extern "C" int VEXOGroupDescSet(const char *szName, const char *szDesc)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOGroupDescSet", {vexo::os::arg(szName), vexo::os::arg(szDesc)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szName && szDesc && !std::strchr(szDesc, '\n'), -1);
		Table group{kGroup, 0644, {}}, desc{kGroupDesc, 0644, {}};
		if (!group.load() || !desc.load())
			return -1;
		const int g = group.find(szName);
		if (g < 0) {
			VERR(VEXO_ERR_GROUP_NOT_FOUND);
			return -1;
		}
		// The description is keyed by the name as the group file spells it, not as the caller
		// does.
		const std::string name = group.rows[static_cast<std::size_t>(g)][0];
		// A colon would split the row, so it is encoded; a newline was refused above.
		Fields row = {name, encode_colon(szDesc)};
		if (const int d = desc.find(name); d >= 0)
			desc.rows[static_cast<std::size_t>(d)] = row;
		else
			desc.rows.push_back(row);
		const bool ok = desc.store();
		drop_indexes();
		return ok ? 0 : -1;
	});
}

extern "C" int VEXOGroupTotalNum(int type)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOGroupTotalNum", {std::to_string(type)})) {
			VERR(code);
			return -1;
		}
		Table group{kGroup, 0644, {}};
		if (!group.load())
			return -1;
		int n = 0;
		for (const Fields &row : group.rows)
			n += row.size() >= 4;
		return n;
	});
}

extern "C" int VEXOGroupIsReservedLocalGid(uint32_t gid)
{
	return vexo::guard(0, [&] {
		vexo::os::enter("VEXOGroupIsReservedLocalGid", {std::to_string(gid)});
		const std::string ranges = setting("reserved_gids");
		// An empty setting falls back to the built-in range.
		return in_ranges(ranges.empty() ? "0-99" : ranges, gid) ? 1 : 0;
	});
}

extern "C" void VEXOGroupFree(VEXOGROUP *pGroup)
{
	std::free(pGroup);
}
