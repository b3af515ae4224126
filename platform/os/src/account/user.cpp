// The local accounts: lookups read the account files, writes rewrite them whole.
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>
#include <unordered_set>

#include "account/account.h"
#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

using namespace vexo::os::account;

namespace {

// The first uid from 1024 up that no row of passwd holds: the rows' uids are read once, not once
// for each uid tried, so that an appliance of many accounts adds one in a pass over its file.
uint32_t first_free_uid(const Table &passwd)
{
	std::unordered_set<uint32_t> used;
	for (const Fields &row : passwd.rows) {
		uint32_t v = 0;
		if (row.size() > 2 && parse_u32(row[2], &v))
			used.insert(v);
	}
	// With 1024, 1025 and 1027 in use the loop stops at 1026.
	uint32_t uid = 1024;
	while (used.count(uid) != 0)
		uid++;
	return uid;
}

std::string num(uint32_t v)
{
	return std::to_string(v);
}

// Sets the row of name in table (appended when absent) to fields.
void put_row(Table &t, const std::string &name, Fields fields)
{
	const int at = t.find(name);
	if (at >= 0)
		t.rows[static_cast<std::size_t>(at)] = std::move(fields);
	else
		t.rows.push_back(std::move(fields));
}

// Changes only the key column and keeps the rest of the row; a table without the row is left
// alone.
void rename_row(Table &t, const std::string &from, const std::string &to)
{
	const int at = t.find(from);
	if (at >= 0)
		t.rows[static_cast<std::size_t>(at)][0] = to;
}

// A renamed account keeps its memberships.
void rename_member(Table &group, const std::string &from, const std::string &to)
{
	for (Fields &row : group.rows) {
		if (row.size() < 4)
			continue;
		std::string out;
		std::size_t at = 0;
		// For "ann,bob" the items span 0 to 3 and 4 to 7; at then becomes 8, past the size of 7,
		// and the loop ends. An empty member list never enters it.
		while (at <= row[3].size() && !row[3].empty()) {
			std::size_t end = row[3].find(',', at);
			if (end == std::string::npos)
				end = row[3].size();
			const std::string m = row[3].substr(at, end - at);
			out += (out.empty() ? "" : ",") + (::strcasecmp(m.c_str(), from.c_str()) == 0 ? to : m);
			at = end + 1;
		}
		row[3] = out;
	}
}

// Every new account is a member of the users group (gid 100).
void add_to_users(Table &group, const std::string &name)
{
	// Without a row of gid 100 the account is created with no such membership and no error.
	const int at = group.find_id(2, 100);
	if (at < 0)
		return;
	std::string &members = group.rows[static_cast<std::size_t>(at)][3];
	members += (members.empty() ? "" : ",") + name;
}

// The five account files as one unit: load them all, edit the rows in memory, then store. The two
// files that hold hashes carry mode 0600.
struct Files {
	Table passwd{kPasswd, 0644, {}}, shadow{kShadow, 0600, {}}, misc{kVexoUser, 0644, {}},
		smb{kSmbpasswd, 0600, {}}, group{kGroup, 0644, {}};
	bool load() { return passwd.load() && shadow.load() && misc.load() && smb.load() && group.load(); }
	bool store()
	{
		// The first failed store skips the later files but does not undo the earlier ones, so the
		// indexes are dropped either way.
		const bool ok = passwd.store() && shadow.store() && misc.store() && smb.store() && group.store();
		drop_indexes();
		return ok;
	}
};

// Writes one record; the code of its failure, or 0.
int set_one(Files &f, const char *szOld, const VEXOUSER *u)
{
	// Every check comes before the first change to f, so a rejected record leaves the shared
	// tables as they were for the rest of a batch.
	if (!u || !u->name || !*u->name || std::strchr(u->name, ':') || std::strchr(u->name, '\n'))
		return VLIBC_ERR_BAD_PARAM;
	// One account is one line of each file: no field may end it, and only the description is
	// escaped for ":".
	for (const char *field : {u->passwd, u->dir, u->shell, u->mail})
		if (field && std::strpbrk(field, ":\n"))
			return VLIBC_ERR_BAD_PARAM;
	if (u->description && std::strchr(u->description, '\n'))
		return VLIBC_ERR_BAD_PARAM;
	// A uid of -1 asks the system for one: the account's own on an update, else the first free
	// uid of the appliance's range.
	const bool assign = u->uid == static_cast<uint32_t>(-1);
	const int byName = f.passwd.find(u->name);
	const int byUid = assign ? -1 : f.passwd.find_id(2, u->uid);
	std::string old;
	if (!szOld) {
		if (byName >= 0 || byUid >= 0)
			return 0x1E00; // exists
	} else {
		const int at = f.passwd.find(szOld);
		if (at < 0)
			return VEXO_ERR_USER_NOT_FOUND;
		if ((byName >= 0 && byName != at) || (byUid >= 0 && byUid != at))
			return 0x1E00;
		old = f.passwd.rows[static_cast<std::size_t>(at)][0];
	}
	const std::string name = u->name;
	const std::string dir = u->dir && *u->dir ? u->dir : "/var/services/homes/" + name;
	const std::string shell = u->shell && *u->shell ? u->shell : "/sbin/nologin";
	// An exclamation mark is no valid hash, so password login stays locked until one is set.
	std::string hash = u->passwd && *u->passwd ? u->passwd : "!";
	// shadow counts this date in days since 1970: 172800 seconds divided by 86400 gives 2.
	std::string lastchg = std::to_string(std::time(nullptr) / 86400);
	if (!old.empty()) {
		if (const int s = f.shadow.find(old); s >= 0) {
			const Fields &sp = f.shadow.rows[static_cast<std::size_t>(s)];
			if (!(u->passwd && *u->passwd) && sp.size() > 1)
				hash = sp[1];
			if (sp.size() > 2)
				lastchg = sp[2];
		}
		// Renaming comes before the rows are rewritten: put_row looks up the new name and would
		// otherwise append a second row beside the old one. The smb row is not rebuilt below, so
		// this is also what carries its hashes over.
		rename_member(f.group, old, name);
		rename_row(f.passwd, old, name);
		rename_row(f.shadow, old, name);
		rename_row(f.misc, old, name);
		rename_row(f.smb, old, name);
	}
	if (old.empty())
		add_to_users(f.group, name);
	uint32_t uid = u->uid;
	if (assign) {
		// The row already bears the new name here, so an update finds its own uid.
		const int at = old.empty() ? -1 : f.passwd.find(name);
		if (at >= 0 && f.passwd.rows[static_cast<std::size_t>(at)].size() > 2) {
			uid = static_cast<uint32_t>(std::strtoul(f.passwd.rows[static_cast<std::size_t>(at)][2].c_str(), nullptr, 10));
		} else {
			// Accounts added earlier in the same batch are already in passwd, so two such requests
			// on an unused range get 1024 and 1025.
			uid = first_free_uid(f.passwd);
		}
	}
	// The x tells readers that the hash is in shadow. The description is the one field that may
	// hold a colon, so it alone is encoded.
	put_row(f.passwd, name,
		{name, "x", num(uid), num(u->gid), encode_colon(u->description ? u->description : ""), dir, shell});
	// The fourth column is the minimum age in days before a password change: 99999 in effect
	// forbids one, 0 allows it at once. A negative expire leaves the expiry column blank, meaning
	// the account does not expire.
	put_row(f.shadow, name,
		{name, hash, lastchg, u->disallowChPasswd ? "99999" : "0", "99999", "7", "",
		 u->expire < 0 ? "" : std::to_string(u->expire), ""});
	put_row(f.misc, name, {name, "", u->mail ? u->mail : ""});
	// An existing Samba row only has its uid refreshed; a new account gets none here, as
	// VLIBUserImportPasswd is what adds it.
	if (const int s = f.smb.find(name); s >= 0 && f.smb.rows[static_cast<std::size_t>(s)].size() > 1)
		f.smb.rows[static_cast<std::size_t>(s)][1] = num(uid);
	return 0;
}

// Accepts exactly 32 characters, each a hex digit in either case or a capital X, the filler
// smbpasswd uses where there is no hash.
bool valid_hash(const char *h)
{
	return h && std::strlen(h) == 32 && std::strspn(h, "0123456789ABCDEFabcdefX") == 32;
}

} // namespace

