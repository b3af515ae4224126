// The older backup settings' sections converted one at a time: each destination kind's keys as
// a repository, the keys every task has, and the last result of the task.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "migrations/backup_conf.h"
#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

using namespace updt::backup;

namespace {

// The word forms: "off when exactly 0" (else on, also when missing) and "on when present and not
// exactly 0".
const char *OnUnlessZero(const char *value)
{
	return value && std::strcmp(value, "0") == 0 ? "false" : "true";
}
const char *OnWhenNonZero(const char *value)
{
	return value == nullptr || std::strcmp(value, "0") == 0 ? "false" : "true";
}

// One conversion's output hashes and the appliance name it builds once when it needs it.
class Converter {
public:
	// The converter only borrows its arguments. The outputs are pointers to the caller's hash
	// pointers because the setter takes a hash by address, so the caller's pointer stays current
	// if a call changes it.
	Converter(const char *section, const VLIBSZHASH *old, VLIBSZHASH **repo, VLIBSZHASH **task,
		  VLIBSZHASH **result)
		: section_(section), old_(old), repo_(repo), task_(task), result_(result)
	{
	}

	const char *old(const char *key) const { return Get(old_, key); }

	bool set(VLIBSZHASH **h, const char *key, const char *value)
	{
		// A result of zero or more counts as success here, unlike the file setters, whose success
		// value is 0 or 1.
		return VLIBCSzHashSetValue(h, key, value) >= 0;
	}
	bool quoted(VLIBSZHASH **h, const char *key, const char *value)
	{
		// One buffer serves each quoted value in turn, so its text is good only until the next
		// quoted call and has to go into the hash at once.
		return SetQuotedValue(value, &buf_.text, &buf_.size) == 0 && set(h, key, buf_.text);
	}
	bool repo(const char *key, const char *value) { return set(repo_, key, value); }
	bool repoQuoted(const char *key, const char *value) { return quoted(repo_, key, value); }
	bool task(const char *key, const char *value) { return set(task_, key, value); }
	bool taskQuoted(const char *key, const char *value) { return quoted(task_, key, value); }
	// An escaped and quoted copy of an old value, when it is present.
	bool taskEscapedQuoted(const char *key, const char *value)
	{
		if (!value)
			return true;
		// The string is a zero-filled buffer of kUserSize bytes. Passing c_str() on hands over the
		// text up to its terminator and not the unused zeros behind it.
		std::string escaped(kUserSize, '\0');
		return EscapeQuote(value, escaped.data(), kUserSize) == 0 && taskQuoted(key, escaped.c_str());
	}
	bool taskQuotedWhenPresent(const char *key, const char *from)
	{
		const char *value = old(from);
		// A missing old key counts as success and leaves the new key out, so callers can chain
		// this with keys that must be written.
		return !value || taskQuoted(key, value);
	}

	// The appliance name, or nullptr when it cannot be built.
	const char *applianceName()
	{
		// The name is built on the first call that needs it and kept for the next, as both
		// target_dir and linkkey can fall back to it. A failure is not remembered, so a later call
		// tries again.
		if (name_.empty()) {
			char name[kApplianceNameSize] = {};
			if (GetHostnameMacName(name) != 0)
				return nullptr;
			name_ = name;
		}
		return name_.c_str();
	}

