#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "group/group_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/bdb.h"
#include "vexocore/diag.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexocore/str.h"

namespace {

using namespace vexo::account;

struct GroupData {
	VEXO_USER_DB *users; // the private user index of this build
	VLIBBDB *pdbId;
};

// "/etc/group": the id entry, then the line with its member list cleaned to the local accounts
// the user index knows, each once, in the letter case of the account file.
int insert_group(VLIBBDB *pdbName, const char *szKey, int cbKey, const char *szLine, int, void *pData)
{
	auto *data = static_cast<GroupData *>(pData);
	VLIBBDB *pdbGid = data->pdbId;
	VCHECK_ARG(((void *)0) != pdbGid, -1);
	uint32_t gid = 0;
	if (!third_field_id(szLine, &gid)) {
		VERR(VLIBC_ERR_MALFORMED);
		VLOG_ERR("%s format error, skip this line " VERR_FMT, kGroup, VERR_ARGS);
		return 0;
	}
	const std::string key = id_key(gid);
	if (VLIBCBdbSet(pdbGid, key.data(), static_cast<int>(key.size()), szKey, cbKey) < 0) {
		VLOG_ERR("VLIBCBdbSet failed " VERR_FMT, VERR_ARGS);
		return -1;
	}
	const char *lastColon = std::strrchr(szLine, ':');
	VLIBSZLIST *members = VLIBCSzListAlloc(1024);
	VLIBSZHASH *seen = VLIBCSzHashAlloc(1024);
	std::unique_ptr<VLIBSZLIST, void (*)(VLIBSZLIST *)> ownList(members, VLIBCSzListFree);
	std::unique_ptr<VLIBSZHASH, void (*)(VLIBSZHASH *)> ownHash(seen, VLIBCSzHashFree);
	if (!members || !seen) {
		VLOG_ERR("VLIBCSzHashAlloc or VLIBCSzListAlloc failed " VERR_FMT, VERR_ARGS);
		return 0;
	}
	if (VLIBCStrSep(lastColon + 1, ",", &members) < 0) {
		VLOG_ERR("VLIBCStrSep failed " VERR_FMT, VERR_ARGS);
		return 0;
	}
	ownList.release();
	ownList.reset(members);
	// The line up to its last ":" (kept only when no member is kept), then the members.
	std::string line(szLine, static_cast<size_t>(lastColon - szLine));
	bool first = true;
	for (int i = 0; i < members->nItem; i++) {
		const char *m = VLIBCSzListGet(members, i);
		if (!*m || strcasecmp(m, "nobody") == 0 || m[0] == '@' || VEXOGetAuthType(m) != VEXO_AUTH_LOCAL)
			continue;
		char upper[493];
		if (upper_name(m, upper, sizeof upper) < 0) {
			VLOG_ERR("VLIBCUnicodeUTF8StrUpper(%s) failed " VERR_FMT, m, VERR_ARGS);
			return 0;
		}
		if (VLIBCSzHashGetValue(seen, upper))
			continue;
		if (VLIBCSzHashSetValue(&seen, upper, "1") < 0) {
			VLOG_ERR("VLIBCSzHashSetValue(%s) failed " VERR_FMT, upper, VERR_ARGS);
			return 0;
		}
		ownHash.release();
		ownHash.reset(seen);
		char name[493];
		if (VEXOUserDbCheckExist(data->users, upper, name, sizeof name) != 1)
			continue;
		line += first ? ":" : ",";
		line += name;
		first = false;
	}
	if (first)
		line += ":";
	if (VLIBCBdbSet(pdbName, szKey, cbKey, line.c_str(), static_cast<int>(line.size()) + 1) < 0) {
		VLOG_ERR("VLIBCBdbSet(%s) failed " VERR_FMT, szKey, VERR_ARGS);
		return -1;
	}
	return 1;
}

// The LDAP group list: "name:" lines become group lines with id -1 and no members.
int insert_ldap_group(VLIBBDB *pdbName, const char *szKey, int cbKey, const char *szLine, int, void *)
{
	return insert_ldap_entry(pdbName, szKey, cbKey, szLine, "x:-1:", VEXO_SRC_FILE, __LINE__);
}

int build(VEXO_GROUP_DB *pDb, VEXO_USER_DB *users)
{
	GroupData data{users, pDb->pdbId};
	const BuildStep steps[] = {
		{pDb->pdbName, kGroup, 4, insert_group, &data, true},
		{pDb->pdbName, kLdapGroup, 2, insert_ldap_group, nullptr, ldap_list_used(kLdapGroup)},
		{pDb->pdbDesc, kGroupDesc, 2, nullptr, nullptr, true},
	};
	if (run_build_steps(steps, 3, VEXO_SRC_FILE, __LINE__) < 0)
		return -1;
	if (store_current_index(pDb->pdbId, kGroup, "_@GID__INDEX@_", 65536, 95536, "#CURRENT_GID") < 0)
		return -1;
	return VEXOGroupDbSyncTimeSet(pDb);
}

// Whether every file of the user index holds what was written through its handle.
bool synced(VEXO_USER_DB *users)
{
	for (VLIBBDB *db : {users->pdbName, users->pdbMisc, users->pdbUid, users->pdbShadow})
		if (!db || VLIBCBdbSync(db) != 0)
			return false;
	return true;
}

} // namespace

extern "C" int VEXOGroupDbBuild(VEXO_GROUP_DB *pDb)
{
	VCHECK_ARG(NULL != pDb, -1);
	return vexo::guard(-1, [&] {
		// Members are checked against a private, complete copy of the user index, so that the
		// group index never stands on a stale user index.
		char suffix[32];
		std::snprintf(suffix, sizeof suffix, ".tmpdb.%u", static_cast<unsigned>(::getpid()));
		VEXO_USER_DB *users = nullptr;
		int r = -1;
		// The copy is built, synced, closed and opened again read-only: the DB library maps a
		// read-only file, where a read-write handle reads a page at a time for each member's
		// lookup.
		bool built = VEXOUserDbOpenFromFiles(&users, O_RDWR | O_CREAT, suffix) >= 0 && VEXOUserDbBuild(users) >= 0 &&
			     synced(users);
		if (built) {
			VEXOUserDbClose(users);
			users = nullptr;
			built = VEXOUserDbOpenFromFiles(&users, O_RDONLY, suffix) >= 0;
		}
		if (!built)
			VLOG_ERR("Failed to build tmp DB files " VERR_FMT, VERR_ARGS);
		else
			r = build(pDb, users);
		VEXOUserDbClose(users);
		const char *userFiles[] = {kUserName, kUserUid, kUserMisc, kUserShadow};
		unlink_files(userFiles, 4, suffix);
		return r;
	});
}
