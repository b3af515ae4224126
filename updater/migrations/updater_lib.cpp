// The move of the older backup application's settings (one file per destination kind, the
// destination repeated in every task) to repositories and tasks kept apart in one file, with the
// last result of each task in a second file, and the later check for network destinations that
// an earlier release merged wrongly.
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "migrations/steps.h"
#include "shell.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexocore/str.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexoschedsetter.h"
#include "vexosdk/net.h"
#include "vexoscheduler/backend.h"

namespace {

constexpr char kLocalConf[] = "/etc/vexolocalbkp.conf";
constexpr char kNetConf[] = "/etc/vexonetbkp.conf";
constexpr char kS3Conf[] = "/etc/vexonetbkps3.conf";
constexpr char kTaskFile[] = "/usr/vexo/etc/vexobackup.conf";
constexpr char kLastFile[] = "/usr/vexo/etc/backup.last";
constexpr char kMovedDir[] = "/usr/vexo/etc/vexobackup/";
constexpr char kMovedNetConf[] = "/usr/vexo/etc/vexobackup/vexonetbkp.conf";
constexpr char kMergeMarker[] = "/tmp/vexonetbkp_check_repo_merge";
constexpr char kNotify[] = "/usr/vexo/bin/vexokyrnotify";
constexpr char kEmptyQuoted[] = "\"\"";

constexpr int kUserSize = 1024;
constexpr int kDecodedSize = 4096;
constexpr int kEscapedSize = 8190;
constexpr int kApplianceNameSize = 80;
constexpr int kEpochSize = 32;

struct HashFree {
	void operator()(VLIBSZHASH *h) const { VLIBCSzHashFree(h); }
};
struct ListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};
using Hash = std::unique_ptr<VLIBSZHASH, HashFree>;
using List = std::unique_ptr<VLIBSZLIST, ListFree>;

// A scratch hash; logged and recorded as out of memory when it cannot be had.
Hash NewHash()
{
	Hash h(VLIBCSzHashAlloc(512));
	if (!h) {
		VLOG_ERR("Failed to VLIBCSzHashAlloc, errno=0X%X", VLIBCErrGet());
		VERR(VLIBC_ERR_NO_MEMORY);
	}
	return h;
}

List NewList()
{
	List l(VLIBCSzListAlloc(512));
	if (!l) {
		VLOG_ERR("Failed to VLIBCSzListAlloc, errno=0X%X", VLIBCErrGet());
		VERR(VLIBC_ERR_NO_MEMORY);
	}
	return l;
}

// The heap buffer SetQuotedValue and the list converters fill, freed at the end.
struct HeapText {
	char *text = nullptr;
	int size = 0;
	HeapText() = default;
	HeapText(const HeapText &) = delete;
	HeapText &operator=(const HeapText &) = delete;
	~HeapText() { std::free(text); }
};

const char *Get(const VLIBSZHASH *h, const char *key)
{
	return VLIBCSzHashGetValue(h, key);
}

