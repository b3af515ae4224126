/*
 * Lists the user or group accounts whose name contains a substring, handing one page of them to a
 * callback. Both exported calls go through enumerate, which loads the accounts, filters them with
 * holds and returns how many matched, or -1 on failure.
 */
#include <cstring>

#include <string>
#include <vector>

#include "account/account.h"
#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

using vexo::os::account::Account;

bool holds(const std::string &name, const char *sub, bool no_case)
{
	// A null or empty substring matches every name.
	if (!sub || !*sub)
		return true;
	return no_case ? ::strcasestr(name.c_str(), sub) != nullptr : name.find(sub) != std::string::npos;
}

int enumerate(const char *fn, bool groups, int authTypes, int flags, int offset, int limit, const char *szSubstr,
	      int bNoCase, VLIB_ACCOUNT_ENUM_FUNC func, void *pArg)
{
	if (const int code = vexo::os::enter(fn, {std::to_string(authTypes), std::to_string(flags), std::to_string(offset),
						  std::to_string(limit), vexo::os::arg(szSubstr),
						  std::to_string(bNoCase)})) {
		VERR(code);
		return -1;
	}
	VCHECK_PARAM(func && flags == 0 && offset >= 0, -1);
	std::vector<Account> all;
	if (!vexo::os::account::accounts_of(groups, authTypes, all))
		return -1;
	int total = 0;
	bool open = true;
	for (const Account &a : all) {
		if (!holds(a.name, szSubstr, bNoCase))
			continue;
		const int at = total++;
		// Matches are numbered from 0: offset 2 with limit 3 reports 2, 3 and 4, and a negative
		// limit has no end. Skipping instead of breaking keeps total counting after func has asked
		// to stop.
		if (!open || at < offset || (limit >= 0 && at - offset >= limit))
			continue;
		// info points into all, which dies on return, so func must copy what it keeps.
		const VLIB_ACCOUNT_INFO info = {a.name.c_str(), a.id, a.desc.c_str(), a.auth};
		open = func(&info, pArg) >= 0;
	}
	return total;
}

} // namespace

extern "C" int VLIBUserInfoEnumBySubstr(int authTypes, int flags, int offset, int limit, const char *szSubstr,
					int bNoCase, VLIB_ACCOUNT_ENUM_FUNC func, void *pArg)
{
	return vexo::guard(-1, [&] {
		return enumerate("VLIBUserInfoEnumBySubstr", false, authTypes, flags, offset, limit, szSubstr, bNoCase,
				 func, pArg);
	});
}

extern "C" int VLIBGroupInfoEnumBySubstr(int authTypes, int flags, int offset, int limit, const char *szSubstr,
					 int bNoCase, VLIB_ACCOUNT_ENUM_FUNC func, void *pArg)
{
	return vexo::guard(-1, [&] {
		return enumerate("VLIBGroupInfoEnumBySubstr", true, authTypes, flags, offset, limit, szSubstr, bNoCase,
				 func, pArg);
	});
}
