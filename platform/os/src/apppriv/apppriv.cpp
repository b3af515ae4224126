// Application privilege rules, one "type id application allow deny" row each (address lists
// joined with ","), and the account privileges of the older form.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "journal/journal.h"
#include "text/text.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexoos/account.h"
#include "vexoos/apppriv.h"
#include "vexosdk/user.h"

namespace {

constexpr char kRules[] = "/var/lib/vexoos/app_privilege";
constexpr char kUserApps[] = "/var/lib/vexoos/user_privilege";
constexpr char kDefaultApps[] = "/var/lib/vexoos/user_privilege_default";
// The index is the bit number VLIBUserPrivilegeConvertOld tests, so entries must keep their
// places.
constexpr const char *kOldApps[] = {"VEXO.Foliarium", "VEXO.Lumarium", "VEXO.Audio", "VEXO.Download",
				    "VEXO.Surveillance"};

using vexo::os::Row;

// Rows "type id application allow deny", known by type, id and application.
const vexo::os::RowFile &rules()
{
	// Each row has 5 columns, the first 3 being its key. The static object is built on the first
	// call and shared from then on.
	static const vexo::os::RowFile file(kRules, 5, 3);
	return file;
}

std::string joined(const VLIBSZLIST *list)
{
	std::string out;
	for (int i = 0; list && i < list->nItem; i++)
		out += (i ? "," : "") + std::string(VLIBCSzListGet(list, i));
	return out;
}

// Empty items are skipped, so "a,,b" and "a,b," both give a and b, and an empty text pushes
// nothing. The list goes by address through every push, so the caller must go on using *list
// afterwards.
bool push_split(VLIBSZLIST **list, const std::string &text, char sep)
{
	for (std::size_t at = 0; !text.empty();) {
		const std::size_t end = text.find(sep, at);
		const std::string item = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
		if (!item.empty() && VLIBCSzListPush(list, item.c_str()) < 0)
			return false;
		if (end == std::string::npos)
			break;
		at = end + 1;
	}
	return true;
}

bool plain_list(const VLIBSZLIST *list)
{
	for (int i = 0; list && i < list->nItem; i++) {
		const char *s = VLIBCSzListGet(list, i);
		// Lists are joined with commas in one column; a comma within an item would come back as
		// two items.
		if (!vexo::os::plain_text(s) || std::strchr(s, ','))
			return false;
	}
	return true;
}

Row row_of(const VLIBAPPPRIV_RULE *r)
{
	return {std::to_string(r->type), std::to_string(r->id), r->szApp, joined(r->pAllow), joined(r->pDeny)};
}

void *rule_copy(const void *item)
{
	const auto *from = static_cast<const VLIBAPPPRIV_RULE *>(item);
	VLIBAPPPRIV_RULE *to = VLIBAppPrivRuleAlloc();
	if (!to)
		return nullptr;
	to->type = from->type;
	to->id = from->id;
	// A null application stays null and counts as success. After any failure ok stops the
	// remaining copies and the half-filled rule is freed whole.
	bool ok = !from->szApp || (to->szApp = ::strdup(from->szApp));
	for (int i = 0; ok && from->pAllow && i < from->pAllow->nItem; i++)
		ok = VLIBCSzListPush(&to->pAllow, VLIBCSzListGet(from->pAllow, i)) >= 0;
	for (int i = 0; ok && from->pDeny && i < from->pDeny->nItem; i++)
		ok = VLIBCSzListPush(&to->pDeny, VLIBCSzListGet(from->pDeny, i)) >= 0;
	if (!ok) {
		VLIBAppPrivRuleFree(to);
		return nullptr;
	}
	return to;
}

void rule_free(void *item)
{
	VLIBAppPrivRuleFree(static_cast<VLIBAPPPRIV_RULE *>(item));
}

// Appends the stored rules, or only the default ones.
int append_rules(VLIBCDLIST *list, bool defaults_only)
{
	bool ok = true;
	const bool read = rules().each([&](const Row &row) {
		// This callback returns nothing and so cannot end the walk; once ok is false the remaining
		// rows are passed over. Type 2 marks a default rule.
		if (!ok || (defaults_only && row[0] != "2"))
			return;
		VLIBAPPPRIV_RULE *r = VLIBAppPrivRuleAlloc();
		if (!r) {
			ok = false;
			return;
		}
		r->type = static_cast<RULE_TYPE>(std::atoi(row[0].c_str()));
		r->id = static_cast<uint32_t>(std::strtoul(row[1].c_str(), nullptr, 10));
		ok = (r->szApp = ::strdup(row[2].c_str())) && push_split(&r->pAllow, row[3], ',') &&
		     push_split(&r->pDeny, row[4], ',') && VLIBCDListAppend(list, r) == 0;
		// r is freed whether or not it was appended, so the list must hold a copy of its own;
		// rule_copy, given to lists by VLIBAppPrivDListAlloc, makes it. Lists passed in should
		// come from there.
		VLIBAppPrivRuleFree(r);
		if (!ok)
			VERR(VLIBC_ERR_NO_MEMORY);
	});
	return read && ok ? 0 : -1;
}

// Removes the stored rules whose type and id (and application, when given) are those of a drop.
int remove_rules(const std::vector<Row> &drops)
{
	return rules().change(drops, {}) ? 0 : -1;
}

int each_rule(VLIBCDLIST *list, int (*fn)(void *, void *), void *arg)
{
	return VLIBCDListForEach(list, fn, arg);
}

// Returns a new list that the caller must free, or null with the error recorded and the partial
// list released.
VLIBSZLIST *list_from(const std::string &text, char sep)
{
	VLIBSZLIST *list = VLIBCSzListAlloc(512);
	if (!list || !push_split(&list, text, sep)) {
		VLIBCSzListFree(list);
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	return list;
}

} // namespace

extern "C" VLIBAPPPRIV_RULE *VLIBAppPrivRuleAlloc(void)
{
	return vexo::guard(static_cast<VLIBAPPPRIV_RULE *>(nullptr), [&]() -> VLIBAPPPRIV_RULE * {
		// Zeroed memory lets VLIBAppPrivRuleFree handle a half-built rule: szApp is null until it
		// is set.
		auto *r = static_cast<VLIBAPPPRIV_RULE *>(std::calloc(1, sizeof(VLIBAPPPRIV_RULE)));
		if (r) {
			r->pAllow = VLIBCSzListAlloc(256);
			r->pDeny = VLIBCSzListAlloc(256);
		}
		if (!r || !r->pAllow || !r->pDeny) {
			VLIBAppPrivRuleFree(r);
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		return r;
	});
}

extern "C" void VLIBAppPrivRuleFree(VLIBAPPPRIV_RULE *pRule)
{
	// Accepting null lets VLIBAppPrivRuleAlloc call this even when its first allocation failed.
	if (!pRule)
		return;
	std::free(pRule->szApp);
	VLIBCSzListFree(pRule->pAllow);
	VLIBCSzListFree(pRule->pDeny);
	std::free(pRule);
}

extern "C" VLIBCDLIST *VLIBAppPrivDListAlloc(void)
{
	return vexo::guard(static_cast<VLIBCDLIST *>(nullptr), [&]() -> VLIBCDLIST * {
		if (const int code = vexo::os::enter("VLIBAppPrivDListAlloc", {})) {
			VERR(code);
			return nullptr;
		}
		// The list is given the copy and free functions for rules, so it can own its items apart
		// from those of the caller.
		return vexo::across([&] { return VLIBCDListAlloc(rule_copy, rule_free); });
	});
}

extern "C" int VLIBAppPrivRuleList(VLIBCDLIST *pList)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBAppPrivRuleList", {})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pList, -1);
		return append_rules(pList, false);
	});
}

