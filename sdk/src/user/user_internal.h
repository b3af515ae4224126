// What the user and group index families share: the file tables, the guarded handling of the
// fixed-name index files under "/tmp", and the parsing of account lines. Defined in
// user_internal.cpp, but the kept user index handle (with_user_index) in user_index_internal.cpp
// and the indexed shadow file (shadow_line) in user_shadow_internal.cpp.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <unistd.h>
#include <utility>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#include "vexocore/bdb.h"
#include "vexocore/diag.h"
#include "vexosdk/user.h"

namespace vexo::account {

// The sources.
inline constexpr const char *kPasswd = "/etc/passwd";
inline constexpr const char *kShadow = "/etc/shadow";
inline constexpr const char *kVexoUser = "/etc/vexouser.conf";
inline constexpr const char *kLdapUser = "/usr/vexo/etc/private/ldap_user";
inline constexpr const char *kSmbpasswd = "/usr/vexo/etc/private/smbpasswd";
inline constexpr const char *kGroup = "/etc/group";
inline constexpr const char *kGroupDesc = "/etc/group_desc";
inline constexpr const char *kLdapGroup = "/usr/vexo/etc/private/ldap_group";

// The index files, in the order of their handle's fields.
inline constexpr const char *kUserName = "/tmp/.db.user.name.5010";
inline constexpr const char *kUserUid = "/tmp/.db.user.uid.5010";
inline constexpr const char *kUserMisc = "/tmp/.db.user.misc.5010";
inline constexpr const char *kUserShadow = "/tmp/.db.user.shadow.5010";
inline constexpr const char *kUserSmb = "/tmp/.db.user.smb.5010";
inline constexpr const char *kGroupName = "/tmp/.db.group.name.5010";
inline constexpr const char *kGroupId = "/tmp/.db.group.id.5010";
inline constexpr const char *kGroupDescDb = "/tmp/.db.group.desc.5010";

// The files of the user index and of the secret index, in the order of their handle's fields.
inline constexpr const char *kUserFiles[] = {kUserName, kUserUid, kUserMisc, kUserShadow};
inline constexpr const char *kSecretFiles[] = {kUserSmb};

// An index file is usable when it is at least this big: a B-tree file with its meta page and
// one leaf page.
inline constexpr long long kMinIndexSize = 8192;

// A handle's databases as an array of slots and the file behind each.
struct FileSet {
	VLIBBDB **slots;
	const char *const *files;
	int count;
};

FileSet user_files(VEXO_USER_DB *db);
FileSet secret_files(VEXO_USER_SECRET_DB *db);

// Opens every file of set (path = file + suffix) with openFlags into fresh slots; with O_CREAT
// a stale file of that name is removed first and the file made anew exclusively, never through
// a symbolic link. On failure closes what it opened and returns false (code recorded).
bool open_files(const FileSet &set, int openFlags, const char *szSuffix, const char *file, int line);
void close_files(const FileSet &set);

// Unlinks file + suffix for every file of a set.
void unlink_files(const char *const *files, int count, const std::string &suffix);

// The rebuild of an index: as root, build(suffix) fills the files with the suffix ".tmp.<pid>",
// then each of files (in that order) is renamed over its index with mode, stopping at the first
// failure; every temporary is removed in any case. szBuildFailed is the message logged when the
// build fails. 0 or -1.
int rebuild(const char *const *files, int count, unsigned mode, const std::function<bool(const char *)> &build,
	    const char *szBuildFailed, const char *file, int line);

// The test of an open index: healthy files (healthList) whose sources all have their recorded
// times need nothing (0); otherwise rebuildFn, then reopen read-write through reopen. An error
// of a comparison gives -1.
int check_and_rebuild(const char *const *healthList, const std::vector<std::pair<VLIBBDB *, const char *>> &sources,
		      const std::function<int()> &rebuildFn, const std::function<bool()> &reopen, const char *file,
		      int line);
// The same test with the files' health already known.
int check_and_rebuild(bool healthy, const std::vector<std::pair<VLIBBDB *, const char *>> &sources,
		      const std::function<int()> &rebuildFn, const std::function<bool()> &reopen, const char *file,
		      int line);

// VEXOUserDbHealthCheck's test of one index file from its lstat: root's own regular file that no
// one else may write, of at least kMinIndexSize bytes. False after logging why, as the check does.
bool index_file_healthy(const char *path, const struct stat &st);

// VEXOUserDbCheckAndRebuild's test of an open user index with the health of its four files
// already known (from their lstat in this lookup).
int user_index_check(VEXO_USER_DB **ppDb, bool healthy);

// The open of an index: read-write as root, else read-only; a failed open rebuilds and tries
// again; an open index is checked (a failed check only logged). Effective uid restored.
template <class Handle>
Handle *open_index(int (*openFrom)(Handle **, int, const char *), int (*rebuildFn)(), int (*check)(Handle **),
		   const char *szCheckFailed, const char *file, int line);

// Switches the effective uid to 0 for the life of the object and back after.
class RootSection {
public:
	RootSection();
	~RootSection();
	bool ok() const { return ok_; }

private:
	uid_t saved_;
	bool ok_;
};

// The key of an account or group name: upper-cased into buf of cb bytes. Its length, or -1.
int upper_name(const char *name, char *buf, int cb);
// The first field (before the first ":") upper-cased, or -1.
int upper_first_field(const char *line, char *buf, int cb);

// A decimal id: valid when it converted without error and is non-zero or its text begins "0".
bool parse_id(const char *text, uint32_t *out);
// The id in the third field of line (at most 16 characters); false when missing or invalid.
bool third_field_id(const char *line, uint32_t *out);

// The ":"-separated fields of line (empty ones kept).
std::vector<std::string> split_fields(const char *line);
int count_fields(const char *line);

// The fields of a stored line for an unpacker: exactly count fields with a non-empty first one,
// else empty with 0x4000 or 0x1A00 recorded at file and line.
std::vector<std::string> unpack_fields(const char *line, int count, const char *file, int line_no);
// One heap block (calloc) of a head of headSize bytes followed by copies of the strings; their
// addresses into out (one per string). NULL with 0x0200.
void *pack_block(size_t headSize, const std::vector<const std::string *> &strings, const std::vector<char **> &out);

// The name-service lookup behind VEXOUserGetFromNss and the uid fallback: by name when szName
// is given, else by uid; fills *ppUser. 0 or -1 (0x1D00, 0x2A00, 0x0200).
int user_from_nss(const char *szName, uint32_t uid, VEXOUSER **ppUser, const char *file, int line);

// The line of name in "/etc/shadow" as the name service's files source would find it (the
// first line whose name field is exactly name), when that source is the first one for shadow
// entries in "/etc/nsswitch.conf": 1 with the line, 0 when the name service must be asked
// (no such line, another source first, or a file that cannot be read). The file is split and
// indexed once and kept while its stamp is unchanged and it was last changed before its read.
int shadow_line(const char *name, std::string *line);

// The "%016u" key of an id, 17 bytes with its NUL.
std::string id_key(uint32_t id);

// The current id index: the number of the "#$<marker>$<n>$" line of source when in [lo, hi],
// else the largest id key of pdbId. Stored under szKey as 4 native bytes. 0 or -1.
// Records code at file and line as the reason of a failure, unless the call that failed ran
// out of memory: that stays the reason the caller sees.
void fail_as(int code, const char *file, int line);

int store_current_index(VLIBBDB *pdbId, const char *source, const char *marker, uint32_t lo, uint32_t hi,
			const char *szKey);

// One source of an index build: read into db with at least `fields` fields through handler
// (NULL: stored as is), when wanted.
struct BuildStep {
	VLIBBDB *db;
	const char *source;
	int fields;
	VEXO_DB_BUILD_HANDLER handler;
	void *data;
	bool wanted;
};
// Runs the steps in order; the first failure is logged at file and line and gives -1.
int run_build_steps(const BuildStep *steps, int count, const char *file, int line);

// An entry of an LDAP list ("name:" and nothing else) stored as szLine followed by szTail; other
// lines are skipped (0, with 0x4000). 1 stored, -1 failed.
int insert_ldap_entry(VLIBBDB *pdb, const char *szKey, int cbKey, const char *szLine, const char *szTail,
		      const char *file, int line);

// The stored line of an upper-cased name in pdb into out; false (notFound recorded) without one.
bool stored_line(VLIBBDB *pdb, const char *szUpperName, std::string *out, int notFound, const char *file,
		 int line);

// Runs fn(db) on the user index, open under the shared user lock. fn's result, or -1 with
// 0x0400, 0x0900 or 0x0500. The handle stays open for the next lookup of this process while
// the four index files are the ones it was opened on (same stamp, last changed before the
// open); every lookup still checks the index against its sources as an open does.
int with_user_index(const std::function<int(VEXO_USER_DB *)> &fn, const char *file, int line);

// Records the database sync times of the pairs, and when the directory is bound the file sync
// time of its list in listDb. 0 or -1.
int set_sync_times(const std::vector<std::pair<VLIBBDB *, const char *>> &times, VLIBBDB *listDb, const char *list,
		   const char *file, int line);

// A handle whose databases open from files: a new handle (calloc) is opened and replaces
// *ppDb only when every file opened.
template <class Handle>
int open_handle(Handle **ppDb, FileSet (*files)(Handle *), void (*closeFn)(Handle *), int openFlags,
		const char *szSuffix, const char *file, int line)
{
	auto *db = static_cast<Handle *>(std::calloc(1, sizeof(Handle)));
	if (!db) {
		VLOG_AS(LOG_ERR, file, line, "calloc failed (errno=%m)");
		VLIBCErrSetEx(VLIBC_ERR_NO_MEMORY, file, line);
		return -1;
	}
	if (!open_files(files(db), openFlags, szSuffix, file, line)) {
		std::free(db);
		return -1;
	}
	closeFn(*ppDb);
	*ppDb = db;
	return 0;
}

// The build of a handle's temporaries for rebuild().
template <class Handle>
bool build_temporaries(const char *suffix, int (*openFrom)(Handle **, int, const char *), int (*build)(Handle *),
		       void (*closeFn)(Handle *))
{
	Handle *db = nullptr;
	if (openFrom(&db, O_RDWR | O_CREAT, suffix) < 0)
		return false;
	const bool ok = build(db) == 0;
	closeFn(db);
	return ok;
}

// Whether the LDAP lists take part: bound per the settings and the list present.
bool ldap_list_used(const char *list);

// Records the modification time of source with the database sync-time key. 0 or -1.
int conf_sync_time_set(VLIBBDB *db, const char *source, const char *file, int line);

// The test of an open index against its sources (a failed check only logged). Call with root
// rights where the process has them.
template <class Handle, class Check>
void check_index(Handle **ppDb, Check check, const char *szCheckFailed, const char *file, int line)
{
	if (check(ppDb) < 0)
		VLOG_AS(LOG_ERR, file, line, "%s failed [0x%04X %s:%d]", szCheckFailed, VLIBCErrGet(), VLIBCErrorGetFile(),
			VLIBCErrorGetLine());
}

template <class Handle>
Handle *open_index(int (*openFrom)(Handle **, int, const char *), int (*rebuildFn)(), int (*check)(Handle **),
		   const char *szCheckFailed, const char *file, int line)
{
	const uid_t saved = ::geteuid();
	const bool root = ::seteuid(0) == 0;
	const int flags = root ? O_RDWR : O_RDONLY;
	Handle *db = nullptr;
	if (openFrom(&db, flags, nullptr) < 0) {
		if (rebuildFn() < 0) {
			VLOG_AS(LOG_ERR, file, line, "Failed to rebuild DB [0x%04X %s:%d]", VLIBCErrGet(),
			       VLIBCErrorGetFile(), VLIBCErrorGetLine());
		} else if (openFrom(&db, flags, nullptr) < 0) {
			VLOG_AS(LOG_ERR, file, line, "Still failed to open DB after rebuild [0x%04X %s:%d]",
			       VLIBCErrGet(), VLIBCErrorGetFile(), VLIBCErrorGetLine());
		}
	} else {
		check_index(&db, check, szCheckFailed, file, line);
	}
	if (root && saved != 0 && ::seteuid(saved) != 0)
		VLOG_AS(LOG_ERR, file, line, "seteuid(%u) failed (%m)", static_cast<unsigned>(saved));
	return db;
}

} // namespace vexo::account
