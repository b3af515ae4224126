/*
 * Builds, checks and reads the index files that mirror the account sources. check_and_rebuild
 * compares an open index with the source times recorded in it and, when one differs, calls a
 * rebuild callback and then reopens. rebuild has temporaries filled first and puts them over the
 * live files only when the whole build succeeded. set_sync_times records the times that a later
 * comparison relies on. Functions that take file and line report errors at their caller's
 * position, so the log names the place that asked.
 */
#include "user/user_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <pwd.h>
#include <shadow.h>
#include <sys/stat.h>

#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/str.h"
#include "vexocore/szlist.h"
#include "vexocore/unicode.h"
#include "vexosdk/nss.h"

namespace vexo::account {

FileSet user_files(VEXO_USER_DB *db)
{
	// Treats pdbName as the first of four consecutive handle fields, so the field order of
	// VEXO_USER_DB has to match kUserFiles.
	return {&db->pdbName, kUserFiles, 4};
}

FileSet secret_files(VEXO_USER_SECRET_DB *db)
{
	return {&db->pdbSmb, kSecretFiles, 1};
}

bool open_files(const FileSet &set, int openFlags, const char *szSuffix, const char *file, int line)
{
	const std::string suffix = szSuffix ? szSuffix : "";
	for (int i = 0; i < set.count; i++) {
		const std::string path = set.files[i] + suffix;
		int flags = openFlags;
		if (flags & O_CREAT) {
			// The names are fixed and under a folder everyone writes: whatever stands there
			// (a stale file of an earlier run, or a link planted by someone else) goes, and
			// the file is made anew, exclusively.
			if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
				VLOG_AS(LOG_ERR, file, line, "unlink(%s) failed (errno=%m)", path.c_str());
				VLIBCErrSetEx(VLIBC_ERR_PERMISSION, file, line);
				// Slot i is not open yet, so only the i slots before it are closed.
				close_files({set.slots, set.files, i});
				return false;
			}
			// Should the name be taken again between the unlink and the open, O_EXCL asks for a
			// failure instead of the use of that file.
			flags |= O_EXCL | O_NOFOLLOW;
		}
		set.slots[i] = VLIBCBdbOpen(path.c_str(), flags, 0);
		if (!set.slots[i]) {
			close_files({set.slots, set.files, i});
			return false;
		}
	}
	return true;
}

void close_files(const FileSet &set)
{
	// Null slots are skipped and closed ones nulled, so a partly open set or a repeated call does
	// no double close.
	for (int i = 0; i < set.count; i++) {
		if (set.slots[i])
			VLIBCBdbClose(set.slots[i]);
		set.slots[i] = nullptr;
	}
}

void unlink_files(const char *const *files, int count, const std::string &suffix)
{
	for (int i = 0; i < count; i++)
		::unlink((files[i] + suffix).c_str());
}

// Already root: nothing to switch.
RootSection::RootSection() : saved_(::geteuid()), ok_(saved_ == 0 || ::seteuid(0) == 0) {}

RootSection::~RootSection()
{
	// Nothing is undone when the switch failed or the process was root already.
	if (ok_ && saved_ != 0)
		(void)::seteuid(saved_);
}

int rebuild(const char *const *files, int count, unsigned mode, const std::function<bool(const char *)> &build,
	    const char *szBuildFailed, const char *file, int line)
{
	// Lives until the return, so the build, the replacements and the unlinks all run under
	// effective uid 0.
	RootSection root;
	if (!root.ok()) {
		VLOG_AS(LOG_ERR, file, line, "seteuid(0) failed (%m)");
		VLIBCErrSetEx(VLIBC_ERR_PERMISSION, file, line);
		return -1;
	}
	char suffix[32];
	// The process id keeps the temporaries of two processes apart: process 1234 uses names ending
	// in .tmp.1234.
	std::snprintf(suffix, sizeof suffix, ".tmp.%u", static_cast<unsigned>(::getpid()));
	bool failed = false;
	if (!build(suffix)) {
		VLOG_AS(LOG_ERR, file, line, "%s " VERR_FMT, szBuildFailed, VERR_ARGS);
		failed = true;
	}
	// After a failure the loop goes on only to remove temporaries; index files replaced before it
	// stay replaced.
	for (int i = 0; i < count; i++) {
		const std::string tmp = std::string(files[i]) + suffix;
		if (!failed && VEXOFileReplace(files[i], tmp.c_str(), mode) < 0) {
			VLOG_AS(LOG_ERR, file, line, "VEXOFileReplace(%s) failed " VERR_FMT, files[i], VERR_ARGS);
			failed = true;
		}
		::unlink(tmp.c_str());
	}
	return failed ? -1 : 0;
}