	// target_dir from dest_directory or its default (the appliance name when fallback is null);
	// false with the skip logged when the appliance name is needed and cannot be built.
	int targetDir(const char *fallback, const char *kind)
	{
		// Only a missing key takes the default; a value that is present but empty is used as it
		// stands. The result is 1 when written, 0 when skipped and -1 when the write fails.
		const char *dir = old("dest_directory");
		if (!dir)
			dir = fallback ? fallback : applianceName();
		if (!dir)
			return skip(kind);
		return taskQuoted("target_dir", dir) ? 1 : -1;
	}
	int linkKey(const char *kind)
	{
		const char *key = old("task_id");
		// Declared outside the branch because key points into it until the value is written below.
		std::string made;
		if (!key) {
			const char *name = applianceName();
			if (!name)
				return skip(kind);
			// With no stored task_id, an appliance name of "box_ab" gives the link key "box_ab_0".
			made = std::string(name) + "_0";
			key = made.c_str();
		}
		return taskQuoted("linkkey", key) ? 1 : -1;
	}
	// backup_folders, backup_apps, sched_id and max_qcf_version, which every kind has.
	bool lists()
	{
		// Both buffers come from the heap and go to the list converters with their sizes by
		// address. They start zeroed, so each is an empty string before conversion.
		HeapText folders, apps;
		folders.size = apps.size = 1024;
		folders.text = static_cast<char *>(std::calloc(1, 1024));
		apps.text = static_cast<char *>(std::calloc(1, 1024));
		if (!folders.text || !apps.text) {
			VLOG_ERR("Failed to malloc");
			return false;
		}
		// A missing list is converted as an empty one, so the key is still written. The JSON goes
		// in through task(), without the quoting that plain text values get.
		const char *list = old("bkp_folders");
		if (ConvertFolderListToJson(list ? list : "", &folders.text, &folders.size) != 0 ||
		    !task("backup_folders", folders.text))
			return false;
		list = old("bkp_apps");
		if (ConvertAppListToJson(list ? list : "", &apps.text, &apps.size) != 0 || !task("backup_apps", apps.text))
			return false;
		const char *sched = old("schedule_id");
		const char *version = old("maxConfVersion");
		// The -1 matches what UpdateBackupCronToTask() stores for a task without a crontab line.
		// The version falls back to 1 only when its key is missing.
		return task("sched_id", Empty(sched) ? "-1" : sched) && task("max_qcf_version", version ? version : "1");
	}
	// The last result, from the kind's status key, when both it and the time are set.
	bool result(const char *statusKey, bool local)
	{
		const char *status = old(statusKey);
		const char *when = old("last_bkp_time");
		if (Empty(status) || Empty(when))
			return true;
		char epoch[kEpochSize];
		if (ConvertTimeToEpoch(when, epoch) != 0)
			return true; // a time that does not read leaves no result behind
		const char *word;
		if (local) {
			// The hex text is read as 64 bits, so a code above 7FFFFFFF is not clamped, then cut
			// to its low 32 bits and taken as signed. "80000001" becomes negative and gives
			// "failed", "40000000" gives "cancel", and "C0000000" also gives "cancel" because that
			// bit is tested first.
			const auto code = static_cast<int32_t>(static_cast<uint32_t>(std::strtoull(status, nullptr, 16)));
			word = (code & 0x40000000) ? "cancel" : code < 0 ? "failed" : "done";
		} else {
			// The other kinds store a small decimal status, compared as text: "0" is done, "4" is
			// cancelled and the rest count as failed.
			word = std::strcmp(status, "0") == 0 ? "done" : std::strcmp(status, "4") == 0 ? "cancel" : "failed";
		}
		return set(result_, "start_time", epoch) && set(result_, "result", word);
	}

	// Returns the 0 that the converters pass up as "section skipped". Keys set before the skip
	// stay in the output hashes, so the caller has to tell 0 from 1 before using them.
	int skip(const char *kind)
	{
		VLOG_ERR("Failed to [%s] Section of %s", section_, kind);
		return 0;
	}

private:
	const char *section_;
	const VLIBSZHASH *old_;
	VLIBSZHASH **repo_, **task_, **result_;
	HeapText buf_;
	std::string name_;
};

// The task keys every kind has, in the order they are made; 1, 0 (skipped) or -1.
int CommonTaskKeys(Converter &c, const char *section, const char *targetFallback, const char *kind)
{
	// Comparing with 1 passes both the skip (0) and the failure (-1) on unchanged; the same holds
	// for the link key below.
	int r = c.targetDir(targetFallback, kind);
	if (r != 1)
		return r;
	if (!c.task("enable_thumb", OnUnlessZero(c.old("vexoeabkp"))))
		return -1;
	if ((r = c.linkKey(kind)) != 1)
		return r;
	// The sense is inverted: incrbkp "1" gives enable_delete "false", while "0" or a missing key
	// gives "true".
	const char *incr = c.old("incrbkp");
	if (!c.task("enable_delete", incr == nullptr || std::strcmp(incr, "0") == 0 ? "true" : "false") || !c.lists() ||
	    !c.taskQuoted("name", section) || !c.task("enable_meta", OnUnlessZero(c.old("metadatabkp"))))
		return -1;
	return 1;
}

} // namespace

int updt::backup::ConvertLocalSection(const char *section, const VLIBSZHASH *old, VLIBSZHASH **repo,
				      VLIBSZHASH **task, VLIBSZHASH **result)
{
	// There is no guard or null check here, so the pointers must be valid and an exception such as
	// std::bad_alloc reaches the caller.
	Converter c(section, old, repo, task, result);
	if (!c.repoQuoted("trans_type", "local"))
		return -1;
	const char *share = c.old("dest_share");
	if (!share)
		return c.skip("Local");
	if (!c.repoQuoted("remote_share", share) || !c.repoQuoted("target_type", "share"))
		return -1;
	// The fixed fallback means target_dir never needs the appliance name for this kind, though
	// linkkey still may.
	const int r = CommonTaskKeys(c, section, "LocalBackup", "Local");
	if (r != 1)
		return r;
	// This kind's last result is a hex code, hence the true; the S3 and network kinds pass false
	// for their decimal status.
	if (!c.taskQuotedWhenPresent("kyr4_dest_id", "dest_id") || !c.taskQuotedWhenPresent("kyr4_dest_type", "dest_type") ||
	    !c.taskQuotedWhenPresent("kyr4_bkp_again_policy", "bkp_again_policy") || !c.result("last_bkp_result", true))
		return -1;
	return 1;
}

