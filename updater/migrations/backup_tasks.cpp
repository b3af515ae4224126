// The older backup application's task files brought up to date in place before their conversion
// to repositories and tasks: share lists as folder lists, schedules kept as raw crontab lines
// moved into the task scheduler, the disk-test schedule as scheduler tasks, folder-based
// backups marked for a metadata update, the LUN backups' destination as a word, and the
// application ids of the new backup file renamed.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <json-c/json.h>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations/lines.h"
#include "migrations/steps.h"
#include "shell.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexoschedgetter.h"
#include "vexoschedsetter.h"
#include "vexoscheduler/backend.h"
#include "vexosdk/disk.h"
#include "vexosdk/lunbkp.h"
#include "vexosdk/schedule.h"
#include "vexosdk/share.h"

namespace {

constexpr char kQuotedFormat[] = "\t%s=\"%s\"\n";
constexpr char kPlainFormat[] = "\t%s=%s\n";
constexpr char kLocalConf[] = "/etc/vexolocalbkp.conf";
constexpr char kNetConf[] = "/etc/vexonetbkp.conf";
constexpr char kS3Conf[] = "/etc/vexonetbkps3.conf";
constexpr char kSmartTasks[] = "/usr/vexo/etc/smarttasks.info";
constexpr char kSmartctl[] = "/usr/vexo/bin/smartctl";
constexpr char kSmartTest[] = "/usr/vexo/bin/vexo_smart_test";
constexpr char kBackupConf[] = "/usr/vexo/etc/vexobackup.conf";
constexpr int kFolderMax = 4094;
constexpr int kPathSize = 4096;

struct HashFree {
	void operator()(VLIBSZHASH *h) const { VLIBCSzHashFree(h); }
};
struct ListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};
struct TaskFree {
	void operator()(VEXO_SCHED_TASK *t) const { VEXOSchedTaskFree(t); }
};
struct ShareFree {
	void operator()(VEXOSHARE *s) const { VEXOShareFree(s); }
};
struct DbClose {
	void operator()(sqlite3 *db) const { sqlite3_close(db); }
};
struct StmtFinalize {
	void operator()(sqlite3_stmt *s) const { sqlite3_finalize(s); }
};
using Hash = std::unique_ptr<VLIBSZHASH, HashFree>;
using List = std::unique_ptr<VLIBSZLIST, ListFree>;
using Task = std::unique_ptr<VEXO_SCHED_TASK, TaskFree>;

// The task files in the order they are walked, with the program and option that run a task of
// theirs and the kind of their tasks (the LUN file holds kinds 3 and 4).
struct TaskFile {
	const char *path;
	const char *program;
	const char *option;
	int kind;
};
constexpr TaskFile kTaskFiles[] = {
	{kLocalConf, "/usr/vexo/bin/vexolocalbkp", "-a", 0},
	{kNetConf, "/usr/vexo/bin/vexonetbkp", "-a", 1},
	{kS3Conf, "/usr/vexo/bin/vexonetbkps3", "--s3add", 2},
	{VEXO_LUNBKP_TASK_CONF, "/usr/vexo/bin/vexolunbkp", "--eq", 3},
};

// Scheduler attributes by backup kind.
struct KindAttrs {
	const char *app;
	const char *action;
};
constexpr KindAttrs kKindAttrs[] = {
	{"VEXO.QRT.BackupApp.LocalBackup", "#tree:leaf_usbbkp#"},
	{"VEXO.QRT.BackupApp.NetBackup", "#netbackup:netbkp_subject#"},
	{"VEXO.QRT.BackupApp.S3Backup", "#netbackup:netbkp_s3_main_subject#"},
	{"VEXO.QRT.BackupApp.LUNBackup", "#lunbkp:local_lunbkp#"},
	{"VEXO.QRT.BackupApp.LUNBackup", "#lunbkp:net_lunbkp#"},
};

// The crontab held a backup task's command with its name in double quotes as it stands: that is
// the text its line is found by.
std::string CrontabCommand(const TaskFile &f, const char *section)
{
	return std::string(f.program) + " " + f.option + " \"" + section + "\"";
}

