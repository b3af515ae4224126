// What the account and group restores share: their events, the record rebuild of an account,
// the context's lists, and the lookups whose "not found" is an answer rather than a failure.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "util/util.hpp"
#include "vexobackup/confbkp_account.h"

namespace vexo::confbkp::account {

// Event ids of the account and group restores.
inline constexpr unsigned kEvRestoredRenamed = 0x12100057;
inline constexpr unsigned kEvUserNoName = 0x12100054;
inline constexpr unsigned kEvUserLimit = 0x12100052;
inline constexpr unsigned kEvUserRenamed = 0x11800E02;
inline constexpr unsigned kEvGroupNoName = 0x12100055;
inline constexpr unsigned kEvGroupLimit = 0x12100053;
inline constexpr unsigned kEvGroupRenamed = 0x11800602;

// The appliance's own accounts and groups begin here; backed-up entries below never restore.
inline constexpr uint32_t kFirstUid = 1024;
inline constexpr uint32_t kFirstGid = 100;

void event(unsigned id, int level, const char *s1, const char *s2 = "", const char *s3 = "", const char *s4 = "");

// The text fields of an account, to build a changed copy of it.
struct UserFields {
	std::string name, passwd, description, dir, shell, mail;
	uint32_t uid = 0, gid = 0;
	int expire = -1, disallow = 0, authType = 1;
	explicit UserFields(const VEXOUSER *u);
	// A new record of these fields into *pp (the old one freed). false on failure.
	bool store(VEXOUSER **pp) const;
};

// Lookups: 1 found (record in *pp), 0 not found, -1 failed (error state kept).
int local_user_by_uid(uint32_t uid, VEXOUSER **pp);
int local_user_by_name(const char *name, VEXOUSER **pp);
int local_group_by_gid(uint32_t gid, VEXOGROUP **pp);
int local_group_by_name(const char *name, VEXOGROUP **pp);

// Appends one entry to the set's four arrays, the texts copied (the record taken over). false
// on failure, the record then still the caller's.
bool set_push(ConfBkpUserInfoPwd *set, VEXOUSER *u, const char *pw, const char *lm, const char *nt);

// Sorted (caseless) list of the names; NULL on failure.
VLIBSZLIST *sorted_names(const std::vector<const char *> &names);

// Copies ids into the context's array slot (replaced). false on failure.
bool store_ids(int **slot, int *count, const std::vector<int> &ids);

// Creates index name on table(column) of the context's database when the table is the current
// one (a legacy database is left alone). Failures are only logged.
void ensure_index(VEXO_CONFBKP *ctx, const char *table, const char *index, const char *column);

// The id column of "select <column> from <table> where name = ?": 1 with *id, 0 no row, -1
// failure (logged with the caller's messages).
// isGroup picks the group table and the group wording of the messages.
int id_of_name(VEXO_CONFBKP *ctx, bool isGroup, const char *name, uint32_t *id, const char *file, int line);

} // namespace vexo::confbkp::account

namespace vexo::confbkp::account {
// The names of the context's user or group table pushed onto *ppList. 0 or -1.
int enum_names(VEXO_CONFBKP *ctx, bool isGroup, VLIBSZLIST **ppList, const char *file, int line);
} // namespace vexo::confbkp::account

namespace vexo::confbkp::account {

// Owners of a hash and a list.

// The owners of util.hpp, by the names this family's sources use.
using vexo::confbkp::Hash;
using vexo::confbkp::List;

// UTF-8 names without case.
bool same_name(const char *a, const char *b);
// map[from] = to; false (logged) on failure.
bool set_rename(VLIBSZHASH **map, const char *from, const char *to);

// A backed-up name that clashes with the local account or group sysName: the new name goes to
// the restore map (reserved: the restored one yields) or to the system map (the local one
// yields); a map not given is not written. 0, or -1 (no free name: logged, with the no-name
// event when the local id is not reserved).
struct Clash {
	bool isGroup;
	int size, maxChars;
	const VLIBSZLIST *taken1, *taken2;
	VLIBSZHASH **systemMap, **restoreMap;
};
int resolve_clash(const Clash &c, const char *recName, const std::string &sysName, bool reserved);

} // namespace vexo::confbkp::account