extern "C" int VEXOUserEnum(VLIBSZLIST **ppList, int type)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOUserEnum", {std::to_string(type)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(ppList && *ppList && type == 1, -1);
		Table passwd{kPasswd, 0644, {}};
		if (!passwd.load())
			return -1;
		int n = 0;
		for (const Fields &row : passwd.rows) {
			if (row.size() < 7)
				continue;
			if (VLIBCSzListPush(ppList, row[0].c_str()) < 0)
				return -1;
			n++;
		}
		return n;
	});
}

extern "C" int VEXOUserGetLocal(const char *szName, VEXOUSER **ppUser)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOUserGetLocal", {vexo::os::arg(szName)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szName && ppUser, -1);
		Fields row;
		const int found = find_row(kPasswd, szName, &row);
		if (found < 0)
			return -1;
		if (found == 0) {
			VERR(VEXO_ERR_USER_NOT_FOUND);
			return -1;
		}
		return user_record(row, ppUser);
	});
}

extern "C" int VEXOUserGetLocalByUID(uint32_t uid, VEXOUSER **ppUser)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOUserGetLocalByUID", {std::to_string(uid)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(ppUser, -1);
		Fields row;
		const int found = find_row_by_id(kPasswd, 2, uid, &row);
		if (found < 0)
			return -1;
		if (found == 0) {
			VERR(VEXO_ERR_USER_NOT_FOUND);
			return -1;
		}
		return user_record(row, ppUser);
	});
}