// The command a scheduler task runs through the shell: the name inside the double quotes stands
// for itself alone, whatever it holds.
std::string TaskCommand(const TaskFile &f, const char *section)
{
	std::string name;
	for (const char *p = section; *p; p++) {
		if (*p == '\\' || *p == '"' || *p == '$' || *p == '`')
			name += '\\';
		name += *p;
	}
	return std::string(f.program) + " " + f.option + " \"" + name + "\"";
}

// The seven-character week text of a crontab weekday mask, Sunday first.
std::string WeekOfMask(unsigned mask)
{
	std::string week(7, '0');
	for (int i = 0; i < 7; i++)
		if (mask & (1u << i))
			week[i] = '1';
	return week;
}

// The section names of a file; an empty list when it has none or does not exist. Null when the
// list cannot be had.
List Sections(const char *file)
{
	List list(VLIBCSzListAlloc(512));
	if (list) {
		VLIBSZLIST *raw = list.release();
		if (VLIBCFileExist(file) == 1 && VLIBCFileEnumSection(file, &raw) < 0)
			VLIBCSzListRemoveAll(raw);
		list.reset(raw);
	}
	return list;
}

int UpdateBkpSharesToFolders(const char *file)
{
	List sections = Sections(file);
	if (!sections)
		return -1;
	for (int i = 0; i < sections->nItem; i++) {
		const char *section = VLIBCSzListGet(sections.get(), i);
		Hash hash(VLIBCSzHashAlloc(1024));
		if (!hash)
			return -1;
		VLIBSZHASH *raw = hash.release();
		const int got = VLIBCFileGetSection(file, section, &raw);
		hash.reset(raw);
		if (got < 0)
			return -1;
		if (!VLIBCSzHashGetValue(hash.get(), "bkp_folders")) {
			const char *shares = VLIBCSzHashGetValue(hash.get(), "bkp_shares");
			if (!shares) {
				VLOG_ERR("Fail to convert bkp_share to bkp_folder in %s", file);
				return -1;
			}
			std::string folders;
			if (*shares) {
				folders = "/";
				for (const char *p = shares; *p; p++)
					folders += *p == ',' ? std::string(":/") : std::string(1, *p);
			}
			if (folders.size() >= kFolderMax) {
				VLOG_ERR("Fail to convert bkp_share to bkp_folder in %s", file);
				return -1;
			}
			raw = hash.release();
			const int set = VLIBCSzHashSetValue(&raw, "bkp_folders", folders.c_str());
			hash.reset(raw);
			if (set < 0)
				return -1;
		}
		VLIBCSzHashRemoveKey(hash.get(), "bkp_shares");
		if (VLIBCFileSetSection(file, section, nullptr, hash.get(), kQuotedFormat) != 1)
			return -1;
	}
	return 0;
}

// Writes the task's schedule id, and for a LUN task its destination kind, into its section.
int WriteScheduleId(const char *file, const char *section, long id, int kind)
{
	const std::string value = std::to_string(id);
	if (VLIBCFileSetSectionValue(file, section, "schedule_id", value.c_str(), kQuotedFormat) != 0) {
		VLOG_ERR("VLIBCFileSetSectionValue() failed!! task=[%s], vexoerr=[0x%04X]", section, VLIBCErrGet());
		return -1;
	}
	if (kind < 3)
		return 0;
	if (VLIBCFileSetSectionValue(file, section, "dest_type", kind == 3 ? "0" : "1", kQuotedFormat) != 0) {
		VLOG_ERR("VLIBCFileSetSectionValue() failed!! task=[%s], vexoerr=[0x%04X]", section, VLIBCErrGet());
		return -1;
	}
	return 0;
}