extern "C" int VLIBAppPrivRuleDefaultGet(VLIBCDLIST *pList)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBAppPrivRuleDefaultGet", {})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pList, -1);
		return append_rules(pList, true);
	});
}

extern "C" int VLIBAppPrivRuleSet(VLIBCDLIST *pList)
{
	return vexo::guard(-1, [&] {
		std::vector<Row> add;
		// The rules are gathered before enter so that the journal text can name them. A null list
		// or an unfit rule only shows in walked here, and is refused after enter has run.
		const int walked = pList ? each_rule(pList,
						     [](void *item, void *arg) {
							     const auto *r = static_cast<const VLIBAPPPRIV_RULE *>(item);
							     // The application is part of the row's key, so a rule without one
							     // cannot be stored; -1 marks the walk as failed.
							     if (!r->szApp || !*r->szApp || !vexo::os::plain_text(r->szApp) ||
								 !plain_list(r->pAllow) || !plain_list(r->pDeny))
								     return -1;
							     static_cast<std::vector<Row> *>(arg)->push_back(row_of(r));
							     return 0;
						     },
						     &add)
					 : -1;
		std::string what;
		// Type 0, id 1026, application app, allowing a and b and denying none reads
		// 0/1026/app/a,b/.
		for (const Row &r : add)
			what += (what.empty() ? "" : ";") + r[0] + "/" + r[1] + "/" + r[2] + "/" + r[3] + "/" + r[4];
		if (const int code = vexo::os::enter("VLIBAppPrivRuleSet", {what})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(walked == 0, -1);
		return rules().change({}, add) ? 0 : -1;
	});
}

extern "C" int VLIBAppPrivRuleDel(VLIBCDLIST *pList)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBAppPrivRuleDel", {pList ? std::to_string(pList->count) : "(null)"})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pList, -1);
		std::vector<Row> drops;
		// Only type, id and application are taken; the address lists of a rule play no part in
		// what is removed.
		for (const VLIBCDLIST_NODE *n = pList->pHead; n; n = n->next) {
			const auto *r = static_cast<const VLIBAPPPRIV_RULE *>(n->pItem);
			if (r->szApp) // a rule without application names no stored rule
				drops.push_back({std::to_string(r->type), std::to_string(r->id), r->szApp});
		}
		return remove_rules(drops);
	});
}