bool Empty(const char *value)
{
	return value == nullptr || *value == '\0';
}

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
	Converter(const char *section, const VLIBSZHASH *old, VLIBSZHASH **repo, VLIBSZHASH **task,
		  VLIBSZHASH **result)
		: section_(section), old_(old), repo_(repo), task_(task), result_(result)
	{
	}

	const char *old(const char *key) const { return Get(old_, key); }

	bool set(VLIBSZHASH **h, const char *key, const char *value)
	{
		return VLIBCSzHashSetValue(h, key, value) >= 0;
	}
	bool quoted(VLIBSZHASH **h, const char *key, const char *value)
	{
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
		std::string escaped(kUserSize, '\0');
		return EscapeQuote(value, escaped.data(), kUserSize) == 0 && taskQuoted(key, escaped.c_str());
	}
	bool taskQuotedWhenPresent(const char *key, const char *from)
	{
		const char *value = old(from);
		return !value || taskQuoted(key, value);
	}

	// The appliance name, or nullptr when it cannot be built.
	const char *applianceName()
	{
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
		std::string made;
		if (!key) {
			const char *name = applianceName();
			if (!name)
				return skip(kind);
			made = std::string(name) + "_0";
			key = made.c_str();
		}
		return taskQuoted("linkkey", key) ? 1 : -1;
	}
	// backup_folders, backup_apps, sched_id and max_qcf_version, which every kind has.
	bool lists()
	{
		HeapText folders, apps;
		folders.size = apps.size = 1024;
		folders.text = static_cast<char *>(std::calloc(1, 1024));
		apps.text = static_cast<char *>(std::calloc(1, 1024));
		if (!folders.text || !apps.text) {
			VLOG_ERR("Failed to malloc");
			return false;
		}
		const char *list = old("bkp_folders");
		if (ConvertFolderListToJson(list ? list : "", &folders.text, &folders.size) != 0 ||
		    !task("backup_folders", folders.text))
			return false;
		list = old("bkp_apps");
		if (ConvertAppListToJson(list ? list : "", &apps.text, &apps.size) != 0 || !task("backup_apps", apps.text))
			return false;
		const char *sched = old("schedule_id");
		const char *version = old("maxConfVersion");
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
			const auto code = static_cast<int32_t>(static_cast<uint32_t>(std::strtoull(status, nullptr, 16)));
			word = (code & 0x40000000) ? "cancel" : code < 0 ? "failed" : "done";
		} else {
			word = std::strcmp(status, "0") == 0 ? "done" : std::strcmp(status, "4") == 0 ? "cancel" : "failed";
		}
		return set(result_, "start_time", epoch) && set(result_, "result", word);
	}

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
	int r = c.targetDir(targetFallback, kind);
	if (r != 1)
		return r;
	if (!c.task("enable_thumb", OnUnlessZero(c.old("vexoeabkp"))))
		return -1;
	if ((r = c.linkKey(kind)) != 1)
		return r;
	const char *incr = c.old("incrbkp");
	if (!c.task("enable_delete", incr == nullptr || std::strcmp(incr, "0") == 0 ? "true" : "false") || !c.lists() ||
	    !c.taskQuoted("name", section) || !c.task("enable_meta", OnUnlessZero(c.old("metadatabkp"))))
		return -1;
	return 1;
}

int ConvertLocalSection(const char *section, const VLIBSZHASH *old, VLIBSZHASH **repo, VLIBSZHASH **task,
			VLIBSZHASH **result)
{
	Converter c(section, old, repo, task, result);
	if (!c.repoQuoted("trans_type", "local"))
		return -1;
	const char *share = c.old("dest_share");
	if (!share)
		return c.skip("Local");
	if (!c.repoQuoted("remote_share", share) || !c.repoQuoted("target_type", "share"))
		return -1;
	const int r = CommonTaskKeys(c, section, "LocalBackup", "Local");
	if (r != 1)
		return r;
	if (!c.taskQuotedWhenPresent("kyr4_dest_id", "dest_id") || !c.taskQuotedWhenPresent("kyr4_dest_type", "dest_type") ||
	    !c.taskQuotedWhenPresent("kyr4_bkp_again_policy", "bkp_again_policy") || !c.result("last_bkp_result", true))
		return -1;
	return 1;
}

int ConvertS3Section(const char *section, const VLIBSZHASH *old, VLIBSZHASH **repo, VLIBSZHASH **task,
		     VLIBSZHASH **result)
{
	Converter c(section, old, repo, task, result);
	if (!c.repoQuoted("trans_type", "aws_s3"))
		return -1;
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
		std::snprintf(mb, sizeof mb, "%llu",
			      static_cast<unsigned long long>(std::strtoll(part, nullptr, 10) / 1048576));
		if (!c.task("trans_part_size", mb))
			return -1;
	}
	if (!c.taskQuotedWhenPresent("kyr4_bkp_again_policy", "bkp_again_policy") || !c.result("last_bkp_status", false))
		return -1;
	return 1;
}

bool Equal(const char *key, const VLIBSZHASH *a, const VLIBSZHASH *b)
{
	return CompareHashValue(key, a, b) == 0;
}

bool AllEqual(std::initializer_list<const char *> keys, const VLIBSZHASH *a, const VLIBSZHASH *b)
{
	for (const char *k : keys)
		if (!Equal(k, a, b))
			return false;
	return true;
}

// How two repositories of one kind are the same destination.
enum class Rule { Local, S3, Network, NetworkEarlier };

