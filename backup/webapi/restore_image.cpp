/*
 * Restores a version from an image repository in a forked worker. RestoreImageVersion checks the
 * request while an error can still be answered, then forks: the parent answers with the worker's
 * pid, and the worker runs the configuration, data and application stages in that order. The
 * stages share one progress record, which is imported again after outside tools have run, and one
 * temporary file list. A cancel is noticed between stages through RestoreIsCanceled(). Each way
 * out of the worker's run passes once through end_steps(), which releases the install lock,
 * removes the list and closes the progress record.
 */
#include "restore_image.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <exception>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include <json/writer.h>
#include <kyrtask/task.hpp>

#include "backup/progress.hpp"
#include "backup/repository.hpp"
#include "backup/restore.hpp"
#include "backup/task.hpp"
#include "backup/version.hpp"
#include "confbkp_restore.h"
#include "confbkp_status.h"
#include "error.h"
#include "param.h"
#include "restore_status.h"
#include "restore_tools.h"
#include "util.h"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexobackup/import_task.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexocore/szlist.h"
#include "vexosdk/log.h"
#include "vexosdk/service.h"
#include "vexosdk/share.h"
#include "vexoos/share.h"

using VEXO::Backup::ImportTaskMgr;
using VEXO::Backup::Repository;
using VEXO::Backup::RestoreProgress;
using VEXO::Backup::Task;
using VEXO::Backup::VersionManager;

namespace {

constexpr int kErrNoTmp = 4432;

// "Restored folders: [a, b]" from the entries "/a/" and "b".
std::string folder_text(const Json::Value &shares)
{
	if (shares.empty())
		return "]";
	std::string text = "Restored folders: [";
	bool first = true;
	for (const Json::Value &entry : shares) {
		std::string s = JsonString(entry);
		// One slash is cut from each end, so "/photo/" becomes "photo" while "/photo/2020" keeps
		// its inner slash.
		if (!s.empty() && s.front() == '/')
			s.erase(0, 1);
		if (!s.empty() && s.back() == '/')
			s.pop_back();
		text += (first ? "" : ", ") + s;
		first = false;
	}
	return text + "]";
}

// Called in the parent with the worker's pid. A taskId of exactly -1 marks a restore without a
// saved task, which is why the handler turns ids that are not positive into -1.
void register_worker(pid_t pid, int taskId)
{
	KYR::Task task("@system", "backup");
	task.beginUpdate();
	task.setProperty("pid", static_cast<int>(pid));
	task.setProperty("task_id", taskId);
	task.setProperty("rcvrtype", "imgbkp");
	task.setProperty("restore_from_other", taskId == -1);
	task.endUpdate();
}

// The stage runner of an image repository, in the worker.
class ImageRestore {
public:
	// r and task are kept as references, so both must outlive the object. RestoreImageVersion
	// holds them as locals until run() returns.
	ImageRestore(const RestoreRequest &r, const Task &task, time_t versionTime, std::string remoteVolume)
		: r_(r), task_(task), time_(versionTime), volume_(std::move(remoteVolume)),
		  remote_(IsNetImageRepository(r.repository)),
		  cloud_(r.repository.getTargetType() == Repository::SZV_TARGET_CLOUD),
		  addr_(r.repository.getOptions().optString(Repository::SZK_REMOTE_ADDR))
	{
	}

	void run();

private:
	void start();
	void start_event();
	bool config_stage();
	void config_failed();
	void data_stage();
	bool write_file_list();
	void app_stage();
	int restore_apps(bool v2, bool blog);
	void finish();
	void end_steps();
	void reimport();
	void fail_result();
	void event(int type, int level, unsigned id, const std::string &a = "", const std::string &b = "",
		   const std::string &c = "", const std::string &d = "");

