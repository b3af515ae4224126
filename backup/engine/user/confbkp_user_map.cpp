/*
 * Translates backed-up account names and uids into present ones. A name leads to its uid in the
 * backup database, and the local account with that uid supplies the current name, so renames made
 * during or after the restore are followed. The list and string forms build on the single lookups
 * and leave out entries they cannot resolve. Returned strings come from strdup and belong to the
 * caller.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "user/account_int.hpp"
#include "vexo/guard.hpp"

using namespace vexo::confbkp::account;

extern "C" int VEXOConfbkpUserMapOne(VEXO_CONFBKP *pConfbkp, const char *szOldName, char **pszNewName)
{
	VCHECK_ARG(((void *)0) != szOldName, -1);
	VCHECK_ARG(NULL != pszNewName, -1);
	VCHECK_ARG(pConfbkp != nullptr && pConfbkp->pDb != nullptr, -1);
	return vexo::guard(-1, [&] {
		// Callers such as the list form repeat this lookup for each name, so the name column gets
		// an index first.
		ensure_index(pConfbkp, "confbkp_user_tb", "confbkp_user_tb_name", "name");
		uint32_t uid = 0;
		const int rc = id_of_name(pConfbkp, false, szOldName, &uid, VEXO_SRC_FILE, __LINE__);
		if (rc < 0)
			return -1;
		std::string name = szOldName; // not a local account of the backup (a domain account)
		if (rc == 1) {
			VEXOUSER *u = nullptr;
			// A uid known to the backup but absent locally is a failure, unlike a name the backup
			// does not know, which is returned unchanged.
			if (VEXOUserGetLocalByUID(uid, &u) < 0)
				return -1;
			name = u->name;
			VEXOUserFree(u);
		}
		char *copy = ::strdup(name.c_str());
		if (!copy) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		*pszNewName = copy;
		return 0;
	});
}

extern "C" int VEXOConfbkpUserMapList(VEXO_CONFBKP *pConfbkp, VLIBSZLIST *pNames, VLIBSZLIST **ppOut)
{
	VCHECK_ARG(pConfbkp != nullptr && pNames != nullptr && ppOut != nullptr && *ppOut != nullptr, -1);
	return vexo::guard(-1, [&] {
		for (int i = 0; i < pNames->nItem; i++) {
			char *to = nullptr;
			// A name that fails to map is left out, so the output can be shorter than the input
			// and positions need not match.
			if (VEXOConfbkpUserMapOne(pConfbkp, VLIBCSzListGet(pNames, i), &to) < 0)
				continue;
			const int rc = VLIBCSzListPush(ppOut, to);
			std::free(to);
			if (rc < 0)
				return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpUserMapSzNames(VEXO_CONFBKP *pConfbkp, const char *szSep, char **pszNames)
{
	return ConfbkpStrSepTrans(VEXOConfbkpUserMapList, pConfbkp, szSep, pszNames);
}

namespace {

bool joined(const VLIBSZLIST *list, const char *sep, char **out)
{
	std::string text;
	for (int i = 0; i < list->nItem; i++)
		text += (i ? sep : "") + std::string(VLIBCSzListGet(list, i));
	char *copy = ::strdup(text.c_str());
	if (!copy) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return false;
	}
	*out = copy;
	return true;
}

} // namespace


extern "C" int ConfBkpUserNameListToSzUids(const VLIBSZLIST *pNames, const char *szSep, char **pszUids)
{
	VCHECK_ARG(pNames != nullptr && szSep != nullptr && pszUids != nullptr, -1);
	return vexo::guard(-1, [&] {
		std::string text;
		VEXOUSER *u = nullptr;
		bool first = true;
		// The flag, not the index, decides on the separator, because unknown names are skipped. If
		// the first of three is unknown and the others have uids 1026 and 1030, a comma gives
		// 1026,1030 with no leading comma.
		for (int i = 0; i < pNames->nItem; i++) {
			if (VEXOUserGet(VLIBCSzListGet(pNames, i), &u) < 0)
				continue;
			text += (first ? "" : szSep) + std::to_string(u->uid);
			first = false;
		}
		VEXOUserFree(u);
		char *copy = ::strdup(text.c_str());
		if (!copy) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		*pszUids = copy;
		return 0;
	});
}

extern "C" int ConfBkpUidListToUserNameList(const VLIBSZLIST *pUids, VLIBSZLIST **ppOut)
{
	VCHECK_ARG(pUids != nullptr && ppOut != nullptr && *ppOut != nullptr, -1);
	return vexo::guard(-1, [&] {
		VEXOUSER *u = nullptr;
		int result = 0;
		for (int i = 0; i < pUids->nItem && result == 0; i++) {
			const char *item = VLIBCSzListGet(pUids, i);
			// strtoul reports overflow through errno, which it does not reset on success. The test
			// below also rejects an empty item, trailing characters as in 12x, and values beyond
			// 32 bits. Such items are logged and skipped.
			errno = 0;
			char *end = nullptr;
			const unsigned long uid = std::strtoul(item, &end, 10);
			if (!*item || errno || *end || uid > 0xFFFFFFFFul) {
				CONFBKP_ERR("Fail to strtoul() with pUidList->pszItem[i]=[%s]", item);
				continue;
			}
			if (VEXOUserGetByUID(static_cast<uint32_t>(uid), &u) == 0 && VLIBCSzListPush(ppOut, u->name) < 0)
				result = -1;
		}
		VEXOUserFree(u);
		return result;
	});
}

extern "C" int ConfBkpSzUidsToSzUserNames(const char *szUids, const char *szSep, char **pszNames)
{
	VCHECK_ARG(szSep != nullptr && *szSep && pszNames != nullptr, -1);
	return vexo::guard(-1, [&] {
		VLIBSZLIST *in = VLIBCSzListAlloc(1024), *out = VLIBCSzListAlloc(1024);
		int result = in && out ? 0 : -1;
		if (result == 0 && szUids) {
			const std::string text = szUids;
			std::size_t at = 0;
			// Each character of szSep separates on its own, and empty pieces are dropped:
			// 1026,,1030 gives two items. The output is joined with the whole szSep string. A null
			// or empty input yields an empty string.
			while (result == 0 && at <= text.size() && !text.empty()) {
				std::size_t end = text.find_first_of(szSep, at);
				if (end == std::string::npos)
					end = text.size();
				if (end > at && VLIBCSzListPush(&in, text.substr(at, end - at).c_str()) < 0)
					result = -1;
				at = end + 1;
			}
		}
		if (result == 0)
			result = ConfBkpUidListToUserNameList(in, &out);
		if (result == 0 && !joined(out, szSep, pszNames))
			result = -1;
		VLIBCSzListFree(in);
		VLIBCSzListFree(out);
		return result;
	});
}
