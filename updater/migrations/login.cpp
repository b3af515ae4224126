// Login security defaults, the records of the web login session file, and the shell profile.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <json-c/json.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations/lines.h"
#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/lock.h"
#include "vexocore/proc.h"

namespace {

constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kInfoFormat[] = "%s=\"%s\"\n";
constexpr char kProfile[] = "/etc/profile";
constexpr char kSessions[] = "/usr/vexo/etc/private/session/current.users";
constexpr char kSessionsLock[] = "/usr/vexo/etc/private/session/current.users.lock";
constexpr char kSessionsUpdate[] = "/usr/vexo/etc/private/session/current.users.update";
constexpr int kSessionsLockTimeout = 60;

// Whether a key of the appliance settings can be read (whatever its value).
bool InfoKeyPresent(const char *key)
{
	char value[32];
	return VLIBCFileGetKeyValue(kInfo, key, value, sizeof value, 0) != 0;
}

// The text of a string member of a record; nullptr when it has none or it is not a string.
const char *Member(json_object *record, const char *key)
{
	json_object *value = nullptr;
	if (!json_object_object_get_ex(record, key, &value) || !json_object_is_type(value, json_type_string))
		return nullptr;
	return json_object_get_string(value);
}

bool MemberIs(json_object *record, const char *key, const char *text)
{
	const char *value = Member(record, key);
	return value && std::strcmp(value, text) == 0;
}

bool SetMember(json_object *record, const char *key, const char *text)
{
	json_object *value = json_object_new_string(text);
	if (!value || json_object_object_add(record, key, value) != 0) {
		json_object_put(value);
		throw std::bad_alloc();
	}
	return true;
}

// The central-management client's remembered machine login gets its own application name.
bool CMSSessionChange(json_object *record)
{
	if (!MemberIs(record, "name", "VexolithCMS") || !MemberIs(record, "duration", "-1"))
		return false;
	if (!MemberIs(record, "app", "VEXO.CMS.Client") && !MemberIs(record, "app", "VEXO.CMS.Client.Administrator"))
		return false;
	return SetMember(record, "app", "VEXO.CMS.Client.Machine");
}

// A remembered login without a duration gets one: none for a login not to be remembered, no
// limit for the central-management client, twelve hours otherwise.
bool RememberDurationChange(json_object *record)
{
	if (!json_object_object_get_ex(record, "remember", nullptr) ||
	    json_object_object_get_ex(record, "duration", nullptr))
		return false;
	const char *duration = "0";
	if (MemberIs(record, "remember", "1"))
		duration = MemberIs(record, "app", "VEXO.CMS") ? "-1" : "43200";
	return SetMember(record, "duration", duration);
}

// The session file's lock, held while it lives.
class SessionLock {
public:
	SessionLock() { granted_ = VLIBCFileLockTimeByFile(kSessionsLock, 1, kSessionsLockTimeout, &fd_) == 1; }
	~SessionLock()
	{
		if (granted_)
			VLIBCFileUnlockByFile(fd_);
		else if (fd_ >= 0)
			::close(fd_);
	}
	SessionLock(const SessionLock &) = delete;
	SessionLock &operator=(const SessionLock &) = delete;
	bool granted() const { return granted_; }

private:
	int fd_ = -1;
	bool granted_ = false;
};

// The update file until it is renamed into place: removed when the rewrite fails.
struct PendingUpdate {
	bool placed = false;
	~PendingUpdate()
	{
		if (!placed)
			::unlink(kSessionsUpdate);
	}
};

// What becomes of one record of the session file.
enum class RecordFate { Kept, Rewritten, Dropped };

// One line of the session file as a JSON object record; null when the line holds anything else.
std::unique_ptr<json_object, decltype(&json_object_put)> ParseRecord(std::string_view line)
{
	const std::string_view record = line.back() == '\n' ? line.substr(0, line.size() - 1) : line;
	std::unique_ptr<json_tokener, decltype(&json_tokener_free)> tok(json_tokener_new(), json_tokener_free);
	if (!tok)
		throw std::bad_alloc();
	std::unique_ptr<json_object, decltype(&json_object_put)> obj(
		json_tokener_parse_ex(tok.get(), record.data(), static_cast<int>(record.size())), json_object_put);
	// A record is one whole JSON object; anything else on the line is no record.
	if (!obj || json_tokener_get_error(tok.get()) != json_tokener_success ||
	    json_tokener_get_parse_end(tok.get()) != record.size() || !json_object_is_type(obj.get(), json_type_object))
		obj.reset();
	return obj;
}

// Writes a record to the new file as its fate says: false when the write failed.
bool WriteRecord(int out, std::string_view line, json_object *record, RecordFate fate)
{
	switch (fate) {
	case RecordFate::Rewritten: {
		const char *text = json_object_to_json_string(record);
		if (!text)
			throw std::bad_alloc();
		return updt::WriteAll(out, text) && updt::WriteAll(out, "\n");
	}
	case RecordFate::Kept:
		return updt::WriteAll(out, line);
	case RecordFate::Dropped:
		break;
	}
	return true;
}

template <typename Fate> int SessionFileRewrite(Fate fate)
{
	SessionLock lock;
	if (!lock.granted())
		return -1;
	std::unique_ptr<FILE, int (*)(FILE *)> in(std::fopen(kSessions, "re"), std::fclose);
	if (!in)
		return errno == ENOENT ? 0 : -1;
	// Made afresh and readable by root alone from the start: it holds the sessions.
	::unlink(kSessionsUpdate);
	vexo::UniqueFd out(::open(kSessionsUpdate, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
	if (!out)
		return -1;
	PendingUpdate pending;

	updt::LineBuffer buf;
	ssize_t n;
	while ((n = ::getline(&buf.text, &buf.cap, in.get())) > 0) {
		const std::string_view line(buf.text, static_cast<size_t>(n));
		const auto record = ParseRecord(line);
		if (record && !WriteRecord(out.get(), line, record.get(), fate(record.get())))
			return -1;
	}
	if (std::ferror(in.get()))
		return -1;
	in.reset();
	if (::fsync(out.get()) != 0 || out.close() != 0)
		return -1;
	if (::rename(kSessionsUpdate, kSessions) != 0)
		return -1;
	pending.placed = true;
	if (::chmod(kSessions, 0600) != 0) {
		const int err = errno;
		VLOG_ERR("current.users chmod failed. errno=[%d][%m]", err);
		return -1;
	}
	return 0;
}

} // namespace

int UPDTFileLineSet(const char *szFile, const char *szPattern, const char *szLine)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szFile && szPattern && szLine, -1);
		const int set = VLIBCFileSetLine(szFile, szPattern, szLine, 0);
		if (set < 0) {
			VLOG_ERR("Failed to replace %s to %s in %s." VERR_FMT, szPattern, szLine, szFile, VERR_ARGS);
			return -1;
		}
		if (set == 0 && VLIBCFileAddLine(szFile, nullptr, szLine, VLIBC_FILE_ADD_AFTER) != 1) {
			VLOG_ERR("Failed to add line [%s] to %s" VERR_FMT, szLine, szFile, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}

int session_file_rewrite(bool (*change)(json_object *record))
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(change, -1);
		return SessionFileRewrite([&](json_object *record) {
			return change(record) ? RecordFate::Rewritten : RecordFate::Kept;
		});
	});
}