bool SameRepository(Rule rule, const VLIBSZHASH *a, const VLIBSZHASH *b)
{
	switch (rule) {
	case Rule::Local:
		return AllEqual({"trans_type", "remote_share", "target_type"}, a, b);
	case Rule::S3:
		return AllEqual({"trans_type", "remote_key", "remote_secret", "remote_bucket", "target_type"}, a, b);
	case Rule::Network:
	case Rule::NetworkEarlier:
		break;
	}
	if (!Equal("trans_type", a, b))
		return false;
	// Two destinations without an address of their own are told apart by their server names; the
	// earlier release took any equal address, the empty one too.
	const bool ownAddress = std::strcmp(Get(a, "remote_ip"), kEmptyQuoted) != 0;
	bool address = Equal("remote_ip", a, b) && (rule == Rule::NetworkEarlier || ownAddress);
	address = address || Equal("remote_addr", a, b);
	return address && AllEqual({"remote_user", "remote_pass", "kyr4_server_pass", "remote_share", "target_type"}, a, b);
}

// The collected repository takes the new value of key when it is longer.
bool TakeLonger(VLIBSZHASH **kept, const VLIBSZHASH *fresh, const char *key)
{
	const char *now = Get(*kept, key), *other = Get(fresh, key);
	if (!now || !other || std::strlen(other) <= std::strlen(now))
		return true;
	const std::string copy(other);
	return VLIBCSzHashSetValue(kept, key, copy.c_str()) >= 0;
}

// A network repository that matched a collected one: the collected one keeps the longer address
// and server name of the two. false when memory ran out.
bool MergeNetwork(Hash &kept, const VLIBSZHASH *fresh)
{
	VLIBSZHASH *h = kept.release();
	const bool ok = TakeLonger(&h, fresh, "remote_ip") && TakeLonger(&h, fresh, "remote_addr");
	kept.reset(h);
	return ok;
}

// The records of one old file, in the order of its sections.
struct Collected {
	std::vector<Hash> repos;
	std::vector<Hash> tasks;
	std::vector<Hash> results;
};

// The index of the collected repository that fresh matches, or -1.
int FindRepository(Rule rule, const std::vector<Hash> &repos, const VLIBSZHASH *fresh)
{
	for (size_t i = 0; i < repos.size(); i++)
		if (SameRepository(rule, repos[i].get(), fresh))
			return static_cast<int>(i);
	return -1;
}

int ConvertSection(Rule rule, const char *section, const VLIBSZHASH *old, VLIBSZHASH **repo, VLIBSZHASH **task,
		   VLIBSZHASH **result)
{
	switch (rule) {
	case Rule::Local:
		return ConvertLocalSection(section, old, repo, task, result);
	case Rule::S3:
		return ConvertS3Section(section, old, repo, task, result);
	case Rule::Network:
	case Rule::NetworkEarlier:
		break;
	}
	return ConvertNetBkpSection(section, old, repo, task, result);
}

// The section names of an old file into out: their count, or -1.
int Sections(const char *file, List &out)
{
	out = NewList();
	if (!out)
		return -1;
	VLIBSZLIST *raw = out.release();
	const int count = VLIBCFileEnumSection(file, &raw);
	out.reset(raw);
	return count;
}

// One old section read and converted into fresh records.
struct Converted {
	Hash repo, task, result;
};

// 1, 0 when the section is skipped (it cannot be read, or lacks a required value), -1.
int ReadSection(Rule rule, const char *file, const char *name, const char *kind, Converted &out)
{
	Hash old = NewHash();
	out.repo = NewHash();
	out.task = NewHash();
	out.result = NewHash();
	if (!old || !out.repo || !out.task || !out.result)
		return -1;
	VLIBSZHASH *h = old.release();
	const int read = VLIBCFileGetSection(file, name, &h);
	old.reset(h);
	if (read < 0) {
		VLOG_ERR("Failed to [%s] Section of [%s]", name, kind);
		return 0;
	}
	VLIBSZHASH *r = out.repo.release(), *t = out.task.release(), *s = out.result.release();
	const int converted = ConvertSection(rule, name, old.get(), &r, &t, &s);
	out.repo.reset(r);
	out.task.reset(t);
	out.result.reset(s);
	return converted;
}

// Appends a section, logging a failure and going on.
void Append(const char *file, const char *section, VLIBSZHASH *h, const char *kind)
{
	if (VLIBCFileAddSection(file, section, h, nullptr) != 1)
		VLOG_ERR("Failed to [%s] Section of [%s]", section, kind);
}

