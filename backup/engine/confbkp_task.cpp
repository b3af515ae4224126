// Configuration restore tasks: the task of an uploaded archive or a backup folder, with the
// backup unpacked in its own folder, and everything the web API does with it up to the restore.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <kyrtask/task.hpp>

#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexobackup/confbkp_export.h"
#include "vexobackup/confbkp_import.h"
#include "vexobackup/confbkp_legacy.h"
#include "vexobackup/confbkp_share.h"
#include "vexobackup/import_task.hpp"
#include "vexobackup/restore_option.hpp"
#include "vexobackup/restore_status.hpp"
#include "vexocore/proc.h"
#include "vexoos/str.h"

namespace {

using vexo::confbkp::Context;

// Keeps each restore as a KYR task whose properties carry the state from call to call: "root" is
// the folder to delete, "untar_folder" holds the unpacked backup and "version" picks the format
// branch. taskCreate makes the task and its folder, then fills the properties through UntarQcf for
// a file or CopyTaskQcf for a directory. The methods that inspect or restore the backup read them
// back by task id through folder_version. taskStart restores current formats through a separate
// program and older ones in this process, then marks the task finished; taskRemove deletes the
// folder and the task.
const char kOwner[] = "@administrators";
const char kRestorePrefix[] = "confbkp_restore_";
// Tasks with this prefix are looked up by IsConfigBackingup; the restore tasks made here use the
// other prefix, so a running restore does not count as a running backup.
const char kBackupPrefix[] = "confbkp_bkp_";
const char kRestoreProgram[] = "/usr/vexo/bin/vexoconfbkp";
// Priority 0, a new session, "/", only PATH, lock files closed, standard streams on the null
// device.
constexpr int kExecFlags = 0xBB;
// Ties the hexadecimal flags to their decimal value: 0xBB is 11 * 16 + 11 = 187. A changed flag
// stops the build here until both are changed together.
static_assert(kExecFlags == 187);

using TaskPtr = std::unique_ptr<KYR::Task>;

// The branches the methods below switch on. Two stored versions share Current, so a switch has
// four cases for five kinds of version string.
enum class Format { Current, Legacy2, Legacy1, Other };

// Compares whole strings, so a version that matches none of the four known constants ends as
// Other, which the callers answer with an error.
Format format_of(const std::string &version)
{
	if (version == VEXO_CONFBKP_V4 || version == VEXO_CONFBKP_V3)
		return Format::Current;
	if (version == VEXO_CONFBKP_V2)
		return Format::Legacy2;
	return version == VEXO_CONFBKP_V1 ? Format::Legacy1 : Format::Other;
}

// Owns a hash for one scope. The pointer stays public because the library calls take its address
// and may replace it; whatever it holds at the end of the scope is freed.
struct Hash {
	VLIBSZHASH *p = nullptr;
	~Hash() { VLIBCSzHashFree(p); }
};

// Owns a string that VLIBCStrJoin allocates, released with free().
struct Text {
	char *p = nullptr;
	~Text() { std::free(p); }
};

// The restore folder (and the version unless only the folder is wanted) of the task. false
// when the task or a property is missing, logged in the name of the caller.
bool folder_version(const std::string &id, std::string &folder, std::string *version)
{
	// The task object lives only for this call; the callers work on with copies of the two strings
	// and hold no task while the backup is read.
	TaskPtr task(VEXO::Backup::ImportTaskMgr::taskGet(id.c_str()));
	if (!task)
		return false;
	folder = task->getStringProperty("untar_folder", "");
	if (folder.empty()) {
		CONFBKP_ERR("get task[%s] property[%s] failed", id.c_str(), "untar_folder");
		return false;
	}
	// taskTreeGet passes nullptr here, so a task without a version still gives it a folder.
	if (!version)
		return true;
	*version = task->getStringProperty("version", "");
	if (version->empty()) {
		CONFBKP_ERR("get task[%s] property[%s] failed", id.c_str(), "version");
		return false;
	}
	return true;
}


// Exact, case-sensitive match. The loop condition tests the list too, so a NULL list simply
// contains nothing.
bool has_item(const VLIBSZLIST *list, const char *item)
{
	for (int i = 0; list && i < list->nItem; i++)
		if (std::strcmp(VLIBCSzListGet(list, i), item) == 0)
			return true;
	return false;
}

// The items joined with ","; "" for a NULL or empty list. false when the join fails.
bool joined(const VLIBSZLIST *list, std::string &out)
{
	// Cleared first, so the early return for an empty list leaves "" and not an old value of the
	// caller's string.
	out.clear();
	if (!list || list->nItem == 0)
		return true;
	Text text;
	if (VLIBCStrJoin(list, ",", &text.p) < 0) {
		CONFBKP_ERR("VLIBCStrJoin() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	// Copied before text goes out of scope and frees the joined string. The items "user" and
	// "share" give "user,share".
	out = text.p;
	return true;
}

} // namespace

namespace VEXO::Backup {

// A task counts as alive when it exists, is not finished and the process recorded in it still
// runs. For a restore that process is the one taskStart records, so a task that was created but
// not started, or whose process died, is not reported as alive on its unfinished state alone.
bool ImportTaskMgr::IsTaskAlive(const std::string &strId)
{
	return vexo::guard(false, [&] {
		// Asked first, so that no KYR::Task is constructed for an id that has no task.
		if (!KYR::TaskUtil::checkTaskExists(kOwner, strId))
			return false;
		KYR::Task task(kOwner, strId);
		const pid_t pid = task.getCreatePid();
		// A pid of -1 means that no process is recorded; it is ruled out before the pid is looked
		// up.
		return pid != -1 && !task.isFinished() && VLIBCProcAlive(pid) == 1;
	});
}

// Walks the backup tasks and stops at the first live one. Tasks left behind by a dead process do
// not block, since IsTaskAlive checks the process and not just the record.
bool ImportTaskMgr::IsConfigBackingup()
{
	return vexo::guard(false, [&] {
		const Json::Value ids = KYR::TaskMgr(kOwner).getAllTaskId(kBackupPrefix);
		for (const Json::Value &id : ids)
			if (id.isString() && IsTaskAlive(id.asString()))
				return true;
		return false;
	});
}

// Returns a task that the caller owns; the callers here wrap it in a TaskPtr at once. nullptr
// stands for a NULL id or an unknown task.
KYR::Task *ImportTaskMgr::taskGet(const char *szId)
{
	if (!szId)
		return nullptr;
	return vexo::guard(static_cast<KYR::Task *>(nullptr), [&] {
		KYR::Task *task = KYR::TaskMgr(kOwner).getTask(szId);
		if (!task)
			CONFBKP_ERR("Task id[%s] does not exist", szId);
		return task;
	});
}

// Builds the task in a fixed order: id, task, parent folder, own folder, "root" property, then the
// unpacking. A failure returns -1 and leaves the task in place, so a caller that received an id
// still has to call taskRemove.
int ImportTaskMgr::taskCreate(const std::string &strImportPath, std::string &strId)
{
	VCHECK_ARG(!strImportPath.empty(), -1);
	return vexo::guard(-1, [&] {
		const std::string id = KYR::TaskUtil::getUniqueID(kOwner, kRestorePrefix);
		if (id.empty()) {
			CONFBKP_ERR("KYR::Task() failed, szId=[%s]", id.c_str());
			return -1;
		}
		KYR::Task task(kOwner, id);
		// Handed out before the first step that touches the disk, so the caller has an id to clean
		// up with even when a later step returns -1.
		strId = id;
		char space[4096];
		if (VEXOBkpFindAvailSpace(space, sizeof space, 20) != 0) {
			CONFBKP_ERR("VEXOBkpFindAvailSpace() failed.");
			return -1;
		}
		// The task folders' parent may sit in the world-writable "/tmp": one that another user
		// made (or a link to one) would let that user swap what the restore reads.
		const std::string parent = std::string(space) + "/confbkp";
		const vexo::UniqueFd parentDir = vexo::confbkp::open_owned_dir(parent.c_str(), 0700);
		// The mode is set through the open descriptor, so it lands on the very directory that was
		// opened even if the path is changed meanwhile. It also narrows a parent that existed
		// before with a wider mode.
		if (!parentDir || ::fchmod(parentDir.get(), 0700) != 0) {
			CONFBKP_ERR("ConfBkpCreateDir700() failed");
			return -1;
		}
		// mkdtemp replaces the six X in place and creates the folder with mode 0700, so from here
		// on the string holds the real name. The random ending keeps the name from being predicted
		// from the task id.
		std::string folder = parent + "/" + id + ".XXXXXX";
		if (!::mkdtemp(folder.data())) {
			CONFBKP_ERR("ConfBkpCreateDir700() failed, dir=[%s]", folder.c_str());
			return -1;
		}
		// Known as soon as it exists, so that taskRemove after any later failure removes it.
		if (!task.setProperty("root", folder)) {
			CONFBKP_ERR("set task[%s] property[%s] failed", id.c_str(), "root");
			// Without a stored "root" taskRemove could not find this folder, so it is deleted on
			// the spot.
			ConfBkpRemoveAll(folder.c_str());
			return -1;
		}
		struct stat st {};
		// stat follows links, so a link to an archive or a folder is treated as what it points to.
		if (::stat(strImportPath.c_str(), &st) != 0) {
			CONFBKP_ERR("stat() failed, szImportPath=[%s], errno=[%d/%m]", strImportPath.c_str(), errno);
			return -1;
		}
		if (S_ISREG(st.st_mode)) {
			if (UntarQcf(strImportPath.c_str(), folder.c_str(), &task) != 0) {
				CONFBKP_ERR("UntarQcf() failed, szImportPath=[%s], szAtTmpFolder=[%s]", strImportPath.c_str(),
					    folder.c_str());
				return -1;
			}
		} else if (S_ISDIR(st.st_mode)) {
			if (CopyTaskQcf(strImportPath.c_str(), folder.c_str(), &task) != 0) {
				CONFBKP_ERR("CopyTaskQcf() failed, szImportPath=[%s], szAtTmpFolder=[%s]",
					    strImportPath.c_str(), folder.c_str());
				return -1;
			}
		} else {
			CONFBKP_ERR("[%s] is neither a file nor a folder", strImportPath.c_str());
			return -1;
		}
		return 0;
	});
}

// Unpacks the archive below the task folder and records the outcome. The version is stored on
// failure as well, as the unknown marker, so taskVersionGet can still answer for a rejected
// archive; "untar_folder" is set only on success, which makes folder_version refuse such a task.
int ImportTaskMgr::UntarQcf(const char *szQcf, const char *szTaskDir, KYR::Task *pTask)
{
	VCHECK_ARG(szQcf != nullptr && szTaskDir != nullptr && pTask != nullptr, -1);
	return vexo::guard(-1, [&] {
		char version[32], restore[4096] = "";
		const int rc = ConfBkpQcfRecognize(szQcf, szTaskDir, version, sizeof version, restore, sizeof restore);
		pTask->setProperty("version", rc == 0 ? version : VEXO_CONFBKP_UNKNOWN);
		if (rc != 0)
			return -1;
		pTask->setProperty("untar_folder", restore);
		return 0;
	});
}

// Takes a backup that is already a folder. Here the task folder itself becomes "untar_folder",
// whereas UntarQcf stores the path that the recognition reports.
int ImportTaskMgr::CopyTaskQcf(const char *szSrcDir, const char *szTaskDir, KYR::Task *pTask)
{
	VCHECK_ARG(szSrcDir != nullptr && szTaskDir != nullptr && pTask != nullptr, -1);
	return vexo::guard(-1, [&] {
		pTask->setProperty("untar_folder", szTaskDir);
		char version[32];
		const int rc = ConfBkpFolderRecognize(szSrcDir, szTaskDir, version, sizeof version);
		pTask->setProperty("version", version);
		return rc == 0 ? 0 : -1;
	});
}

// The output starts as the unknown marker and is replaced only by a stored version, so it holds a
// usable string on the -1 paths too.
int ImportTaskMgr::taskVersionGet(const std::string &strId, std::string &strVersion)
{
	return vexo::guard(-1, [&] {
		strVersion = VEXO_CONFBKP_UNKNOWN;
		TaskPtr task(taskGet(strId.c_str()));
		if (!task)
			return -1;
		const std::string v = task->getStringProperty("version", "");
		if (v.empty())
			return -1;
		strVersion = v;
		return 0;
	});
}

// Writes two lines, conf_version and backup_time, to szPath and replaces what the file held. The
// backup time comes from the backup's database, so that has to open first; an unknown version is
// turned away before that.
int ImportTaskMgr::taskInfoGet(const std::string &strId, const char *szPath)
{
	VCHECK_ARG(szPath != nullptr, -1);
	return vexo::guard(-1, [&] {
		std::string folder, version;
		if (!folder_version(strId, folder, &version))
			return -1;
		if (format_of(version) == Format::Other) {
			CONFBKP_ERR("unknown version:[%s]", version.c_str());
			return -1;
		}
		Context ctx;
		const std::string db = folder + "/" + VEXO_CONFBKP_DB_NAME;
		if (!(ctx.p = VEXOConfbkpOpen(folder.c_str(), db.c_str()))) {
			CONFBKP_ERR("VEXOConfbkpOpen() failed");
			return -1;
		}
		// Stays 0 and is written as backup_time="0" when the call below leaves it unset.
		time_t when = 0;
		VEXOConfbkpBkpTimeGet(ctx.p, &when);
		char text[160];
		// n is used as the write length, so the text has to fit. The fixed parts take 16 + 15
		// bytes and the widest 64-bit number 20, together 51, which leaves 108 of the 160 for the
		// version and 1 for the terminator. The version is one of the known constants by now.
		const int n = std::snprintf(text, sizeof text, "conf_version=\"%s\"\nbackup_time=\"%ld\"\n", version.c_str(),
					    static_cast<long>(when));
		vexo::UniqueFd fd(::open(szPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
		if (fd.get() < 0 || !vexo::write_all(fd.get(), text, static_cast<std::size_t>(n))) {
			CONFBKP_ERR("write [%s] failed, errno=[%d/%m]", szPath, errno);
			return -1;
		}
		return 0;
	});
}

// Deletes the folder named by "root" and then the task record. The folder goes first because its
// path is known only through the task.
int ImportTaskMgr::taskRemove(const std::string &strId)
{
	return vexo::guard(-1, [&] {
		TaskPtr task(taskGet(strId.c_str()));
		if (!task) {
			CONFBKP_ERR("taskGet() failed, szId=[%s]", strId.c_str());
			return -1;
		}
		int rc = 0;
		const std::string root = task->getStringProperty("root", "");
		// An empty path is never passed to the recursive delete; the task is still removed, but
		// the result is -1.
		if (root.empty()) {
			CONFBKP_ERR("Fail to get root of id[%s]", strId.c_str());
			rc = -1;
		} else if (ConfBkpRemoveAll(root.c_str()) != 0) {
			CONFBKP_ERR("ConfBkpRemoveAll() failed, szRoot=[%s]", root.c_str());
			rc = -1;
		}
		// Reached after a failed folder delete as well. The caller then sees -1, but the id is
		// gone and a second call cannot find the task.
		task->remove();
		return rc;
	});
}

// Collects the users and groups that the restore would rename, as pairs of present and later name.
// Both hashes are filled in one call whichever kind is wanted; wantUsers and wantGroups only
// decide which of them reaches the JSON.
int ImportTaskMgr::taskUGConflictList(const std::string &strId, const VLIBSZLIST *pSelection, int overwrite,
				      bool wantUsers, bool wantGroups, Json::Value &out)
{
	return vexo::guard(-1, [&] {
		Hash users, groups;
		if (!(users.p = VLIBCSzHashAlloc(1024)) || !(groups.p = VLIBCSzHashAlloc(1024))) {
			CONFBKP_ERR("VLIBCSzHashAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		std::string folder, version;
		if (!folder_version(strId, folder, &version))
			return -1;
		switch (format_of(version)) {
		case Format::Current:
			if (VEXOConfBkpUGConflictListV3(folder.c_str(), pSelection, overwrite, &users.p, &groups.p) != 0)
				return -1;
			break;
		case Format::Legacy2:
			if (VEXOConfBkpUGConflictListV2(folder.c_str(), overwrite, &users.p, &groups.p) != 0)
				return -1;
			break;
		case Format::Legacy1:
			break; // such a backup renames nothing
		case Format::Other:
			CONFBKP_ERR("unknown version:[%s]", version.c_str());
			return -1;
		}
		// out["user"] and out["group"] appear only when asked for, and a kind without conflicts
		// comes out as an empty array.
		if ((wantUsers && FromUGHashToJson(users.p, out["user"]) != 0) ||
		    (wantGroups && FromUGHashToJson(groups.p, out["group"]) != 0)) {
			CONFBKP_ERR("FromUGHashToJson() failed");
			return -1;
		}
		return 0;
	});
}

// Appends one object per pair, with the hash key as name_current and the hash value as name_after.
int ImportTaskMgr::FromUGHashToJson(const VLIBSZHASH *pHash, Json::Value &array)
{
	return vexo::guard(-1, [&] {
		// Done before the test for an empty hash, so the caller gets [] and not null. An array
		// that already has entries is kept and added to.
		if (!array.isArray())
			array = Json::Value(Json::arrayValue);
		if (!pHash || pHash->nPair == 0)
			return 0;
		VLIBSZLIST *keys = VLIBCSzListAlloc(1024);
		if (!keys || VLIBCSzHashEnumKey(pHash, &keys) < 0) {
			VLIBCSzListFree(keys);
			return -1;
		}
		// Sorting the keys makes the order of the array follow the names and not the layout of the
		// hash.
		VLIBCSzListSortItems(keys, 16);
		for (int i = 0; i < keys->nItem; i++) {
			Json::Value pair(Json::objectValue);
			pair["name_current"] = VLIBCSzListGet(keys, i);
			const char *after = VLIBCSzHashGetValue(pHash, VLIBCSzListGet(keys, i));
			pair["name_after"] = after ? after : "";
			array.append(pair);
		}
		VLIBCSzListFree(keys);
		return 0;
	});
}

// Answers whether strUser would be affected by the account changes of the restore: 1 for yes, 0
// for no, -1 for a task or version that cannot be used. The oldest format renames nobody, so its
// answer is 0 without opening the backup.
int ImportTaskMgr::taskAccountCheck(const std::string &strId, const std::string &strUser,
				    const VLIBSZLIST *pSelection, int overwrite)
{
	VCHECK_ARG(!strId.empty(), -1);
	VCHECK_ARG(!strUser.empty(), -1);
	return vexo::guard(-1, [&] {
		std::string folder, version;
		if (!folder_version(strId, folder, &version))
			return -1;
		switch (format_of(version)) {
		case Format::Current:
			return VEXOConfBkpNeedChangeAccountV3(folder.c_str(), pSelection, overwrite, strUser.c_str()) == 1 ? 1
															     : 0;
		case Format::Legacy2:
			return VEXOConfBkpNeedChangeAccountV2(folder.c_str(), overwrite, strUser.c_str()) == 1 ? 1 : 0;
		case Format::Legacy1:
			return 0;
		case Format::Other:
			break;
		}
		CONFBKP_ERR("unknown version:[%s]", version.c_str());
		return -1;
	});
}

// Needs just the folder, so the version is neither read nor checked here.
int ImportTaskMgr::taskTreeGet(const std::string &strId, bool showShares, Json::Value &out)
{
	return vexo::guard(-1, [&] {
		std::string folder;
		if (!folder_version(strId, folder, nullptr))
			return -1;
		Context ctx;
		if (!(ctx.p = ConfBkpAllocV3(folder.c_str(), nullptr, 0))) {
			CONFBKP_ERR("ConfBkpAllocV3() failed");
			return -1;
		}
		OptionTree(ctx.p, showShares).RestoreTreeGet(out);
		return 0;
	});
}

// Opens the backup with the allocator of its format and lets VEXOConfbkpShareCheck fill the
// conflict list. Older formats are read record by record until a share record comes up.
int ImportTaskMgr::taskShareCheck(const std::string &strId, const VLIBSZLIST *pShareList, VLIBSZLIST **ppConflictList)
{
	VCHECK_ARG(!strId.empty(), -1);
	VCHECK_ARG(__null != pShareList, -1);
	VCHECK_ARG(NULL != ppConflictList, -1);
	// No shares means no conflicts: the task is not looked up and *ppConflictList is left as it
	// was.
	if (pShareList->nItem == 0)
		return 0;
	return vexo::guard(-1, [&] {
		std::string folder, version;
		if (!folder_version(strId, folder, &version))
			return -1;
		switch (format_of(version)) {
		case Format::Current: {
			Context ctx;
			if (!(ctx.p = ConfBkpAllocV3(folder.c_str(), nullptr, 0))) {
				CONFBKP_ERR("ConfBkpAllocV3() failed");
				return -1;
			}
			if (VEXOConfbkpShareCheck(ctx.p, pShareList, ppConflictList) != 0) {
				CONFBKP_ERR("VEXOConfbkpShareCheck() failed");
				return -1;
			}
			return 0;
		}
		case Format::Legacy2:
		case Format::Legacy1: {
			Context ctx;
			if (!(ctx.p = ConfBkpAllocV1V2(folder.c_str(), 0))) {
				CONFBKP_ERR("ConfBkpAllocV1V2() failed");
				return -1;
			}
			// The check runs on the first share record; a backup without one has nothing to check.
			long command = 0;
			// Each turn moves to the next record and reports its kind in command, which is tested
			// as a bit mask. The context has to stand on the share record when the check runs.
			while (ConfBkpGetNextFd(ctx.p, &command) == 0) {
				if (!(command & CONFBKP_V1_CMD_SHARE))
					continue;
				if (VEXOConfbkpShareCheck(ctx.p, pShareList, ppConflictList) != 0) {
					CONFBKP_ERR("VEXOConfbkpShareCheck() failed");
					return -1;
				}
				break;
			}
			return 0;
		}
		case Format::Other:
			break;
		}
		CONFBKP_ERR("unknown version:[%s]", version.c_str());
		return -1;
	});
}

// Sets the number of steps for the progress. Users with two chosen shares give 4 + 1 = 5; all
// shares without users give 1; neither gives 0.
int ImportTaskMgr::statusInitV1V2(const char *szId, bool restoreUsers, const VLIBSZLIST *pShares, bool allShares)
{
	return vexo::guard(-1, [&] {
		// Users, groups, quotas and application privileges; the shared folders as one.
		const int total = (restoreUsers ? 4 : 0) + ((allShares || (pShares && pShares->nItem > 0)) ? 1 : 0);
		RestoreStatus(szId).init(total);
		return 0;
	});
}

// Counts one step per service in the list derived from the selection. Three services plus two
// single shares give 3 + 1 = 4, as the shares count as one step.
int ImportTaskMgr::statusInitV3(const char *szId, const VLIBSZLIST *pSelection, const VLIBSZLIST *pShares)
{
	return vexo::guard(-1, [&] {
		VLIBSZLIST *services = ServiceListAlloc(pSelection);
		if (!services) {
			CONFBKP_ERR("ServiceListAlloc() failed");
			return -1;
		}
		int total = services->nItem;
		// Shares chosen one by one add a step only if "share" is not selected as a whole;
		// otherwise they would be counted on top of that selection.
		if (!has_item(pSelection, "share") && pShares && pShares->nItem > 0)
			total++;
		VLIBCSzListFree(services);
		RestoreStatus(szId).init(total);
		return 0;
	});
}

// Sets up the progress, imports the domain and LDAP part in this process and then runs the restore
// program, waiting for its exit code. An exit code other than 0 becomes -1.
int ImportTaskMgr::restoreV3(const char *szId, const char *szUser, const VLIBSZLIST *pSelection,
			     const VLIBSZLIST *pShares, const std::string &strFolder, int overwrite, bool fast)
{
	VCHECK_ARG(szId != nullptr && szUser != nullptr, -1);
	return vexo::guard(-1, [&] {
		if (statusInitV3(szId, pSelection, pShares) != 0) {
			CONFBKP_ERR("statusInitV3() failed");
			return -1;
		}
		// A failure here is logged and the restore goes on, so it does not show in the return
		// value.
		if (VEXOConfBkpImportDomainLdap(strFolder.c_str(), const_cast<VLIBSZLIST *>(pSelection), szId) != 0)
			CONFBKP_ERR("VEXOConfBkpImportDomainLdap() failed, szUntarFolder=[%s]", strFolder.c_str());
		std::string options, shares;
		// Done before the program starts: a list that cannot be joined ends the restore and is not
		// passed on as empty.
		if (!joined(pSelection, options) || !joined(pShares, shares))
			return -1;
		// Every value is its own argument: names never pass through a shell.
		const std::string a1 = "--filepath=" + strFolder, a2 = "--option=" + options,
				  a3 = "--share_list=" + shares,
				  a4 = std::string("--overwrite=") + (overwrite ? "true" : "false"),
				  a5 = std::string("--username=") + szUser, a6 = std::string("--fast=") + (fast ? "true" : "false"),
				  a7 = std::string("--task_id=") + szId;
		// The strings a1 to a7 outlive the call, so their c_str() pointers stay valid. The null
		// pointer ends the variable argument list and has to stay last.
		const int rc = VLIBCExecl(kRestoreProgram, kExecFlags, "import_step2", a1.c_str(), a2.c_str(), a3.c_str(),
					  a4.c_str(), a5.c_str(), a6.c_str(), a7.c_str(), static_cast<const char *>(nullptr));
		if (rc != 0) {
			CONFBKP_ERR("vexoconfbkp import_step2 failed, option=[%s], shares=[%s], ret=[%d]", options.c_str(),
				    shares.c_str(), rc);
			return -1;
		}
		return 0;
	});
}

// Runs the whole restore before it returns and closes the task on success and failure alike. The
// result of the restore is both returned and, on failure, left in the task as an error code.
int ImportTaskMgr::taskStart(const char *szId, const char *szUser, const VLIBSZLIST *pSelection,
			     const VLIBSZLIST *pShares, int overwrite, bool fast)
{
	VCHECK_ARG(__null != szId, -1);
	VCHECK_ARG(NULL != szUser, -1);
	return vexo::guard(-1, [&] {
		{
			// Records this process for IsTaskAlive. The block ends the object's life before the
			// restore starts, since other code updates the same task by its id meanwhile.
			TaskPtr task(taskGet(szId));
			if (!task)
				return -1;
			task->setCreatePid(::getpid());
		}
		// Starts as a failure, so a missing property, a failed progress setup or an unknown
		// version reaches the closing steps below as -1.
		int rc = -1;
		std::string folder, version;
		if (folder_version(szId, folder, &version)) {
			switch (format_of(version)) {
			case Format::Current:
				rc = restoreV3(szId, szUser, pSelection, pShares, folder, overwrite, fast);
				if (rc != 0)
					CONFBKP_ERR("restoreV3() failed");
				break;
			case Format::Legacy2:
			case Format::Legacy1: {
				const bool users = has_item(pSelection, "user"), all = has_item(pSelection, "share");
				if (statusInitV1V2(szId, users, pShares, all) != 0)
					break;
				rc = VEXOConfBkpImportV1V2(folder.c_str(), users, const_cast<VLIBSZLIST *>(pShares), all,
							   overwrite, szUser, fast, szId);
				if (rc != 0)
					CONFBKP_ERR("VEXOConfBkpImportV1V2() failed, szPath=[%s]", folder.c_str());
				break;
			}
			case Format::Other:
				CONFBKP_ERR("unknown version=[%s]", version.c_str());
				break;
			}
		}
		// Fetched again because the restore worked on the task through its id; the reload picks up
		// what was stored before the error test reads it.
		TaskPtr task(taskGet(szId));
		if (!task)
			return -1;
		task->reload();
		task->finish(false);
		// An error code set during the restore is more precise and is kept. The general code 1 is
		// filled in only if there is none.
		if (rc != 0 && !task->hasProperty("err_code")) {
			task->setProperty("err_code", 1);
			task->setProperty("detail_in_log", false);
		}
		return rc;
	});
}

} // namespace VEXO::Backup
