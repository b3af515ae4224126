// The move of the older backup application's settings (one file per destination kind, the
// destination repeated in every task) to repositories and tasks kept apart in one file, with the
// last result of each task in a second file, and the later check for network destinations that
// an earlier release merged wrongly.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "migrations/backup_conf.h"
#include "migrations/steps.h"
#include "shell.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"

namespace {

constexpr char kTaskFile[] = "/usr/vexo/etc/vexobackup.conf";
constexpr char kLastFile[] = "/usr/vexo/etc/backup.last";
constexpr char kMovedDir[] = "/usr/vexo/etc/vexobackup/";
constexpr char kMovedNetConf[] = "/usr/vexo/etc/vexobackup/vexonetbkp.conf";
constexpr char kMergeMarker[] = "/tmp/vexonetbkp_check_repo_merge";
constexpr char kNotify[] = "/usr/vexo/bin/vexokyrnotify";
constexpr char kEmptyQuoted[] = "\"\"";

} // namespace

namespace updt::backup {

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

} // namespace updt::backup

using namespace updt::backup;

namespace {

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

// The merge rule of a destination kind's name; false for a kind that has none.
bool RuleOfKind(const char *kind, Rule &rule)
{
	if (std::strcmp(kind, "Local") == 0)
		rule = Rule::Local;
	else if (std::strcmp(kind, "Network") == 0)
		rule = Rule::Network;
	else if (std::strcmp(kind, "Amazon S3") == 0)
		rule = Rule::S3;
	else
		return false;
	return true;
}

// Adds one converted section to the collected records: its repository merged into the one it
// matches or named as a new one (numbered after the firstRepo repositories already written),
// and its task pointed at that repository. false when memory ran out.
bool Collect(Rule rule, const char *kind, int firstRepo, Converted &c, Collected &got)
{
	int number = FindRepository(rule, got.repos, c.repo.get());
	if (number >= 0) {
		if (rule == Rule::Network && !MergeNetwork(got.repos[number], c.repo.get()))
			return false;
	} else {
		number = static_cast<int>(got.repos.size());
		char title[64];
		std::snprintf(title, sizeof title, "%s Storage %d", kind, firstRepo + number + 1);
		HeapText quoted;
		if (SetQuotedValue(title, &quoted.text, &quoted.size) != 0)
			return false;
		VLIBSZHASH *fresh = c.repo.release();
		const bool ok = VLIBCSzHashSetValue(&fresh, "name", quoted.text) >= 0;
		got.repos.emplace_back(fresh);
		if (!ok)
			return false;
	}
	char id[16];
	std::snprintf(id, sizeof id, "%d", firstRepo + number + 1);
	VLIBSZHASH *t = c.task.release();
	const bool ok = VLIBCSzHashSetValue(&t, "repo_id", id) >= 0;
	c.task.reset(t);
	if (!ok)
		return false;
	got.tasks.push_back(std::move(c.task));
	got.results.push_back(std::move(c.result));
	return true;
}

// Reads and collects every section of an old file: 0, or -1 at the first failure. A record lost
// on the way is logged as a failed update of the kind.
int CollectFile(Rule rule, const char *kind, const char *oldPath, const List &sections, int count, int firstRepo,
		Collected &got)
{
	for (int i = 0; i < count; i++) {
		Converted c;
		const int converted = ReadSection(rule, oldPath, VLIBCSzListGet(sections.get(), i), kind, c);
		if (converted < 0)
			return -1;
		if (converted > 0 && !Collect(rule, kind, firstRepo, c, got))
			return -1;
	}
	for (auto *records : {&got.repos, &got.tasks, &got.results})
		for (auto &h : *records)
			if (!h) {
				VLOG_ERR("Failed to Update [%s] Backup Config", kind);
				return -1;
			}
	return 0;
}

// Appends the collected repositories and tasks to the new files, numbered after the ones already
// there, with each task's last result and its schedule pointed at the task's new number.
void WriteCollected(const char *kind, const char *taskFile, const char *lastFile, const Collected &got, int *repos,
		    int *tasks)
{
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
}

// Moves a converted old file aside into the folder of moved files: 0 or -1.
int MoveAside(const char *kind, const char *oldPath)
{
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

int ConvertFile(const char *kind, const char *oldPath, const char *taskFile, const char *lastFile, int *repos,
		int *tasks)
{
	VCHECK_PARAM(kind && oldPath && taskFile && lastFile && repos && tasks, -1);
	Rule rule;
	if (!RuleOfKind(kind, rule) || VLIBCFileExist(oldPath) != 1)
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
	if (CollectFile(rule, kind, oldPath, sections, count, *repos, got) != 0)
		return -1;
	WriteCollected(kind, taskFile, lastFile, got, repos, tasks);
	return MoveAside(kind, oldPath);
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