int ConvertFile(const char *kind, const char *oldPath, const char *taskFile, const char *lastFile, int *repos,
		int *tasks)
{
	VCHECK_PARAM(kind && oldPath && taskFile && lastFile && repos && tasks, -1);
	Rule rule;
	if (std::strcmp(kind, "Local") == 0)
		rule = Rule::Local;
	else if (std::strcmp(kind, "Network") == 0)
		rule = Rule::Network;
	else if (std::strcmp(kind, "Amazon S3") == 0)
		rule = Rule::S3;
	else
		return -1;
	if (VLIBCFileExist(oldPath) != 1)
		return -1;
	List sections;
	const int count = Sections(oldPath, sections);
	if (count < 0) {
		VLOG_ERR("Failed to Enum [%s] Backup Section", kind);
		return -1;
	}
	if (count == 0)
		return 0;

	Collected got;
	for (int i = 0; i < count; i++) {
		Converted c;
		const int converted = ReadSection(rule, oldPath, VLIBCSzListGet(sections.get(), i), kind, c);
		if (converted < 0)
			return -1;
		if (converted == 0)
			continue;
		Hash &repo = c.repo, &task = c.task, &result = c.result;
		int number = FindRepository(rule, got.repos, repo.get());
		if (number >= 0) {
			if (rule == Rule::Network && !MergeNetwork(got.repos[number], repo.get()))
				return -1;
		} else {
			number = static_cast<int>(got.repos.size());
			char title[64];
			std::snprintf(title, sizeof title, "%s Storage %d", kind, *repos + number + 1);
			HeapText quoted;
			if (SetQuotedValue(title, &quoted.text, &quoted.size) != 0)
				return -1;
			VLIBSZHASH *fresh = repo.release();
			const bool ok = VLIBCSzHashSetValue(&fresh, "name", quoted.text) >= 0;
			got.repos.emplace_back(fresh);
			if (!ok)
				return -1;
		}
		char id[16];
		std::snprintf(id, sizeof id, "%d", *repos + number + 1);
		VLIBSZHASH *t = task.release();
		const bool ok = VLIBCSzHashSetValue(&t, "repo_id", id) >= 0;
		task.reset(t);
		if (!ok)
			return -1;
		got.tasks.push_back(std::move(task));
		got.results.push_back(std::move(result));
	}
	for (auto *records : {&got.repos, &got.tasks, &got.results})
		for (auto &h : *records)
			if (!h) {
				VLOG_ERR("Failed to Update [%s] Backup Config", kind);
				return -1;
			}

	for (size_t i = 0; i < got.repos.size(); i++) {
		char name[32];
		std::snprintf(name, sizeof name, "repo_%d", *repos + static_cast<int>(i) + 1);
		Append(taskFile, name, got.repos[i].get(), kind);
	}
	*repos += static_cast<int>(got.repos.size());
	for (size_t i = 0; i < got.tasks.size(); i++) {
		const int number = *tasks + static_cast<int>(i) + 1;
		char name[32];
		std::snprintf(name, sizeof name, "task_%d", number);
		Append(taskFile, name, got.tasks[i].get(), kind);
		if (VLIBCSzHashPairCount(got.results[i].get()) > 0)
			Append(lastFile, name, got.results[i].get(), kind);
		const char *sched = Get(got.tasks[i].get(), "sched_id");
		if (sched && std::strcmp(sched, "-1") != 0) {
			const long schedId = std::strtol(sched, nullptr, 10);
			if (UpdateBackupSchedCmd(schedId, number) != 0)
				VLOG_ERR("Failed to transfer schedule cmd task [%d] in schedule id [%ld] ", number, schedId);
		}
	}
	*tasks += static_cast<int>(got.tasks.size());

	if (VLIBCFileCheckDir(kMovedDir) != 1 &&
	    UPDTExecute("/bin/mkdir -p /usr/vexo/etc/vexobackup/ > /dev/null 2>&1") != 0) {
		VLOG_ERR("Failed to mkdir [%s]", kMovedDir);
		return -1;
	}
	if (VLIBCExec("/bin/mv", oldPath, kMovedDir, nullptr, nullptr) != 0) {
		VLOG_ERR("Failed to move [%s] Backup Config", kind);
		return -1;
	}
	return 0;
}