extern "C" int VEXOUserGetUGID(const char *szName, uint32_t *pUid, uint32_t *pGid)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOUserGetUGID", {vexo::os::arg(szName)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szName && pUid && pGid, -1);
		Fields row;
		const int found = find_row(kPasswd, szName, &row);
		if (found < 0)
			return -1;
		if (found == 0 || row.size() < 4) {
			VERR(VEXO_ERR_USER_NOT_FOUND);
			return -1;
		}
		parse_u32(row[2], pUid);
		parse_u32(row[3], pGid);
		return 0;
	});
}

// Applies a batch to one set of tables and stores it once. The result is the number of failed
// records; a bad argument gives -1. A null rgszOld, or a null entry in it, adds the account; a
// name there updates it.
extern "C" int VEXOUserSet(const char *const *rgszOld, VEXOUSER *const *rgpUser, int count, VLIBCMRESULT *pResult)
{
	return vexo::guard(-1, [&] {
		std::string names;
		// Built before the arguments are checked, hence the guards against null arrays and
		// entries.
		for (int i = 0; rgpUser && i < count; i++)
			names += (i ? "," : "") + vexo::os::arg(rgpUser[i] ? rgpUser[i]->name : nullptr) + "<" +
				 vexo::os::arg(rgszOld ? rgszOld[i] : nullptr);
		if (const int code = vexo::os::enter("VEXOUserSet", {std::to_string(count), names})) {
			VERR(code);
			// A whole-batch failure counts every record as failed, and an empty batch gives 1 so
			// that it cannot look like success.
			return count > 0 ? count : 1;
		}
		VCHECK_PARAM(rgpUser && count >= 0, -1);
		Files f;
		if (!f.load())
			return count > 0 ? count : 1;
		int failed = 0;
		for (int i = 0; i < count; i++) {
			const int code = set_one(f, rgszOld ? rgszOld[i] : nullptr, rgpUser[i]);
			failed += code != 0;
			// A record without a name has nothing to file its code under and shows only in the
			// failure count.
			if (pResult && rgpUser[i] && rgpUser[i]->name)
				VLIBCMResultSet(pResult, rgpUser[i]->name, code);
		}
		if (!f.store())
			return count > 0 ? count : 1;
		return failed;
	});
}