// Moves the crontab line of one backup task into a scheduler task and writes its id (-1 when
// the task had no line) into the section. A task that cannot be moved keeps its line and gets
// no id.
int UpdateBackupCronToTask(const TaskFile &f, const char *section, int kind)
{
	const std::string lookup = CrontabCommand(f, section);
	VEXOSCHEDULE sched{};
	long id = -1;
	if (VEXOScheduleGet(lookup.c_str(), &sched) == 1) {
		Task task(VEXOSchedTaskAlloc());
		if (!task) {
			VLOG_ERR("Failed to new task. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		VEXO_SCHED_TASK *t = task.get();
		const std::string command = TaskCommand(f, section);
		const std::string week = WeekOfMask(static_cast<unsigned>(sched.wday));
		VEXOSchedCTaskSetID(t, VEXO_SCHED_TASK_ID_NEW);
		VEXOSchedCTaskSetCommand(t, command.c_str());
		VEXOSchedCTaskSetEnabled(t, 1);
		VEXOSchedCTaskSetName(t, section);
		VEXOSchedCTaskSetAppName(t, "#backup:app_name#");
		VEXOSchedCTaskSetApp(t, kKindAttrs[kind].app);
		VEXOSchedCTaskSetAction(t, kKindAttrs[kind].action);
		VEXOSchedCTaskSetWeek(t, week.c_str());
		VEXOSchedCTaskSetTypeWeekly(t);
		VEXOSchedCTaskSetRunHour(t, static_cast<uint32_t>(sched.hour));
		VEXOSchedCTaskSetRunMin(t, static_cast<uint32_t>(sched.minute));
		if (sched.lastHour > 0)
			VEXOSchedCTaskSetLastWorkHour(t, static_cast<uint32_t>(sched.lastHour));
		if (sched.interval > 0)
			VEXOSchedCTaskSetRepeatHour(t, static_cast<uint32_t>(sched.interval));
		VEXOSchedCTaskSetCanRunAppSameTime(t, 1);
		VEXOSchedCTaskSetCanRunTaskSameTime(t, 1);
		VEXOSchedCTaskSetCanRunFromUI(t, 0);
		VEXOSchedCTaskSetOwner(t, 0);
		VEXOSchedCTaskSetCanEditName(t, 0);
		VEXOSchedCTaskSetCanEditOwner(t, 0);
		if (VEXOSchedTaskSave(t) != 0) {
			VLOG_ERR("Save task failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		int newId = -1;
		if (VEXOSchedCTaskGetID(&newId, t) != 0) {
			VLOG_ERR("Get schedule id failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		id = newId;
		VEXOScheduleRemove(lookup.c_str());
	}
	return WriteScheduleId(f.path, section, id, kind);
}

// Points the scheduler tasks that the sections of one task file name at their backup command.
int UpdateBackupSchedSetting(const TaskFile &f)
{
	List sections = Sections(f.path);
	Task task(static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK))));
	if (!sections) {
		VLOG_ERR("Out of memory.");
		return -1;
	}
	if (!task) {
		VLOG_ERR("Failed to malloc task");
		return -1;
	}
	for (int i = 0; i < sections->nItem; i++) {
		const char *section = VLIBCSzListGet(sections.get(), i);
		char value[64] = {};
		if (VLIBCFileGetSectionValue(f.path, section, "schedule_id", value, sizeof value) != 0)
			continue;
		char *end = nullptr;
		const long id = std::strtol(value, &end, 10);
		if (end == value || id <= 0 || id > INT32_MAX)
			continue;
		if (VEXOSchedTaskLoad(static_cast<int>(id), task.get()) != 0) {
			VLOG_ERR("Failed to load schedule.");
			return -1;
		}
		const std::string command = TaskCommand(f, section);
		VEXOSchedCTaskSetCommand(task.get(), command.c_str());
		VEXOSchedCTaskSetCanRunAppSameTime(task.get(), 1);
		VEXOSchedCTaskSetCanRunTaskSameTime(task.get(), 1);
		if (VEXOSchedTaskSave(task.get()) != 0)
			VLOG_ERR("Save task failed. " VERR_FMT, VERR_ARGS);
	}
	return 0;
}

// One line of the disk-test schedule as a scheduler task: false when the line does not read.
bool SmartTaskFromLine(const char *line, VEXO_SCHED_TASK *t)
{
	const size_t size = std::strlen(line) + 1;
	std::string disks(size, '\0'), type(size, '\0');
	unsigned mask = 0;
	int hour = 0, minute = 0;
	if (std::sscanf(line, "%s\t%s\t%x\t%d:%d", disks.data(), type.data(), &mask, &hour, &minute) != 5)
		return false;
	disks.resize(std::strlen(disks.c_str()));
	type.resize(std::strlen(type.c_str()));

	VEXODISKPATHINFO info{};
	char name[VEXO_SCHED_NAME_SIZE] = {};
	const int container = VEXODiskPathParse(disks.c_str(), &info) == 0 ? info.containerType : 0;
	char unit[256] = {};
	if (container == VEXO_DISK_CONTAINER_EUNIT) {
		VEXODiskEunitNameGet(disks.c_str(), unit, sizeof unit);
		std::snprintf(name, sizeof name, "Test on %s disk %d", unit, info.diskNumber);
	} else if (container == VEXO_DISK_CONTAINER_ESATA) {
		std::snprintf(name, sizeof name, "Test on eSata");
	} else if (container == VEXO_DISK_CONTAINER_INTERNAL) {
		std::snprintf(name, sizeof name, "Test on disk %d", info.diskNumber);
	} else {
		std::snprintf(name, sizeof name, "Test on %s", disks.c_str());
	}
	VEXOSchedCTaskSetName(t, name);
	if (mask == VEXO_SCHEDULE_EVERY_DAY) {
		VEXOSchedCTaskSetTypeDaily(t);
	} else {
		VEXOSchedCTaskSetTypeWeekly(t);
		VEXOSchedCTaskSetWeek(t, WeekOfMask(mask).c_str());
	}
	VEXOSchedCTaskSetEnabled(t, 1);
	VEXOSchedCTaskSetOwner(t, 0);
	VEXOSchedCTaskSetRunHour(t, static_cast<uint32_t>(hour));
	VEXOSchedCTaskSetRunMin(t, static_cast<uint32_t>(minute));
	VEXOSchedCTaskSetRepeatHour(t, 0);
	VEXOSchedCTaskSetLastWorkHour(t, static_cast<uint32_t>(hour));
	VEXOSchedCTaskSetSimpleEditForm(t, 0);
	VEXOSchedCTaskSetCanEditName(t, 1);
	VEXOSchedCTaskSetCanEditOwner(t, 0);
	VEXOSchedCTaskSetCanRunAppSameTime(t, 1);
	VEXOSchedCTaskSetCanRunFromUI(t, 1);
	VEXOSchedCTaskSetListable(t, 1);
	VEXOSchedCTaskSetApp(t, "VEXO.QRT.TaskScheduler.SMART");
	VEXOSchedCTaskSetAppName(t, "#smart:smart_toolbar_smart_test#");

	json_object *args = json_object_new_object();
	if (!args)
		return false;
	json_object_object_add(args, "selected_disks", json_object_new_string(disks.c_str()));
	json_object_object_add(args, "test_range", json_object_new_string("sel"));
	json_object_object_add(args, "test_style", json_object_new_string(type.c_str()));
	VEXOSchedCTaskSetAppArgs(t, json_object_to_json_string_ext(args, JSON_C_TO_STRING_PLAIN |
								      JSON_C_TO_STRING_NOSLASHESCAPE));
	json_object_put(args);
	VEXOSchedCTaskSetAction(t, type == "quick" ? "\"#smart:smart_desc_quick_sel#\""
						   : "\"#smart:smart_desc_extend_sel#\"");
	const std::string command = std::string(kSmartTest) + " --type=" + UPDTShellQuote(type) + " --disk=sel " +
				    UPDTShellQuote(disks);
	VEXOSchedCTaskSetCommand(t, command.c_str());
	return true;
}

// Reads the disk-test schedule into scheduler tasks, and at its end drops the test lines from
// the crontab: 0, or -1 at the first task that cannot be made.
int SmartTasksToScheduler(std::FILE *fp)
{
	Task task(VEXOSchedTaskAlloc());
	if (!task) {
		VLOG_ERR("Failed to new task. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	updt::LineBuffer line;
	while (::getline(&line.text, &line.cap, fp) >= 0) {
		if (VEXOSchedTaskLoad(VEXO_SCHED_TASK_ID_NEW, task.get()) != 0) {
			VLOG_ERR("Load default task failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (!SmartTaskFromLine(line.text, task.get()))
			continue;
		if (VEXOSchedTaskSave(task.get()) != 0) {
			VLOG_ERR("Save task failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
	}
	// One line per test: removed until none is left, ending at the first removal that fails.
	VEXOSCHEDULE sched{};
	while (VEXOScheduleGet(kSmartctl, &sched) == 1)
		if (VEXOScheduleRemoveNoHup(kSmartctl) != 0)
			return -1;
	return 0;
}

// Opens one component below dir without following a link: a folder, or with create the marker
// file itself.
vexo::UniqueFd OpenBelow(int dir, const std::string &name, bool create)
{
	const int flags = O_NOFOLLOW | O_CLOEXEC | (create ? O_WRONLY | O_CREAT | O_NONBLOCK : O_RDONLY | O_DIRECTORY);
	return vexo::UniqueFd(::openat(dir, name.c_str(), flags, 0666));
}

// Whether every "/"-separated component of path is a plain name.
bool PlainComponents(const std::string &path)
{
	size_t start = 0;
	while (true) {
		const size_t end = path.find('/', start);
		const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
		if (part.empty() || part == "." || part == "..")
			return false;
		if (end == std::string::npos)
			return true;
		start = end + 1;
	}
}

void CheckArchiveDatabase(const char *sharePath, const char *entry, const std::string &dbPath)
{
	sqlite3 *raw = nullptr;
	const int opened = sqlite3_open_v2(dbPath.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
	std::unique_ptr<sqlite3, DbClose> db(raw);
	if (opened != SQLITE_OK) {
		VLOG_ERR("Fail to open backup database (%s)", dbPath.c_str());
		VLOG_ERR("Fail to check folder base backup");
		return;
	}
	sqlite3_stmt *rawStmt = nullptr;
	if (sqlite3_prepare_v2(db.get(), "select * from share_archive_tb;", -1, &rawStmt, nullptr) != SQLITE_OK) {
		VLOG_ERR("Fail to query archive database");
		VLOG_ERR("Fail to check folder base backup");
		return;
	}
	std::unique_ptr<sqlite3_stmt, StmtFinalize> stmt(rawStmt);
	int rc;
	while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
		const auto *archived = reinterpret_cast<const char *>(sqlite3_column_text(stmt.get(), 0));
		if (MarkFolderBaseBackup(sharePath, entry, archived) != 0)
			VLOG_ERR("Fail to mark folder base backup");
	}
	if (rc != SQLITE_DONE) {
		VLOG_ERR("sqlite3_step: [%d] %s\n", rc, sqlite3_errmsg(db.get()));
		VLOG_ERR("Fail to check folder base backup");
	}
}

void CheckShareFolderBaseBackup(const char *share)
{
	char sharePath[kPathSize] = {};
	if (VEXOSharePathGet(share, sharePath, sizeof sharePath) != 0) {
		VLOG_ERR("Fail to get share path (%s)", share);
		return;
	}
	vexo::UniqueDir dir(::opendir(sharePath));
	if (!dir) {
		VLOG_ERR("Fail to open folder (%s) (%m)", sharePath);
		return;
	}
	while (const dirent *e = ::readdir(dir.get())) {
		if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
			continue;
		const std::string folder = std::string(sharePath) + "/" + e->d_name;
		struct stat st;
		if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
			continue;
		if (VLIBCFileExist((folder + "/vexobkpinfo.db").c_str()) != 1)
			continue;
		const std::string db = folder + "/@app/_Vexo_NetShareArchive.db";
		if (VLIBCFileExist(db.c_str()) == 1)
			CheckArchiveDatabase(sharePath, e->d_name, db);
	}
}

int CheckFolderBaseBackup()
{
	List shares(VLIBCSzListAlloc(1024));
	if (!shares) {
		VLOG_ERR("Out of memory");
		return -1;
	}
	VLIBSZLIST *raw = shares.release();
	const int count = VEXOShareEnum(&raw, VEXO_SHARE_TYPE_INTERNAL | VEXO_SHARE_TYPE_USB | VEXO_SHARE_TYPE_SATA |
						       VEXO_SHARE_TYPE_ENC_UNLOCKED);
	shares.reset(raw);
	if (count < 0) {
		VLOG_ERR("Fail to enum share folder");
		return -1;
	}
	for (int i = 0; i < shares->nItem; i++)
		CheckShareFolderBaseBackup(VLIBCSzListGet(shares.get(), i));
	return 0;
}

// The destination word of one LUN task whose dest_type is "0": where its full_path's share
// lies. Null when the section is skipped.
const char *LocalDestWord(const char *file, const char *section)
{
	char path[VEXO_SCHED_NAME_SIZE] = {};
	if (VLIBCFileGetSectionValue(file, section, "full_path", path, sizeof path) != 0) {
		VLOG_ERR("failed to get path of section \"%s\"" VERR_FMT, section, VERR_ARGS);
		return nullptr;
	}
	const char *slash = std::strchr(path, '/');
	if (!slash) {
		VLOG_ERR("unable to get share name");
		return nullptr;
	}
	const std::string name(path, static_cast<size_t>(slash - path));
	VEXOSHARE *raw = nullptr;
	if (VEXOShareGet(name.c_str(), &raw) != 0) {
		VEXOShareFree(raw);
		VLOG_ERR("failed to get share, assume share is external device" VERR_FMT, VERR_ARGS);
		return "external";
	}
	std::unique_ptr<VEXOSHARE, ShareFree> share(raw);
	switch (VEXOShareLocTypeGet(share->path)) {
	case 1:
		return "internal";
	case 2:
		return "external";
	default:
		return "unknown";
	}
}

// A copy of file beside it with its mode, in a new file whose name is left in temp: 0 or -1
// (none is left then).
int CopyBeside(const char *file, std::string &temp)
{
	temp = std::string(file) + ".XXXXXX";
	vexo::UniqueFd in(::open(file, O_RDONLY | O_CLOEXEC));
	struct stat st;
	if (!in || ::fstat(in.get(), &st) != 0)
		return -1;
	vexo::UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
	if (!out)
		return -1;
	bool ok = ::fchmod(out.get(), st.st_mode & 07777) == 0 && ::fchown(out.get(), st.st_uid, st.st_gid) == 0;
	char buf[8192];
	ssize_t n;
	while (ok && (n = ::read(in.get(), buf, sizeof buf)) != 0) {
		if (n < 0 && errno == EINTR)
			continue;
		ok = n > 0 && updt::WriteAll(out.get(), std::string_view(buf, static_cast<size_t>(n)));
	}
	if (!ok) {
		::unlink(temp.c_str());
		return -1;
	}
	return 0;
}

// Removes the file at the end unless kept.
struct TempFile {
	std::string path;
	bool keep = false;
	~TempFile()
	{
		if (!keep && !path.empty())
			::unlink(path.c_str());
	}
};

// One backup_apps line in the new ids, with its line feed.
std::string BackupAppsLine(const char *line)
{
	static constexpr struct {
		const char *old, *now;
	} kApps[] = {{"\"photo\"", "Lumarium"}, {"\"surveillance\"", "Vigilarium"}, {"\"mysql\"", "MariaDB"}};
	std::string out = "backup_apps=[";
	bool first = true;
	for (auto &app : kApps) {
		if (!std::strstr(line, app.old))
			continue;
		if (!first)
			out += ',';
		out += std::string("\"") + app.now + "\"";
		first = false;
	}
	return out + "]\n";
}

} // namespace

int UpdateBkpConf()
{
	return vexo::guard(-1, [&] {
		if (UpdateBkpSharesToFolders(kLocalConf) != 0) {
			VLOG_ERR("Failed to UpdateLocalBkpConf");
			return -1;
		}
		if (UpdateBkpSharesToFolders(kNetConf) != 0) {
			VLOG_ERR("Failed to UpdateNetBkpConf");
			return -1;
		}
		if (UpdateBkpSharesToFolders(kS3Conf) != 0) {
			VLOG_ERR("Failed to UpdateS3BkpConf");
			return -1;
		}
		return 0;
	});
}

int UpdateBackupCrontab()
{
	return vexo::guard(-1, [&] {
		for (const TaskFile &f : kTaskFiles) {
			List sections = Sections(f.path);
			if (!sections)
				return -1;
			for (int i = 0; i < sections->nItem; i++) {
				const char *section = VLIBCSzListGet(sections.get(), i);
				int kind = f.kind;
				if (kind == 3) {
					VEXO_LUNBKP_TASK record{};
					if (VEXOiSCSILunBkpTaskConfigGet(section, &record) <= 0) {
						VLOG_ERR("Failed to get task config, task = %s", section);
						continue;
					}
					if (record.szBkpServer[0] || record.szBkpIP[0])
						kind = 4;
				}
				UpdateBackupCronToTask(f, section, kind);
			}
		}
		return 0;
	});
}

int UpdateBackupSched()
{
	return vexo::guard(-1, [&] {
		static const char *const kFailed[] = {
			"UpdateBackupSchedSetting() failed, local backup.",
			"UpdateBackupSchedSetting() failed, network backup.",
			"UpdateBackupSchedSetting() failed, s3 backup",
			"UpdateBackupSchedSetting() failed, lun backup",
		};
		for (int i = 0; i < 4; i++)
			if (UpdateBackupSchedSetting(kTaskFiles[i]) != 0)
				VLOG_ERR("%s", kFailed[i]);
		return 0;
	});
}

int UpdateSmartTasks()
{
	return vexo::guard(-1, [&] {
		int result = 0;
		{
			vexo::UniqueFile fp(std::fopen(kSmartTasks, "re"));
			if (!fp) {
				::unlink(kSmartTasks);
				return 0;
			}
			result = SmartTasksToScheduler(fp.get());
		}
		if (::unlink(kSmartTasks) != 0 && errno != ENOENT)
			result = -1;
		if (result != 0) {
			VLOG_ERR("Failed to move smarttasks.info to task scheduler");
			return -1;
		}
		return 0;
	});
}

int UpdateFolderBaseMetadata()
{
	return vexo::guard(-1, [&] {
		if (CheckFolderBaseBackup() != 0) {
			VLOG_ERR("Fail to update folder base metadata");
			return -1;
		}
		return 0;
	});
}

int MarkFolderBaseBackup(const char *szSharePath, const char *szEntry, const char *szArchivedPath)
{
	return vexo::guard(-1, [&] {
		if (!szSharePath || !szEntry || !szArchivedPath) {
			VLOG_ERR("Invalid parameter");
			return -1;
		}
		char vol[kPathSize] = {};
		if (VEXOShareVolPathGet(szArchivedPath, vol, sizeof vol) != 0) {
			VLOG_ERR("Fail to invoke VEXOShareNamePathGet()");
			return -1;
		}
		const size_t volLength = std::strlen(vol);
		if (std::strncmp(szArchivedPath, vol, volLength) != 0 || szArchivedPath[volLength] != '/') {
			VLOG_ERR("Fail to invoke VEXOShareNamePathGet()");
			return -1;
		}
		const std::string relative = szArchivedPath + volLength + 1;
		if (relative.find('/') == std::string::npos)
			return 0;
		const std::string marker = std::string(szSharePath) + "/" + szEntry + "/" + relative + "/.MetaUpdate";
		// The names come from a database that backup clients write: each must be one plain name,
		// and none is followed through a link.
		const std::string below = std::string(szEntry) + "/" + relative;
		if (!PlainComponents(below)) {
			VLOG_ERR("Fail to invoke VLIBCFileTouch() (%s) (%d)(%s)", marker.c_str(), EINVAL,
				 std::strerror(EINVAL));
			return -1;
		}
		vexo::UniqueFd dir(::open(szSharePath, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
		size_t start = 0;
		while (dir) {
			const size_t end = below.find('/', start);
			dir = OpenBelow(dir.get(), below.substr(start, end - start), false);
			if (end == std::string::npos)
				break;
			start = end + 1;
		}
		vexo::UniqueFd file = dir ? OpenBelow(dir.get(), ".MetaUpdate", true) : vexo::UniqueFd();
		struct stat st;
		if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
			const int err = file ? EEXIST : errno;
			VLOG_ERR("Fail to invoke VLIBCFileTouch() (%s) (%d)(%s)", marker.c_str(), err,
				 std::strerror(err));
			return -1;
		}
		if (::fchmod(file.get(), 0777) != 0) {
			const int err = errno;
			VLOG_ERR("Fail to invoke chmod() (%s) (%d)(%s)", marker.c_str(), err, std::strerror(err));
			return -1;
		}
		return 0;
	});
}

int UpdateLunBkpDestType()
{
	return vexo::guard(-1, [&] {
		const char *file = VEXO_LUNBKP_TASK_CONF;
		if (::access(file, F_OK) != 0)
			return 0;
		// The task file is edited in a copy beside it, which replaces it whole at the end.
		TempFile copy;
		if (CopyBeside(file, copy.path) != 0) {
			copy.path.clear();
			VLOG_ERR("failed to copy LUN backup config file" VERR_FMT, VERR_ARGS);
			return -1;
		}
		List sections(VLIBCSzListAlloc(512));
		VLIBSZLIST *raw = sections.release();
		const int count = raw ? VLIBCFileEnumSection(copy.path.c_str(), &raw) : -1;
		sections.reset(raw);
		if (count < 0) {
			VLOG_ERR("failed to enum LUN backup task" VERR_FMT, VERR_ARGS);
			return -1;
		}
		for (int i = 0; i < sections->nItem; i++) {
			const char *section = VLIBCSzListGet(sections.get(), i);
			char type[64] = {};
			if (VLIBCFileGetSectionValue(copy.path.c_str(), section, "dest_type", type, sizeof type) != 0) {
				VLOG_ERR("failed to get the dest type of section \"%s\"" VERR_FMT, section, VERR_ARGS);
				continue;
			}
			const char *word = nullptr;
			if (std::strcmp(type, "1") == 0) {
				word = "network";
			} else if (std::strcmp(type, "0") == 0) {
				word = LocalDestWord(copy.path.c_str(), section);
			} else {
				VLOG_ERR("illegal value for dest_type");
			}
			if (!word)
				continue;
			if (VLIBCFileSetSectionValue(copy.path.c_str(), section, "dest_type", word, kPlainFormat) != 0)
				VLOG_ERR("failed to set dest loc type" VERR_FMT, VERR_ARGS);
		}
		if (::rename(copy.path.c_str(), file) != 0) {
			VERR(VLIBC_ERR_RENAME);
			VLOG_ERR("failed to move LUN backup config file back" VERR_FMT, VERR_ARGS);
			return -1;
		}
		copy.keep = true;
		return 0;
	});
}

int UpdateBackupApps()
{
	return vexo::guard(-1, [&] {
		TempFile temp{std::string(kBackupConf) + ".XXXXXX"};
		vexo::UniqueFd fd(::mkostemp(temp.path.data(), O_CLOEXEC));
		if (!fd) {
			temp.path.clear();
			VLOG_ERR("create temp file failed");
			return -1;
		}
		vexo::UniqueFile out(::fdopen(fd.get(), "w"));
		if (!out) {
			VLOG_ERR("open temp file failed");
			return -1;
		}
		const int outFd = fd.release();
		vexo::UniqueFile in(std::fopen(kBackupConf, "re"));
		if (!in) {
			VLOG_ERR("no backup config file");
			return -1;
		}
		// The file holds the destinations' passwords: the new one keeps the old one's mode and owner.
		struct stat st;
		if (::fstat(::fileno(in.get()), &st) != 0 || ::fchmod(outFd, st.st_mode & 07777) != 0 ||
		    ::fchown(outFd, st.st_uid, st.st_gid) != 0) {
			VLOG_ERR("write [%s] failed, %m", temp.path.c_str());
			return -1;
		}
		updt::LineBuffer line;
		errno = 0;
		while (::getline(&line.text, &line.cap, in.get()) >= 0) {
			const bool apps = std::strncmp(line.text, "backup_apps=", 12) == 0;
			const std::string text = apps ? BackupAppsLine(line.text) : std::string(line.text);
			if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size()) {
				VLOG_ERR("write [%s] failed, %m", temp.path.c_str());
				return -1;
			}
		}
		if (std::ferror(in.get())) {
			VLOG_ERR("read [%s] failed, %m", kBackupConf);
			return -1;
		}
		if (std::fflush(out.get()) != 0 || ::fsync(outFd) != 0) {
			VLOG_ERR("write [%s] failed, %m", temp.path.c_str());
			return -1;
		}
		if (::rename(temp.path.c_str(), kBackupConf) != 0) {
			VLOG_ERR("rename to %s failed, err=%m", kBackupConf);
			return -1;
		}
		temp.keep = true;
		return 0;
	});
}