extern "C" int VLIBAppPrivUserDel(const char *szName)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBAppPrivUserDel", {vexo::os::arg(szName)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szName, -1);
		VEXOUSER *user = nullptr;
		// Rules store the uid, not the name, so the account must still exist when its rules are
		// removed.
		if (vexo::across([&] { return VEXOUserGet(szName, &user); }) < 0)
			return -1;
		const std::string uid = std::to_string(user->uid);
		VEXOUserFree(user);
		// Type 0 is a user's rule. With no third column the drop covers every application of that
		// uid.
		return remove_rules({{"0", uid}});
	});
}

extern "C" int VLIBAppPrivGroupDel(const char *szName)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBAppPrivGroupDel", {vexo::os::arg(szName)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szName, -1);
		VEXOGROUP *group = nullptr;
		if (vexo::across([&] { return VEXOGroupGet(szName, &group); }) < 0)
			return -1;
		const std::string gid = std::to_string(group->gid);
		VEXOGroupFree(group);
		// Type 1 is a group's rule, again for every application; the group too must still resolve
		// when this runs.
		return remove_rules({{"1", gid}});
	});
}

// 0 stands for failure as well as for absence: a refused enter, a null name and a failed load all
// give it.
extern "C" int VLIBUserPrivilegeExist(const char *szName)
{
	return vexo::guard(0, [&] {
		if (const int code = vexo::os::enter("VLIBUserPrivilegeExist", {vexo::os::arg(szName)})) {
			VERR(code);
			return 0;
		}
		std::vector<Row> rows;
		if (!szName || !vexo::os::load_rows(kUserApps, rows))
			return 0;
		for (const Row &row : rows)
			if (row.size() == 2 && row[0] == szName)
				return 1;
		return 0;
	});
}

extern "C" VLIBSZLIST *VLIBUserPrivilegeGet(const char *szName)
{
	return vexo::guard(static_cast<VLIBSZLIST *>(nullptr), [&]() -> VLIBSZLIST * {
		if (const int code = vexo::os::enter("VLIBUserPrivilegeGet", {vexo::os::arg(szName)})) {
			VERR(code);
			return nullptr;
		}
		VCHECK_PARAM(szName, nullptr);
		std::vector<Row> rows;
		if (!vexo::os::load_rows(kUserApps, rows))
			return nullptr;
		// A usable row is a name and a comma-joined application list; the name must match exactly,
		// case included.
		for (const Row &row : rows)
			if (row.size() == 2 && row[0] == szName)
				return list_from(row[1], ',');
		VERR(VLIBC_ERR_NOT_FOUND);
		return nullptr;
	});
}

extern "C" VLIBSZLIST *VLIBUserPrivilegeGetDefault(void)
{
	return vexo::guard(static_cast<VLIBSZLIST *>(nullptr), [&]() -> VLIBSZLIST * {
		if (const int code = vexo::os::enter("VLIBUserPrivilegeGetDefault", {})) {
			VERR(code);
			return nullptr;
		}
		std::vector<Row> rows;
		if (!vexo::os::load_rows(kDefaultApps, rows))
			return nullptr;
		std::string apps;
		// Here each row holds one application in its first column; blank ones are passed over.
		for (const Row &row : rows)
			if (!row.empty() && !row[0].empty())
				apps += row[0] + "\n";
		return list_from(apps, '\n');
	});
}

extern "C" VLIBSZLIST *VLIBUserPrivilegeConvertOld(int word)
{
	return vexo::guard(static_cast<VLIBSZLIST *>(nullptr), [&]() -> VLIBSZLIST * {
		if (const int code = vexo::os::enter("VLIBUserPrivilegeConvertOld", {std::to_string(word)})) {
			VERR(code);
			return nullptr;
		}
		VCHECK_PARAM(word >= 0, nullptr);
		std::string apps;
		// Word 5 is binary 101, so entries 0 and 2 are taken; bits beyond the table are ignored.
		// The trailing comma leaves an empty last item, which push_split skips.
		for (unsigned bit = 0; bit < sizeof kOldApps / sizeof kOldApps[0]; bit++)
			if (word & (1 << bit))
				apps += std::string(kOldApps[bit]) + ",";
		return list_from(apps, ',');
	});
}
