/*
 * Resolves a uid or gid to its account's name, description and auth value: UidSet and GidSet both
 * delegate to find, which fills the object's fields through references.
 */
#include <string>
#include <vector>

#include "account/account.h"
#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexoos/account_info.hpp"

namespace {

// The first account of the id among every kind.
bool find(const char *fn, bool groups, uint32_t id, std::string &name, std::string &desc, int &auth)
{
	return vexo::guard(false, [&] {
		if (const int code = vexo::os::enter(fn, {std::to_string(id)})) {
			VERR(code);
			return false;
		}
		std::vector<vexo::os::account::Account> all;
		// The unresolved id is turned away before any accounts are loaded.
		if (id == VLIB_ACCOUNT_ID_UNRESOLVED || !vexo::os::account::accounts_of(groups, 1 | 2 | 8, all))
			return false;
		for (const auto &a : all)
			if (a.id == id) {
				// Outputs change only on a match, so a failed lookup leaves the object's earlier
				// values.
				name = a.name;
				desc = a.desc;
				auth = a.auth;
				return true;
			}
		VERR(groups ? VEXO_ERR_GROUP_NOT_FOUND : VEXO_ERR_USER_NOT_FOUND);
		return false;
	});
}

} // namespace

bool UserInfoFromUid::UidSet(uid_t uid)
{
	return find("UserInfoFromUid::UidSet", false, uid, name_, desc_, auth_);
}

bool GroupInfoFromGid::GidSet(gid_t gid)
{
	return find("GroupInfoFromGid::GidSet", true, gid, name_, desc_, auth_);
}