int check_and_rebuild(const char *const *healthList, const std::vector<std::pair<VLIBBDB *, const char *>> &sources,
		      const std::function<int()> &rebuildFn, const std::function<bool()> &reopen, const char *file,
		      int line)
{
	return check_and_rebuild(VEXOUserDbHealthCheck(healthList) == 1, sources, rebuildFn, reopen, file, line);
}

int check_and_rebuild(bool healthy, const std::vector<std::pair<VLIBBDB *, const char *>> &sources,
		      const std::function<int()> &rebuildFn, const std::function<bool()> &reopen, const char *file,
		      int line)
{
	// Unhealthy files go straight to the rebuild, without a look at their recorded times.
	if (healthy) {
		bool differs = false;
		for (auto &[db, source] : sources) {
			// 1 means the source no longer has its recorded time. A negative result ends the check
			// without a rebuild, and one difference is enough to stop comparing.
			const int r = VEXOUserDbSyncTimeCompare(db, source);
			if (r < 0)
				return -1;
			if (r == 1) {
				differs = true;
				break;
			}
		}
		if (!differs)
			return 0;
	}
	if (rebuildFn() < 0) {
		VLOG_AS(LOG_ERR, file, line, "Failed to rebuild DB " VERR_FMT, VERR_ARGS);
		return -1;
	}
	// The handle still refers to the files from before the rebuild, so it has to be opened again
	// to see the new ones.
	if (!reopen()) {
		VLOG_AS(LOG_ERR, file, line, "Failed to open DB after rebuilt " VERR_FMT, VERR_ARGS);
		return -1;
	}
	return 0;
}

int upper_name(const char *name, char *buf, int cb)
{
	const int n = VLIBCUnicodeUTF8StrUpper(name, buf, cb);
	// A length of cb or more leaves no room for the NUL and counts as a failure, so a shortened
	// name never becomes a key.
	return n >= 0 && n < cb ? n : -1;
}

int upper_first_field(const char *line, char *buf, int cb)
{
	const char *colon = std::strchr(line, ':');
	// Without a colon the whole line is the field: "bob:x:1" and "bob" both give BOB.
	const std::string first(line, colon ? static_cast<size_t>(colon - line) : std::strlen(line));
	return upper_name(first.c_str(), buf, cb);
}

bool parse_id(const char *text, uint32_t *out)
{
	// As the 32-bit target's strtoul reads it: "-1" (the directory accounts' id) is 0xFFFFFFFF.
	errno = 0;
	char *end = nullptr;
	const long long v = std::strtoll(text, &end, 10);
	// Converting in 64 bits lets the range be tested before the cast. Values from -2147483648 to
	// 4294967295 pass, negative ones wrapping, so "-2" becomes 4294967294; empty text and trailing
	// characters such as in "12a" are refused.
	if (errno != 0 || end == text || *end != '\0' || v > static_cast<long long>(UINT32_MAX) || v < INT32_MIN)
		return false;
	// Zero has to start with its digit: "0" and "000" pass, "-0" and "+0" do not.
	if (v == 0 && text[0] != '0')
		return false;
	*out = static_cast<uint32_t>(v);
	return true;
}

bool third_field_id(const char *line, uint32_t *out)
{
	// Steps over two colons: in "bob:x:1026:100" the text converted is 1026. Without a third colon
	// the field runs to the end of the line.
	const char *p = std::strchr(line, ':');
	if (p)
		p = std::strchr(p + 1, ':');
	if (!p)
		return false;
	p++;
	const char *end = std::strchr(p, ':');
	const size_t len = end ? static_cast<size_t>(end - p) : std::strlen(p);
	if (len > 16)
		return false;
	const std::string text(p, len);
	return parse_id(text.c_str(), out);
}