// Creates one of the new files, empty; false when it cannot be made or already exists. The task
// file holds the destinations' passwords and keys: root's alone.
bool CreateNew(const char *path, mode_t mode)
{
	vexo::UniqueFd fd(::open(path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
	if (!fd) {
		const int err = errno;
		VLOG_ERR("Failed to stat file [%s], errno=[%d/%m]", path, err);
		return false;
	}
	return ::fchmod(fd.get(), mode) == 0;
}

void RemoveNew()
{
	::unlink(kTaskFile);
	::unlink(kLastFile);
}

} // namespace

int SetQuotedValue(const char *szValue, char **pszBuf, int *pcbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szValue || !pszBuf || !pcbBuf)
			return -1;
		const size_t need = std::strlen(szValue) + 3;
		if (*pszBuf == nullptr || *pcbBuf < 0 || static_cast<size_t>(*pcbBuf) < need) {
			char *fresh = static_cast<char *>(std::calloc(1, need));
			if (!fresh) {
				VLOG_ERR("Failed to malloc");
				return -1;
			}
			std::free(*pszBuf);
			*pszBuf = fresh;
			*pcbBuf = static_cast<int>(need);
		}
		std::snprintf(*pszBuf, static_cast<size_t>(*pcbBuf), "\"%s\"", szValue);
		return 0;
	});
}

int EscapeQuote(const char *szSrc, char *szDst, int cbDst)
{
	if (!szSrc || !szDst || szSrc == szDst || cbDst <= 0)
		return -1;
	int out = 0;
	for (const char *p = szSrc; *p; p++) {
		const bool escape = *p == '"' || *p == '\\';
		if (out + (escape ? 2 : 1) >= cbDst)
			return -1;
		if (escape)
			szDst[out++] = '\\';
		szDst[out++] = *p;
	}
	szDst[out] = '\0';
	return 0;
}

int CompareHashValue(const char *szKey, const VLIBSZHASH *pHashA, const VLIBSZHASH *pHashB)
{
	const char *a = szKey ? VLIBCSzHashGetValue(pHashA, szKey) : nullptr;
	const char *b = szKey ? VLIBCSzHashGetValue(pHashB, szKey) : nullptr;
	if (!a || !b)
		return -1;
	return std::strcmp(a, b);
}

namespace {

// Starts a JSON array in the caller's buffer: "[" printed into it within its size (a buffer is
// made when there is none).
bool StartArray(char **pszBuf, int *pcbBuf)
{
	if (*pszBuf == nullptr || *pcbBuf < 2) {
		char *fresh = static_cast<char *>(std::calloc(1, 1024));
		if (!fresh) {
			VLOG_ERR("Out of memory.");
			return false;
		}
		std::free(*pszBuf);
		*pszBuf = fresh;
		*pcbBuf = 1024;
	}
	std::snprintf(*pszBuf, static_cast<size_t>(*pcbBuf), "[");
	return true;
}

bool Cat(char **pszBuf, int *pcbBuf, const char *text)
{
	if (VLIBCStrCat(pszBuf, pcbBuf, text) == 0)
		return true;
	VLOG_ERR("VLIBCStrCat failed. [%s | %s]", *pszBuf ? *pszBuf : "", text);
	return false;
}

// Appends one quoted array item, with a comma before all but the first.
bool CatItem(char **pszBuf, int *pcbBuf, const char *item, bool &first)
{
	const std::string quoted = std::string(first ? "" : ",") + "\"" + item + "\"";
	first = false;
	return Cat(pszBuf, pcbBuf, quoted.c_str());
}

// The non-empty items of a list separated by ch.
std::vector<std::string> Items(const char *list, char ch)
{
	std::vector<std::string> items;
	std::string_view rest(list);
	while (!rest.empty()) {
		const size_t end = rest.find(ch);
		const std::string_view item = rest.substr(0, end);
		if (!item.empty())
			items.emplace_back(item);
		if (end == std::string_view::npos)
			break;
		rest.remove_prefix(end + 1);
	}
	return items;
}

} // namespace