	const RestoreRequest &r_;
	const Task &task_;
	time_t time_;
	std::string volume_;
	bool remote_;
	bool cloud_;
	std::string addr_;
	RestoreProgress progress_;
	// Empty until the temporary file exists; end_steps() uses that to decide whether there is
	// anything to unlink.
	std::string list_path_;
};

void ImageRestore::event(int type, int level, unsigned id, const std::string &a, const std::string &b,
			 const std::string &c, const std::string &d)
{
	VEXOLogSet1(type, level, id, a.c_str(), b.c_str(), c.c_str(), d.c_str());
}

// A stage that failed without a result of its own from the tools must not leave the restore
// "done".
void ImageRestore::fail_result()
{
	// Only 0 and kResultDone are overwritten; another result, such as one set by a tool, says more
	// and is kept. That is why data_stage() imports the progress before calling this.
	if (progress_.getResult() == 0 || progress_.getResult() == kResultDone)
		progress_.setResult(kResultFailed);
}

// A failed import is only logged, because the callers are already on their way to the end and must
// still finish the cleanup.
void ImageRestore::reimport()
{
	if (!progress_.import())
		VLOG_ERR("Failed to import progress");
}

// Runs in the worker, so getpid() is the same number the parent answers as restore_id. Lists the
// request left empty are not written to the progress.
void ImageRestore::start()
{
	progress_.setStart(::getpid());
	progress_.setRepository(r_.repository);
	progress_.setTask(task_);
	if (!r_.configs.empty()) {
		progress_.setConfId(r_.qcfId);
		progress_.setConfList(r_.configs);
	}
	if (!r_.shares.empty())
		progress_.setShareList(r_.shares);
	if (!r_.apps.empty())
		progress_.setAppList(r_.apps);
	progress_.setStage(kStageStarted);
	if (r_.taskId > 0) {
		progress_.setTaskId(r_.taskId);
	} else {
		progress_.setTaskId(-1);
		progress_.setIsRestoreFromOther(true);
	}
}

// The event id depends on whether the repository is remote and whether a saved task exists.
// Without a task the name is left out and the later arguments move up one place, so the argument
// order must match the id.
void ImageRestore::start_event()
{
	const std::string when = LocalTimeText(time_), folders = folder_text(r_.shares);
	if (remote_ && r_.taskId > 0)
		event(7, 1, 0x12900058, when, task_.getName(), addr_, folders);
	else if (remote_)
		event(7, 1, 0x12900059, when, addr_, folders, "");
	else if (r_.taskId > 0)
		event(5, 1, 0x12400017, when, task_.getName(), folders, "");
	else
		event(5, 1, 0x12400018, when, folders, "", "");
}

// Appends item to the list; a failure is logged with the error state.
bool list_push(VLIBSZLIST **list, const std::string &item)
{
	if (VLIBCSzListPush(list, item.c_str()) < 0) {
		VLOG_ERR("VLIBCSzListPush() failed. vexoerr=[0x%04X %s:%d]", VLIBCErrGet(), VLIBCErrorGetFile(),
			 VLIBCErrorGetLine());
		return false;
	}
	return true;
}

// Sorts the requested shares into whole ones and ones restored in part, settles which existing
// shares can be used as they stand, and hands the rest to the import task with the configuration
// items. It also runs when only applications were asked for, with empty lists.
bool ImageRestore::config_stage()
{
	ConfbkpSzList items, shares, partial, checks;
	for (VLIBSZLIST *l : {items.list, shares.list, partial.list, checks.list}) {
		if (!l) {
			VLOG_ERR("VLIBCSzListAlloc() failed. vexoerr=[0x%04X %s:%d]", VLIBCErrGet(), VLIBCErrorGetFile(),
				 VLIBCErrorGetLine());
			return false;
		}
	}
	for (const Json::Value &item : r_.configs)
		if (item.isString() && !list_push(&items.list, item.asString()))
			return false;
	for (const Json::Value &entry : r_.shares) {
		const std::string path = JsonString(entry);
		const std::string name = ShareNameFromPath(path);
		if (name.empty())
			continue; // no share: the file list refuses it
		// The only slash being the leading one means a whole share: "/photo" has its last slash at
		// 0, while "/photo/2020" has it at 6 and counts as partial.
		if (path.rfind('/') == 0) {
			if (!list_push(&shares.list, name))
				return false;
		} else if (VLIBCSzListFind(partial.list, name.c_str()) < 0 && !list_push(&partial.list, name)) {
			return false;
		}
	}
	// The words in checks are read by index against partial, so neither list may be reordered
	// between this call and the loop.
	bool ok = ImportTaskMgr::taskShareCheck(r_.qcfId, partial.list, &checks.list) >= 0;
	if (!ok)
		VLOG_ERR("ImportTaskMgr::taskShareCheck() failed, szId=[%s]", r_.qcfId.c_str());
	for (int i = 0; ok && i < partial.list->nItem; ++i) {
		const char *name = VLIBCSzListGet(partial.list, i);
		const char *word = i < checks.list->nItem ? VLIBCSzListGet(checks.list, i) : "";
		// A missing or different word sends the share to the import task together with the whole
		// shares. Only "overwrite" keeps the existing share, which then just has to carry the
		// requested name.
		if (std::string(word ? word : "") != "overwrite") {
			ok = list_push(&shares.list, name);
			continue;
		}
		VEXOSHARE *share = nullptr;
		if (VEXOShareGet(name, &share) < 0 || !share) {
			VLOG_ERR("VEXOShareGet() failed, share=[%s][0x%04X %s:%d]", name, VLIBCErrGet(), VLIBCErrorGetFile(),
				 VLIBCErrorGetLine());
			ok = false;
		} else if (std::string(share->name ? share->name : "") != name &&
			   VEXOShareRename(share->name, name) < 0) {
			VLOG_ERR("VEXOShareRename() failed [%s=>%s] : [0x%04X %s:%d]", share->name, name, VLIBCErrGet(),
				 VLIBCErrorGetFile(), VLIBCErrorGetLine());
			ok = false;
		}
		// Reached after a failed lookup or rename as well, so the share is released before ok ends
		// the loop.
		VEXOShareFree(share);
	}
	// The last argument is true when no configuration item was chosen, that is, when the call is
	// only about shares. A failure above skips the start through ok.
	if (ok && ImportTaskMgr::taskStart(r_.qcfId.c_str(), r_.user.c_str(), items.list, shares.list, 1,
					   items.list->nItem == 0) < 0) {
		VLOG_ERR("ImportTaskMgr::taskStart() failed, szId=[%s]", r_.qcfId.c_str());
		ok = false;
	}
	// Not guarded by ok, so the import task is also removed after a failed check, rename or start.
	ImportTaskMgr::taskRemove(r_.qcfId);
	return ok;
}

// Only records and reports the failure; run() calls end_steps() afterwards.
void ImageRestore::config_failed()
{
	progress_.setResult(kResultFailed);
	if (remote_) {
		event(7, 3, 0x12900028);
		NetRecoverNotify("NetRecoverErrorMultiVersion", addr_, volume_, r_.apps, r_.shares);
	} else {
		event(5, 3, 0x1240000f);
		LocalRecoverNotify("LocalRecoverErrorMultiVersion", task_.getName(), r_.apps, r_.shares);
	}
}

// Writes one line of JSON for the restore tools. With the share photo at /volume1/photo, the entry
// "/photo/2020" becomes source "/photo/2020" and dest "/volume1/photo": dest is the share's own
// path, without the subfolder. It has to run after config_stage(), which may create or rename the
// shares looked up here.
bool ImageRestore::write_file_list()
{
	Json::Value list(Json::objectValue);
	Json::Value &objects = list["restore_obj"] = Json::Value(Json::arrayValue);
	for (const Json::Value &entry : r_.shares) {
		const std::string source = JsonString(entry);
		const std::string name = ShareNameFromPath(source);
		char path[1024] = "";
		// One entry without a share or a path fails the whole list, so no partial restore starts.
		// path begins empty, which lets the last test catch a lookup that succeeded but wrote
		// nothing.
		if (name.empty() || VEXOSharePathGet(name.c_str(), path, sizeof path) < 0 || !*path) {
			VLOG_ERR("get share: %s full path fail", name.c_str());
			return false;
		}
		Json::Value o(Json::objectValue);
		o["source"] = source;
		o["dest"] = path;
		objects.append(o);
	}
	std::string name = "/tmp/restore_file_XXXXXX";
	// mkostemp() replaces the X characters inside name itself, so name holds the real path
	// afterwards. O_CLOEXEC keeps the descriptor out of programs executed later; they get the path
	// instead.
	vexo::UniqueFd fd(::mkostemp(name.data(), O_CLOEXEC));
	if (fd.get() < 0) {
		VLOG_ERR("Failed to open %s", name.c_str());
		return false;
	}
	// Stored before the write, so that end_steps() also removes a file that was only partly
	// written.
	list_path_ = name;
	const std::string text = JsonCompact(list) + "\n";
	if (!vexo::write_all(fd.get(), text.data(), text.size())) {
		VLOG_ERR("Failed to open %s", name.c_str());
		return false;
	}
	return true;
}

// Each stage either hands on to the next or ends the restore through end_steps(), so nothing may
// be added after a stage call that assumes the restore is still open.
void ImageRestore::run()
{
	start();
	start_event();
	if (!r_.configs.empty() || !r_.shares.empty())
		progress_.setStage(kStageConfig);
	if (RestoreIsCanceled()) {
		VLOG_ERR("restore canceled, before config restore");
		return end_steps();
	}
	if (!config_stage()) {
		config_failed();
		return end_steps();
	}
	// Done is set provisionally before the data stage. A later failure replaces it through
	// fail_result(), and a cancel replaces it in end_steps().
	progress_.setResult(kResultDone);
	if (!r_.shares.empty())
		progress_.setStage(kStageData);
	if (RestoreIsCanceled()) {
		VLOG_ERR("restore canceled, before data restore");
		return end_steps();
	}
	data_stage();
}

// One of three tools reads the list file: the network restore, the local one working on the
// volume's repository folder, or an outside program for cloud targets. Zero means success for all
// three.
void ImageRestore::data_stage()
{
	if (!write_file_list()) {
		// Nothing can be restored without the list: the restore ends as failed.
		if (remote_)
			event(7, 3, 0x12900028);
		else
			event(5, 3, 0x1240000f);
		progress_.setResult(kResultFailed);
		return end_steps();
	}
	int ret = 0;
	if (remote_) {
		ret = RestoreNetImageFile(r_.taskId, r_.repository, r_.versionId, list_path_, r_.conflict, "");
		if (ret != 0)
			VLOG_ERR("RestoreNetImageFile() failed");
	} else if (!cloud_) {
		ret = RestoreLocalImageFile(volume_ + "/@img_bkp_repo", r_.targetId, r_.versionId, list_path_, r_.conflict);
		if (ret != 0)
			VLOG_ERR("RestoreLocalImageFile() failed");
	} else {
		const std::string program = "/usr/vexo/bin/vexobkpmv";
		ret = VEXO::Backup::UtilExec::Execv(program,
						    {program, "restoreByFile", r_.repository.getOptions().optToJsonString(),
						     r_.targetId, r_.versionId, list_path_},
						    nullptr);
		if (ret != 0) {
			VLOG_ERR("restore file: %s", list_path_.c_str());
			VLOG_ERR("do_restore_colud_file() failed");
		}
	}
	if (ret != 0) {
		// Imported first so that fail_result() sees a result the tool has recorded and does not
		// cover it with the general failure.
		reimport();
		fail_result();
		return end_steps();
	}
	if (!progress_.import()) {
		VLOG_ERR("Failed to import progress");
		return end_steps();
	}
	if (RestoreIsCanceled()) {
		VLOG_ERR("restore canceled, before app restore");
		return end_steps();
	}
	if (!r_.apps.empty())
		return app_stage();
	finish();
}

// Returns -2 when restore_app_v2() fails and -1 for the other failures found here; a remote
// restore of the older layout returns its tool's own value. app_stage() treats negative values as
// failure and sends a notification only for -2.
int ImageRestore::restore_apps(bool v2, bool blog)
{
	const bool keep = VEXO::Backup::VEXOAppBkpIsDebug();
	// This case is handed over whole, before a temporary folder is created, so there is nothing to
	// clean up on this return.
	if (remote_ && !v2)
		return RestoreAppV1Remote(r_.apps, blog, r_.taskId, r_.repository, r_.versionId, progress_, r_.language);
	if (!v2 && RestoreIsCanceled()) {
		VLOG_ERR("restore app canceled, before app restore");
		return -1;
	}
	std::string folder;
	if (!AppTmpPathGet(folder)) {
		VLOG_ERR("TmpFolderGet() failed");
		return -1;
	}
	int ret = 0;
	if (v2) {
		const bool fetched = remote_ ? DownloadAppImgRemote(folder, r_.apps, true, r_.repository, r_.taskId, r_.versionId)
					     : DownloadAppImgLocal(folder, r_.apps, volume_, true, r_.targetId, r_.versionId);
		if (!fetched) {
			if (remote_)
				VLOG_ERR("DownloadAppImgRemote() failed: [%s], task_id: [%d], version_id: [%s]",
					 folder.c_str(), r_.taskId, r_.versionId.c_str());
			else
				VLOG_ERR("DownloadAppImgLocal() failed: [%s], target_id: [%s], version_id: [%s]",
					 folder.c_str(), r_.targetId.c_str(), r_.versionId.c_str());
			ret = -1;
		} else if (!restore_app_v2(r_.apps, folder, progress_, r_.language)) {
			VLOG_ERR("restore_app_v2() failed: [%s], task_id: [%d], version_id: [%s]", folder.c_str(), r_.taskId,
				 r_.versionId.c_str());
			ret = -2;
		}
	} else {
		std::string names;
		// Joins the folder names with commas into a single argument, for example "a,b" from two
		// names.
		for (const Json::Value &name : AppV1FolderListGet(r_.apps, blog))
			names += (names.empty() ? "" : ",") + name.asString();
		const std::string program = "/usr/vexo/bin/vexoimgbkp";
		const std::vector<std::string> argv = {program, "--restore-app", "--overwrite", "--repo-volume", volume_,
						       "-t",    r_.targetId,     "-v",          r_.versionId,    "--app-list",
						       names,   "--app-path",    folder};
		const int bin = VEXO::Backup::UtilExec::Execv(program, argv, nullptr);
		if (bin != 0) {
			VLOG_ERR("download app failed, ret = [%d]", bin);
			for (std::size_t i = 0; i < argv.size() && i < 13; ++i)
				VLOG_ERR("argv[%zu]=[%s]", i, argv[i].c_str());
			ret = -1;
		} else {
			if (!restore_app_v1(r_.apps, folder, progress_, r_.language)) {
				VLOG_ERR("failed to restore application of V1");
				ret = -1;
			}
		}
	}
	// The branches above set ret instead of returning, so the folder is removed after failures
	// too. In debug mode it is kept.
	if (!keep)
		RemoveAll(folder.c_str());
	return ret;
}

// Looks into the version's application folder to learn its layout, restores accordingly, then
// confirms the outcome from the progress record. A folder that cannot be listed ends the restore,
// since the layout would be unknown.
void ImageRestore::app_stage()
{
	progress_.setStage(kStageApp);
	const std::string root = std::string("/") + "@app" + "/.";
	auto manager = VersionManager::factory(r_.repository, r_.targetId);
	std::list<VEXO::Backup::BrowseInfo> entries;
	if (!manager || !manager->listFolder(r_.versionId, root, entries)) {
		VLOG_ERR("Failed to list folder of [version: %s]", r_.versionId.c_str());
		VLOG_ERR("Failed to check app backup is v1 or v2 [task_id: %d], [version_id: %s]", r_.taskId,
			 r_.versionId.c_str());
		return end_steps();
	}
	bool v2 = false;
	// A directory named "@Application" marks the v2 layout; a plain file of that name does not
	// count.
	for (const auto &e : entries)
		v2 = v2 || (e.isDir && e.name == "@Application");
	bool blog = false;
	// Unlike the first listing, a failure of this one is only logged and leaves blog false. The
	// flag matters only to the older layout.
	entries.clear();
	if (!manager->listFolder(r_.versionId, root, entries))
		VLOG_ERR("Failed to list folder of [version: %s]", r_.versionId.c_str());
	else
		for (const auto &e : entries)
			blog = blog || (e.isDir && e.name == "@blog");
	int ret = restore_apps(v2, blog);
	// A good return value is not enough: the progress must import and its application result must
	// be Done. The import comes first so that the result read is the current one; otherwise ret
	// becomes -2 and the user is notified.
	if (ret >= 0 && !(progress_.import() && progress_.getAppResult("") == kResultDone)) {
		VLOG_ERR("Failed to import progress");
		ret = -2;
	}
	if (ret < 0) {
		if (remote_)
			VLOG_ERR("Failed to restore app from remote repository (task: %d, version: %s, app_err: %d)", r_.taskId,
				 r_.versionId.c_str(), ret);
		else
			VLOG_ERR("Failed to restore app from local repository (target_id: %s, version: %s, app_err: %d)",
				 r_.targetId.c_str(), r_.versionId.c_str(), ret);
		if (remote_)
			event(7, 3, 0x12900024, "remote");
		else
			event(5, 3, 0x12400008, volume_);
		fail_result();
		if (ret == -2) {
			if (remote_)
				NetRecoverNotify("NetRecoverErrorMultiVersion", addr_, volume_, r_.apps, r_.shares);
			else
				LocalRecoverNotify("LocalRecoverErrorMultiVersion", task_.getName(), r_.apps, r_.shares);
		}
		return end_steps();
	}
	finish();
}

// The last cancel check, made before success is announced; a restore canceled here sends neither
// the finished notification nor the event.
void ImageRestore::finish()
{
	if (RestoreIsCanceled()) {
		VLOG_ERR("restore canceled, after app restore");
		return end_steps();
	}
	progress_.setStage(kStageFinish);
	if (remote_) {
		NetRecoverNotify("NetRecoverFinishedMultiVersion", addr_, volume_, r_.apps, r_.shares);
		event(7, 1, 0x12900014);
	} else if (!cloud_) {
		LocalRecoverNotify("LocalRecoverFinishedMultiVersion", task_.getName(), r_.apps, r_.shares);
		event(5, 1, 0x1240000e);
	} else {
		event(7, 1, 0x12900014);
	}
	end_steps();
}

// The common end of all paths, canceled and failed ones included. The progress is imported before
// the canceled result is set, so that the import cannot put an older result back. setEnd() comes
// last, when the result is final and the list file is gone.
void ImageRestore::end_steps()
{
	VEXO::Backup::VEXOAppBkpInstallExUnLock();
	reimport();
	if (RestoreIsCanceled())
		progress_.setResult(kResultCanceled);
	if (!list_path_.empty())
		::unlink(list_path_.c_str());
	VLIBServiceTypeReload(8);
	progress_.setEnd();
}

} // namespace