extern "C" int VEXOUserIsReservedLocalUid(uint32_t uid)
{
	return vexo::guard(0, [&] {
		vexo::os::enter("VEXOUserIsReservedLocalUid", {std::to_string(uid)});
		const std::string ranges = setting("reserved_uids");
		return in_ranges(ranges.empty() ? "0-1023" : ranges, uid) ? 1 : 0;
	});
}

// One bad entry or unknown user returns before store, so no file changes. VEXOUserSet, by
// contrast, stores the records that passed.
extern "C" int VLIBUserImportPasswd(VEXOUSER *const *rgpUser, char *const *rgszPasswd, char *const *rgszLM,
				    char *const *rgszNT, int count)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBUserImportPasswd", {std::to_string(count)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(count >= 0 && (count == 0 || (rgpUser && rgszPasswd && rgszLM && rgszNT)), -1);
		Files f;
		if (!f.load())
			return -1;
		for (int i = 0; i < count; i++) {
			const VEXOUSER *u = rgpUser[i];
			if (!u || !u->name || !rgszPasswd[i] || std::strchr(rgszPasswd[i], ':') ||
			    std::strchr(rgszPasswd[i], '\n') || !valid_hash(rgszLM[i]) || !valid_hash(rgszNT[i])) {
				VERR(VLIBC_ERR_BAD_PARAM);
				return -1;
			}
			const int s = f.shadow.find(u->name);
			const int p = f.passwd.find(u->name);
			if (s < 0 || p < 0) {
				VERR(VEXO_ERR_USER_NOT_FOUND);
				return -1;
			}
			f.shadow.rows[static_cast<std::size_t>(s)][1] = rgszPasswd[i];
			const std::string name = f.passwd.rows[static_cast<std::size_t>(p)][0];
			put_row(f.smb, name,
				{name, f.passwd.rows[static_cast<std::size_t>(p)][2], rgszLM[i], rgszNT[i],
				 "[U          ]", "LCT-00000000", ""});
		}
		return f.store() ? 0 : -1;
	});
}

extern "C" int VLIBUserSmbPasswdGet(const char *szName, char *szLM, int cbLM, char *szNT, int cbNT)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBUserSmbPasswdGet", {vexo::os::arg(szName)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szName && szLM && szNT, -1);
		Fields row;
		const int found = find_row(kSmbpasswd, szName, &row);
		if (found < 0)
			return -1;
		if (found == 0 || row.size() < 4) {
			VERR(VEXO_ERR_USER_NOT_FOUND);
			return -1;
		}
		// Equality is refused to leave room for the terminator: a 32-character hash needs a buffer
		// of 33. Both sizes are tested before either copy, as strcpy checks none.
		if (static_cast<int>(row[2].size()) >= cbLM || static_cast<int>(row[3].size()) >= cbNT) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		std::strcpy(szLM, row[2].c_str());
		std::strcpy(szNT, row[3].c_str());
		return 0;
	});
}

extern "C" int VLIBUserNumRemained(void)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VLIBUserNumRemained", {})) {
			VERR(code);
			return -1;
		}
		const std::string max = setting("max_users");
		uint32_t limit = 4096;
		if (!max.empty())
			parse_u32(max, &limit);
		Table passwd{kPasswd, 0644, {}};
		if (!passwd.load())
			return -1;
		long used = 0;
		for (const Fields &row : passwd.rows) {
			uint32_t uid = 0;
			// Counts full rows from uid 1024 up, except 65534, the usual nobody account. The parse
			// stands before the comparisons because they read the uid it fills in.
			used += row.size() >= 7 && parse_u32(row[2], &uid) && uid >= 1024 && uid != 65534;
		}
		// Reaching or passing the limit gives 0, not a negative number; 100 used of 4096 gives
		// 3996.
		return used >= static_cast<long>(limit) ? 0 : static_cast<int>(limit - used);
	});
}