int ConvertFolderListToJson(const char *szList, char **pszBuf, int *pcbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szList || !pszBuf || !pcbBuf || !StartArray(pszBuf, pcbBuf))
			return -1;
		std::string decoded(kDecodedSize, '\0'), escaped(kEscapedSize, '\0');
		bool first = true;
		for (const std::string &item : Items(szList, ':')) {
			if (VLIBCStrDecodeColon(item.c_str(), decoded.data(), kDecodedSize) < 0) {
				VLOG_ERR("VLIBCStrDecodeColon failed. [%s]", item.c_str());
				continue;
			}
			if (EscapeQuote(decoded.c_str(), escaped.data(), kEscapedSize) != 0) {
				VLOG_ERR("Not enough memory.");
				return -1;
			}
			if (!CatItem(pszBuf, pcbBuf, escaped.c_str(), first))
				return -1;
		}
		return Cat(pszBuf, pcbBuf, "]") ? 0 : -1;
	});
}

int ConvertAppListToJson(const char *szList, char **pszBuf, int *pcbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szList || !pszBuf || !pcbBuf || !StartArray(pszBuf, pcbBuf))
			return -1;
		bool first = true;
		for (const std::string &item : Items(szList, ',')) {
			const char *id = item == "lumarium" ? "photo" : item == "blog" ? "photo_blog" : item.c_str();
			if (!CatItem(pszBuf, pcbBuf, id, first))
				return -1;
		}
		return Cat(pszBuf, pcbBuf, "]") ? 0 : -1;
	});
}

int ConvertTimeToEpoch(const char *szText, char *szOut)
{
	if (!szText || !szOut)
		return -1;
	struct tm tm = {};
	const char *end = ::strptime(szText, "%Y/%m/%d %R", &tm);
	if (!end || *end != '\0')
		return -1;
	tm.tm_isdst = -1; // the zone's rule for that date decides
	const time_t t = std::mktime(&tm);
	if (t == static_cast<time_t>(-1))
		return -1;
	std::snprintf(szOut, kEpochSize, "%llu", static_cast<unsigned long long>(t));
	return 0;
}

int GetHostnameMacName(char *szOut)
{
	return vexo::guard(-1, [&] {
		if (!szOut)
			return -1;
		char host[64] = {};
		if (VEXOLnxGetHostname(host) != 1) {
			VLOG_ERR("VEXOLnxGetHostname() failed!! vexoerr=[0x%04X]", VLIBCErrGet());
			return -1;
		}
		// The first addressable interface, in the kernel's order.
		NETINFO card = {};
		if (VEXONetGetCard1(&card, 0, nullptr) != 1) {
			VLOG_ERR("VEXONetGetCard1() failed!! vexoerr=[0x%04X]", VLIBCErrGet());
			return -1;
		}
		const unsigned char *mac = card.hwAddr;
		std::snprintf(szOut, kApplianceNameSize, "%s_%02X%02X%02X%02X%02X%02X", host, mac[0], mac[1], mac[2], mac[3],
			      mac[4], mac[5]);
		return 0;
	});
}

int UpdateBackupSchedCmd(long schedId, int taskNumber)
{
	return vexo::guard(-1, [&] {
		if (schedId < 0 || schedId > INT32_MAX) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::unique_ptr<VEXO_SCHED_TASK, void (*)(VEXO_SCHED_TASK *)> task(
			static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK))),
			[](VEXO_SCHED_TASK *t) { VEXOSchedTaskFree(t); });
		if (!task) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		const std::string command = "/usr/vexo/bin/vexobackup --backup " + std::to_string(taskNumber);
		if (VEXOSchedTaskLoad(static_cast<int>(schedId), task.get()) != 0 ||
		    VEXOSchedCTaskSetCommand(task.get(), command.c_str()) != 0 || VEXOSchedTaskSave(task.get()) != 0)
			return -1;
		return 0;
	});
}

