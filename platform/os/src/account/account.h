// The account family's internals: the account files as tables of ":"-separated lines, their
// atomic rewrite, the settings of the stand-in and the records it hands out.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vexoos/account.h"

namespace vexo::os::account {

inline constexpr const char *kPasswd = "/etc/passwd";
inline constexpr const char *kShadow = "/etc/shadow";
inline constexpr const char *kVexoUser = "/etc/vexouser.conf";
inline constexpr const char *kSmbpasswd = "/usr/vexo/etc/private/smbpasswd";
inline constexpr const char *kGroup = "/etc/group";
inline constexpr const char *kGroupDesc = "/etc/group_desc";

using Fields = std::vector<std::string>;

// One account file: its lines split at ":" (comment and blank lines kept as one field).
struct Table {
	const char *path;
	unsigned mode;
	std::vector<Fields> rows;

	// Reads the file; a missing file is an empty table. False on a read error (0x0A00).
	bool load();
	// Rewrites the file whole through the rewrite helper. False on failure (code recorded).
	bool store() const;
	// Index of the row whose first field equals name without case, or -1.
	int find(const std::string &name) const;
	// Index of the row whose field `field` is the decimal id, or -1.
	int find_id(int field, uint32_t id) const;
};

// The fields of the row of path whose first field equals name without case (the first such,
// as Table::find) into *out. The file is read, split and indexed again only when its stamp
// (inode, size, times) changed. 1 found, 0 not, -1 on a read error (0x0A00).
int find_row(const char *path, const std::string &name, Fields *out);
// The same for the first row whose field `field` is the decimal id (as Table::find_id).
int find_row_by_id(const char *path, int field, uint32_t id, Fields *out);

// The stand-in's setting key (empty when unset).
std::string setting(const char *key);
// Whether id falls in a list of ranges "a-b,c".
bool in_ranges(const std::string &ranges, uint32_t id);

// ":" and ";" inside a field, escaped as the readers decode them.
std::string encode_colon(const std::string &text);
std::string decode_colon(const std::string &text);

// Removes the user and group indexes, so the next reader rebuilds them from the files.
void drop_indexes();

bool parse_u32(const std::string &text, uint32_t *out);

// The local account of a passwd row as a record into *ppUser. 0 or -1.
int user_record(const Fields &pw, VEXOUSER **ppUser);
// The group of a group row as a heap record into *ppGroup. 0 or -1.
int group_record(const Fields &gr, VEXOGROUP **ppGroup);

// One account of every kind, as the enumerations and lookups see it.
struct Account {
	std::string name;
	uint32_t id;
	std::string desc;
	int auth; // 1 local, 2 domain, 8 LDAP
};

// The users (or groups) of the kinds in the mask: local, then domain, then LDAP, each in its
// file's order. False on a read error (code recorded).
bool accounts_of(bool groups, int mask, std::vector<Account> &out);

} // namespace vexo::os::account