std::vector<std::string> split_fields(const char *line)
{
	std::vector<std::string> fields;
	const char *start = line;
	for (const char *p = line;; p++) {
		// The NUL closes a field as a colon does, so "a::b" gives a, an empty field and b, and an
		// empty line gives one empty field.
		if (*p == ':' || *p == '\0') {
			fields.emplace_back(start, static_cast<size_t>(p - start));
			if (*p == '\0')
				break;
			start = p + 1;
		}
	}
	return fields;
}

int count_fields(const char *line)
{
	// Fields outnumber colons by one, which agrees with the size split_fields returns.
	int n = 1;
	for (const char *p = line; *p; p++)
		n += *p == ':';
	return n;
}

std::vector<std::string> unpack_fields(const char *line, int count, const char *file, int line_no)
{
	std::vector<std::string> fields = split_fields(line);
	if (static_cast<int>(fields.size()) != count) {
		VLIBCErrSetEx(VLIBC_ERR_MALFORMED, file, line_no);
		return {};
	}
	// fields[0] exists here because split_fields returns at least one field.
	if (fields[0].empty()) {
		VLIBCErrSetEx(0x1A00, file, line_no);
		return {};
	}
	return fields;
}

// The out pointers cannot lie inside the block, which does not exist before the call; the caller
// copies them into the head afterwards. A single free releases head and strings together.
void *pack_block(size_t headSize, const std::vector<const std::string *> &strings, const std::vector<char **> &out)
{
	size_t need = headSize;
	// The extra byte is each string's NUL. A 40-byte head with "bob" and "" needs 40 + 4 + 1 = 45
	// bytes, the strings starting at 40 and 44.
	for (auto *s : strings)
		need += s->size() + 1;
	char *block = static_cast<char *>(std::calloc(1, need));
	if (!block) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	char *p = block + headSize;
	for (size_t i = 0; i < strings.size(); i++) {
		std::memcpy(p, strings[i]->c_str(), strings[i]->size() + 1);
		*out[i] = p;
		p += strings[i]->size() + 1;
	}
	return block;
}

int user_from_nss(const char *szName, uint32_t uid, VEXOUSER **ppUser, const char *file, int line)
{
	// The strings of pw point into buf, which therefore has to outlive the VEXOUserAlloc call at
	// the end.
	std::vector<char> buf(4096);
	struct passwd pwd {};
	struct passwd *pw = nullptr;
	for (int tries = 0;; tries++) {
		if (tries == 16) {
			VLOG_AS(LOG_ERR, file, line, "getpwnam_r failed. [%s]. Too many buffer needed.",
				szName ? szName : std::to_string(uid).c_str());
			VLIBCErrSetEx(VLIBC_ERR_NO_MEMORY, file, line);
			return -1;
		}
		const int err = szName ? ::getpwnam_r(szName, &pwd, buf.data(), buf.size(), &pw)
				       : ::getpwuid_r(uid, &pwd, buf.data(), buf.size(), &pw);
		if (err == ERANGE) {
			// Each ERANGE doubles the buffer, so the 16 attempts run from 4096 bytes to 128 MiB
			// before the lookup gives up.
			buf.resize(buf.size() * 2);
			continue;
		}
		if (err != 0) {
			VLIBCErrSetEx(VLIBC_ERR_EXEC, file, line);
			return -1;
		}
		// A zero result with a null pw is how these calls report that no such user exists.
		if (!pw) {
			VLIBCErrSetEx(0x1D00, file, line);
			return -1;
		}
		break;
	}
	std::string passwd;
	int expire = -1, disallow = 0;
	char *spBuf = nullptr;
	// A missing shadow entry is no error: the password stays empty, expire -1 and disallow 0.
	struct spwd *sp = VEXOUserShadowGet(pw->pw_name, nullptr, &spBuf);
	if (sp) {
		passwd = sp->sp_pwdp ? sp->sp_pwdp : "";
		expire = static_cast<int>(sp->sp_expire);
		// Compares the days since the last change with the minimum age: on day 20000, a change on
		// day 19998 and a minimum of 7 give 2 < 7, so disallow is 1.
		disallow = ::time(nullptr) / 86400 - sp->sp_lstchg < sp->sp_min ? 1 : 0;
	}
	// passwd holds its own copy by now, so the entry and its buffer can go before the record is
	// made.
	std::free(sp);
	std::free(spBuf);
	return VEXOUserAlloc(ppUser, pw->pw_name, passwd.c_str(), pw->pw_uid, pw->pw_gid, pw->pw_gecos, pw->pw_dir,
			     pw->pw_shell, expire, disallow, "");
}