int session_file_filter(bool (*keep)(json_object *record))
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(keep, -1);
		return SessionFileRewrite([&](json_object *record) {
			return keep(record) ? RecordFate::Rewritten : RecordFate::Dropped;
		});
	});
}

int UpdateStrongPasswordEnable()
{
	return vexo::guard(-1, [] {
		if (InfoKeyPresent("strong_password_enable"))
			return 0;
		return VLIBCFileSetKeyValue(kInfo, "strong_password_enable", "no", kInfoFormat) < 0 ? -1 : 0;
	});
}

int UpdateAutoBlockConf()
{
	return vexo::guard(-1, [] {
		if (InfoKeyPresent("autoblock_attempts"))
			return 0;
		for (const char *key : {"autoblock_attempts", "autoblock_attempt_min", "autoblock_expriedday"})
			if (VLIBCFileSetKeyValue(kInfo, key, "0", kInfoFormat) < 0)
				return -1;
		return 0;
	});
}

int UpdateCMSSessionEntries()
{
	return session_file_rewrite(CMSSessionChange);
}

int UpdateSessionRememberDuration()
{
	return session_file_rewrite(RememberDurationChange);
}

int UpdateProfileReset()
{
	return vexo::guard(0, [] {
		constexpr char kPreload[] = "/etc/ld.so.preload";
		constexpr char kDefaultProfile[] = "/etc.defaults/profile";
		constexpr char kAdminProfile[] = "/var/services/homes/admin/.profile";
		if (VLIBCExec("/bin/rm", "-f", kPreload, nullptr, nullptr) != 0)
			VLOG_ERR("Fail to remove [%s]", kPreload);
		if (VLIBCExec("/bin/cp", "-f", kDefaultProfile, kProfile, nullptr) != 0)
			VLOG_ERR("Fail to cp [%s] to [%s]", kDefaultProfile, kProfile);
		if (VLIBCExec("/bin/rm", "-f", kAdminProfile, nullptr, nullptr) != 0)
			VLOG_ERR("Fail to remove [%s]", kAdminProfile);
		return 0;
	});
}

int UpdateProfileLocale()
{
	return vexo::guard(-1, [] {
		if (UPDTFileLineSet(kProfile, "export LC_ALL", "export LC_ALL=en_US.UTF-8") != 0 ||
		    UPDTFileLineSet(kProfile, "export LANG", "export LANG=en_US.UTF-8") != 0)
			return -1;
		return 0;
	});
}