int ConvertNetBkpSection(const char *szSection, const VLIBSZHASH *pSection, VLIBSZHASH **ppRepo, VLIBSZHASH **ppTask,
			 VLIBSZHASH **ppResult)
{
	return vexo::guard(-1, [&] {
		if (!szSection || !pSection || !ppRepo || !ppTask || !ppResult)
			return -1;
		Converter c(szSection, pSection, ppRepo, ppTask, ppResult);
		const char *type = c.old("server_type");
		const bool cairnbox = type && std::strcmp(type, "0") == 0;
		if (!c.repoQuoted("trans_type", cairnbox ? "rsync_cairnbox" : "rsync") ||
		    !c.repo("remote_rsync_compatible", cairnbox ? "false" : "true"))
			return -1;
		const char *ip = c.old("bkp_ip"), *server = c.old("bkp_server");
		if (Empty(ip) && Empty(server))
			return c.skip("Network");
		if (!c.repoQuoted("remote_ip", ip ? ip : ""))
			return -1;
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

int ConvertBkpConfToRepoTask(const char *szKind, const char *szOld, const char *szTaskFile, const char *szLastFile,
			     int *pRepos, int *pTasks)
{
	return vexo::guard(-1, [&] { return ConvertFile(szKind, szOld, szTaskFile, szLastFile, pRepos, pTasks); });
}

int UpdateBackupConfToRepo()
{
	return vexo::guard(-1, [] {
		// The marker tells the check later in this upgrade that the conversion ran here. Its name
		// is fixed, so a link planted there is not followed.
		vexo::UniqueFd marker(::open(kMergeMarker, O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644));
		if (!marker) {
			const int err = errno;
			VLOG_ERR("Fail to invoke VLIBCFileTouch() (%s) (%d)(%s)", kMergeMarker, err, std::strerror(err));
		}
		marker.close();
		if (VLIBCFileExist(kTaskFile) == 1)
			return 0;
		if (!CreateNew(kTaskFile, 0600) || !CreateNew(kLastFile, 0644)) {
			RemoveNew();
			return -1;
		}
		int repos = 0, tasks = 0;
		bool converted = false, failed = false;
		const struct {
			const char *kind, *path;
		} kinds[] = {{"Local", kLocalConf}, {"Network", kNetConf}, {"Amazon S3", kS3Conf}};
		for (auto &k : kinds) {
			if (VLIBCFileExist(k.path) != 1)
				continue;
			const int r = ConvertBkpConfToRepoTask(k.kind, k.path, kTaskFile, kLastFile, &repos, &tasks);
			converted = converted || r == 0;
			failed = failed || r < 0;
		}
		if (!converted)
			RemoveNew();
		return failed ? -1 : 0;
	});
}

int CheckNetBackupRepoMerge()
{
	return vexo::guard(-1, [] {
		// This upgrade converted the files itself.
		if (::unlink(kMergeMarker) == 0)
			return 0;
		if (VLIBCFileExist(kMovedNetConf) != 1)
			return 0;
		const auto fail = [] {
			VLOG_ERR("Fail to CheckNetBackupRepoMerge()");
			return -1;
		};
		List sections;
		const int count = Sections(kMovedNetConf, sections);
		if (count < 0)
			return fail();
		std::vector<Hash> repos;
		bool wrong = false;
		for (int i = 0; i < count; i++) {
			Converted c;
			const char *name = VLIBCSzListGet(sections.get(), i);
			const int converted = ReadSection(Rule::NetworkEarlier, kMovedNetConf, name, "Network", c);
			if (converted < 0)
				return fail();
			if (converted == 0)
				continue;
			Hash &repo = c.repo;
			const int match = FindRepository(Rule::NetworkEarlier, repos, repo.get());
			if (match < 0) {
				repos.push_back(std::move(repo));
				continue;
			}
			const VLIBSZHASH *kept = repos[match].get();
			if (std::strcmp(Get(kept, "remote_ip"), kEmptyQuoted) == 0 &&
			    std::strcmp(Get(repo.get(), "remote_ip"), kEmptyQuoted) == 0 && !Equal("remote_addr", kept, repo.get())) {
				VLOG_ERR("Fail to merge backup destination [%s] and [%s] of Network Backup correctly",
					 Get(kept, "remote_addr"), Get(repo.get(), "remote_addr"));
				wrong = true;
			}
			// The earlier release collected as the conversion does: later sections are compared
			// with the merged record.
			if (!MergeNetwork(repos[match], repo.get()))
				return fail();
		}
		if (wrong) {
			if (VLIBCExec(kNotify, "@administrators", "kyrnotify:system_event",
				      "Please check if each backup task maps to the right backup destination or not. If there is any "
				      "question, please contact Vexolith Technical Support.",
				      nullptr) != 0)
				VLOG_ERR("Fail to exec /usr/vexo/bin/vexokyrnotify");
			return 0;
		}
		VLOG_ERR("Success to check merged backup destination of network backup");
		return 0;
	});
}