// Runs in the parent for image and engine restores alike. The restore_id given to the client is
// the worker's pid, and the same pid is registered with the task.
void RestoreStartedAnswer(VEXO::APIResponse *response, pid_t pid, int taskId)
{
	Json::Value data(Json::objectValue);
	data["restore_id"] = static_cast<int>(pid);
	response->SetSuccess(data);
	register_worker(pid, taskId);
}

// False means an error was answered before a worker existed, so the caller must free the install
// lock. True comes back in both processes after the fork: the parent has left the lock to the
// worker, and the worker has already released it in end_steps().
bool RestoreImageVersion(const RestoreRequest &r, VEXO::APIResponse *response)
{
	// The old cancel mark is cleared before the handler is installed, so a SIGTERM arriving
	// afterwards is not lost. The worker inherits the handler through fork and can be canceled
	// from its first moment.
	RestoreCancelClear();
	VEXO::Backup::ScopedTempSigHandler sigterm;
	sigterm.setSignalHandler(SIGTERM, SA_RESTART, RestoreSigTermHandler);
	const auto fail = [&](int code) {
		response->SetError(code, Json::Value());
		return false;
	};
	if (IsSpaceBuilding())
		return fail(WEBAPI_BACKUP_ERR_SPACE_BUILDING);
	std::string tmp;
	if (VolumeTmpPathGet(tmp) < 0)
		return fail(kErrNoTmp);
	// Works on a copy because r is const and the repository needs target_id among its options
	// before the managers and tools use it.
	RestoreRequest req = r;
	req.repository.setOption("target_id", req.targetId);
	Task task;
	// Without a saved task the Task stays as constructed; its name is then not used in the start
	// event.
	if (req.taskId > 0 && !task.load(req.taskId))
		return fail(WEBAPI_BACKUP_ERR_FAILED);
	// The name is checked before factory() is called, so a target id that fails the check never
	// reaches it and ends in the same error as a missing manager.
	auto manager = IsSafeName(req.targetId) ? VersionManager::factory(req.repository, req.targetId) : nullptr;
	if (!manager || !manager->isReady())
		return fail(WEBAPI_BACKUP_ERR_FAILED);
	VEXO::Backup::VersionInfo version;
	if (!manager->getVersion(req.versionId, version)) {
		std::string message;
		return fail(WebApiVersionErrGet(manager->getError(message), WEBAPI_BACKUP_ERR_FAILED));
	}
	std::string volume;
	// A cloud repository goes on with an empty volume; the other kinds must name one, since paths
	// are built from it.
	if (req.repository.getTargetType() != Repository::SZV_TARGET_CLOUD) {
		if (!req.repository.getOptions().optIsExist(Repository::SZK_REMOTE_VOLUME))
			return fail(WEBAPI_BACKUP_ERR_FAILED);
		volume = req.repository.getOptions().optString(Repository::SZK_REMOTE_VOLUME);
	}
	const pid_t pid = VLIBCProcFork();
	if (pid < 0)
		return fail(WEBAPI_BACKUP_ERR_FAILED);
	if (pid > 0) {
		// the worker holds the install lock from here on
		VEXO::Backup::VEXOAppBkpInstallLockForget();
		RestoreStartedAnswer(response, pid, req.taskId);
		return true;
	}
	// req and task belong to the worker's own copy of this frame and live until run() has
	// finished.
	ImageRestore(req, task, version.time, volume).run();
	return true;
}