int updt::backup::ConvertS3Section(const char *section, const VLIBSZHASH *old, VLIBSZHASH **repo,
				   VLIBSZHASH **task, VLIBSZHASH **result)
{
	Converter c(section, old, repo, task, result);
	if (!c.repoQuoted("trans_type", "aws_s3"))
		return -1;
	// Each of the three keys must be present, but an empty value is accepted.
	const char *key = c.old("accesskey"), *secret = c.old("secretkey"), *bucket = c.old("bucket_name");
	if (!key || !secret || !bucket)
		return c.skip("Amazon S3");
	if (!c.repoQuoted("remote_key", key) || !c.repoQuoted("remote_secret", secret) ||
	    !c.repoQuoted("remote_bucket", bucket) || !c.repoQuoted("target_type", "cloud"))
		return -1;
	const int r = CommonTaskKeys(c, section, nullptr, "Amazon S3");
	if (r != 1)
		return r;
	if (!c.task("trans_encrypt", OnWhenNonZero(c.old("ssh"))) || !c.task("trans_is_rrs", OnWhenNonZero(c.old("RRS"))))
		return -1;
	if (const char *part = c.old("multipart_size")) {
		char mb[32];
		// The old size is in bytes and the new one in whole mebibytes, rounded down: 5242880 gives
		// "5", and so does 5767168.
		std::snprintf(mb, sizeof mb, "%llu",
			      static_cast<unsigned long long>(std::strtoll(part, nullptr, 10) / 1048576));
		if (!c.task("trans_part_size", mb))
			return -1;
	}
	if (!c.taskQuotedWhenPresent("kyr4_bkp_again_policy", "bkp_again_policy") || !c.result("last_bkp_status", false))
		return -1;
	return 1;
}

int ConvertNetBkpSection(const char *szSection, const VLIBSZHASH *pSection, VLIBSZHASH **ppRepo, VLIBSZHASH **ppTask,
			 VLIBSZHASH **ppResult)
{
	return vexo::guard(-1, [&] {
		if (!szSection || !pSection || !ppRepo || !ppTask || !ppResult)
			return -1;
		Converter c(szSection, pSection, ppRepo, ppTask, ppResult);
		const char *type = c.old("server_type");
		// Only a server_type of exactly "0" selects the first form; a missing key is treated as a
		// plain rsync server.
		const bool cairnbox = type && std::strcmp(type, "0") == 0;
		if (!c.repoQuoted("trans_type", cairnbox ? "rsync_cairnbox" : "rsync") ||
		    !c.repo("remote_rsync_compatible", cairnbox ? "false" : "true"))
			return -1;
		const char *ip = c.old("bkp_ip"), *server = c.old("bkp_server");
		// One of the two addresses is enough. The name is preferred for remote_addr, and the IP
		// address stands in when there is no name.
		if (Empty(ip) && Empty(server))
			return c.skip("Network");
		if (!c.repoQuoted("remote_ip", ip ? ip : ""))
			return -1;
		// This text was already quoted when remote_ip was set, so it is stored below with repo(),
		// not repoQuoted(), which would quote it twice. The copy keeps it independent of the hash
		// being written.
		const std::string storedIp = Get(*ppRepo, "remote_ip");
		if (!(Empty(server) ? c.repo("remote_addr", storedIp.c_str()) : c.repoQuoted("remote_addr", server)))
			return -1;
		std::string user(kUserSize, '\0');
		const char *authUser = c.old("bkp_auth_user");
		const char *pass = c.old("server_pass2");
		if (EscapeQuote(authUser ? authUser : "", user.data(), kUserSize) != 0 ||
		    !c.repoQuoted("remote_user", user.c_str()) ||
		    !c.repoQuoted("remote_pass", pass ? pass : ""))
			return -1;
		const char *module = c.old("bkp_module");
		if (!module)
			return c.skip("Network");
		if (!c.repoQuoted("remote_share", module) || !c.repoQuoted("target_type", "share"))
			return -1;
		const int r = CommonTaskKeys(c, szSection, nullptr, "Network");
		if (r != 1)
			return r;
		const char *limit = c.old("bandwidthlimit");
		const char *serverPass = c.old("server_pass");
		const char *dataVersion = c.old("data_version");
		// Each operand is true only when a write fails. An absent optional key, or a bandwidth
		// limit of "0", makes its operand false and simply leaves the key out.
		if (!c.task("trans_compress", OnWhenNonZero(c.old("compression"))) ||
		    !c.task("trans_encrypt", OnWhenNonZero(c.old("ssh"))) ||
		    !c.task("trans_delta", OnWhenNonZero(c.old("blockbkp"))) ||
		    (!Empty(limit) && std::strcmp(limit, "0") != 0 && !c.task("trans_bwlimit", limit)) ||
		    (serverPass && !c.repoQuoted("kyr4_server_pass", serverPass)) ||
		    !c.taskQuoted("data_version", dataVersion ? dataVersion : "kyr_3_0") ||
		    !c.taskQuotedWhenPresent("kyr4_bkp_again_policy", "bkp_again_policy") ||
		    !c.taskEscapedQuoted("kyr4_last_bkp_user", c.old("last_bkp_user")) || !c.result("last_bkp_status", false))
			return -1;
		return 1;
	});
}