std::string id_key(uint32_t id)
{
	char key[32];
	// Padding makes text order equal numeric order, which store_current_index needs to find the
	// largest id in the last record. Id 1026 becomes 0000000000001026, and the 17th byte is the
	// NUL.
	std::snprintf(key, sizeof key, "%016u", id);
	return std::string(key, 17);
}

void fail_as(int code, const char *file, int line)
{
	if (VLIBCErrGet() != VLIBC_ERR_NO_MEMORY)
		VLIBCErrSetEx(code, file, line);
}

int store_current_index(VLIBBDB *pdbId, const char *source, const char *marker, uint32_t lo, uint32_t hi,
			const char *szKey)
{
	char prefix[64];
	std::snprintf(prefix, sizeof prefix, "#$%s$", marker);
	FILE *fp = std::fopen(source, "re");
	if (!fp) {
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	bool found = false;
	uint32_t value = 0;
	char buf[1024];
	while (!found && std::fgets(buf, sizeof buf, fp)) {
		if (std::strncmp(buf, prefix, std::strlen(prefix)) != 0)
			continue;
		const char *num = buf + std::strlen(prefix);
		char *end = nullptr;
		errno = 0;
		const unsigned long v = std::strtoul(num, &end, 10);
		// The first valid marker line wins. With marker m and the range 1 to 100, "#$m$42$" gives
		// 42, while "#$m$42" and "#$m$200$" are passed over and reading goes on.
		if (errno == 0 && end != num && *end == '$' && v >= lo && v <= hi) {
			value = static_cast<uint32_t>(v);
			found = true;
		}
	}
	std::fclose(fp);
	if (!found) {
		// The largest id key: the last record in key order, the bookkeeping keys stepped over.
		if (VLIBCBdbCursorSetType(pdbId, 3) < 0) {
			fail_as(VLIBC_ERR_UNICODE, VEXO_SRC_FILE, __LINE__);
			return -1;
		}
		void *key = nullptr, *val = nullptr;
		int cbKey = 0, cbVal = 0;
		const int r = VLIBCBdbCursorGet(pdbId, 1, &key, &cbKey, &val, &cbVal);
		// A database without records is no error: value stays 0 and is stored as the current id.
		if (r < 0 && VLIBCErrGet() != VLIBC_ERR_DB_NO_RECORD) {
			VLIBCBdbFree(key);
			VLIBCBdbFree(val);
			fail_as(VLIBC_ERR_DB_READ, VEXO_SRC_FILE, __LINE__);
			return -1;
		}
		if (r == 0) {
			const std::string text(static_cast<char *>(key), strnlen(static_cast<char *>(key), cbKey));
			if (!parse_id(text.c_str(), &value)) {
				VLIBCBdbFree(key);
				VLIBCBdbFree(val);
				VERR(VLIBC_ERR_MALFORMED);
				return -1;
			}
		}
		VLIBCBdbFree(key);
		VLIBCBdbFree(val);
	}
	// The key's length counts its NUL, as with the keys of id_key and stored_line.
	if (VLIBCBdbSet(pdbId, szKey, static_cast<int>(std::strlen(szKey)) + 1, &value, sizeof value) < 0) {
		fail_as(VLIBC_ERR_DB_WRITE, VEXO_SRC_FILE, __LINE__);
		return -1;
	}
	return 0;
}

int run_build_steps(const BuildStep *steps, int count, const char *file, int line)
{
	for (int i = 0; i < count; i++) {
		const BuildStep &s = steps[i];
		// A step that is not wanted counts as done. Records written by steps before a failed one
		// are not undone here.
		if (s.wanted && VEXODbBuildFromConf(s.db, s.source, s.fields, s.handler, s.data) < 0) {
			VLOG_AS(LOG_ERR, file, line, "VEXODbBuildFromConf(%s) failed " VERR_FMT, s.source, VERR_ARGS);
			return -1;
		}
	}
	return 0;
}

int insert_ldap_entry(VLIBBDB *pdb, const char *szKey, int cbKey, const char *szLine, const char *szTail,
		      const char *file, int line)
{
	const char *colon = std::strchr(szLine, ':');
	// The first colon must also be the last character: "bob:" passes, "bob" and "bob:x" do not.
	// With the tail "x:1", "bob:" is stored as "bob:x:1".
	if (!colon || colon[1] != '\0') {
		VLIBCErrSetEx(VLIBC_ERR_MALFORMED, file, line);
		return 0;
	}
	const std::string value = std::string(szLine) + szTail;
	if (VLIBCBdbSet(pdb, szKey, cbKey, value.c_str(), static_cast<int>(value.size()) + 1) < 0) {
		VLOG_AS(LOG_ERR, file, line, "VLIBCBdbSet(%s) failed " VERR_FMT, szKey, VERR_ARGS);
		return -1;
	}
	return 1;
}

bool stored_line(VLIBBDB *pdb, const char *szUpperName, std::string *out, int notFound, const char *file, int line)
{
	void *val = nullptr;
	int cbVal = 0;
	const bool found =
		VLIBCBdbGet(pdb, szUpperName, static_cast<int>(std::strlen(szUpperName)) + 1, &val, &cbVal) == 0;
	// All cbVal bytes are copied, including a stored NUL, and out is left as it was when nothing
	// is found.
	if (found)
		out->assign(static_cast<char *>(val), static_cast<size_t>(cbVal));
	else
		VLIBCErrSetEx(notFound, file, line);
	VLIBCBdbFree(val);
	return found;
}

int set_sync_times(const std::vector<std::pair<VLIBBDB *, const char *>> &times, VLIBBDB *listDb, const char *list,
		   const char *file, int line)
{
	// The first pair that fails ends the call; the pairs before it keep their new times.
	for (auto &[db, source] : times)
		if (conf_sync_time_set(db, source, file, line) < 0)
			return -1;
	// Recorded only where the build read the list: a bound directory without a list must not
	// make every build fail.
	if (VEXOLDAPIsBinded(nullptr) == 1 && ldap_list_used(list) && VLIBCBdbFileSyncTimeSet(listDb, list) < 0) {
		VLOG_AS(LOG_ERR, file, line, "VLIBCBdbFileSyncTimeSet(%s) failed " VERR_FMT, list, VERR_ARGS);
		return -1;
	}
	return 0;
}

bool ldap_list_used(const char *list)
{
	char value[8] = "";
	struct stat st;
	// A missing setting, a value other than exactly "yes" or an absent list all give false rather
	// than an error.
	return VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "ldapbinded", value, sizeof value, 0) > 0 &&
	       std::strcmp(value, "yes") == 0 && ::stat(list, &st) == 0;
}

int conf_sync_time_set(VLIBBDB *db, const char *source, const char *file, int line)
{
	struct stat st;
	// stat follows links, so for a linked source the time recorded is that of the target.
	if (::stat(source, &st) != 0) {
		VLOG_AS(LOG_ERR, file, line, "stat(%s) failed (errno=%m)", source);
		VLIBCErrSetEx(VLIBC_ERR_STAT, file, line);
		return -1;
	}
	if (VLIBCBdbConfSyncTimeSet(db, static_cast<int>(st.st_mtime)) < 0) {
		VLOG_AS(LOG_ERR, file, line, "VLIBCBdbConfSyncTimeSet failed " VERR_FMT, VERR_ARGS);
		return -1;
	}
	return 0;
}

} // namespace vexo::account
