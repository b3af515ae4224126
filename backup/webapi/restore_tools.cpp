// The image tools, the application restore and the notifications of a data restore (see
// restore_tools.h). Its lines carry the name of the restore source they belong to.
#include <unistd.h>

#include <csignal>
#include <list>
#include <string>
#include <vector>

#include "backup/restore.hpp"
#include "param.h"
#include "restore_tools.h"
#include "util.h"
#include "vexocore/diag.h"
#include "vexocore/szhash.h"
#include "vexoos/debug_helper.hpp"
#include "vexoos/notify.h"
#include "vexosdk/net.h"

using VEXO::Backup::Repository;
using VEXO::Backup::RestoreProgress;
using VEXO::Backup::UtilExec;

namespace {

// This type is one that a signal handler may write while the main flow reads it. The flag belongs
// to the whole process, so restores sharing a process would share a cancel.
volatile sig_atomic_t gRestoreCanceled = 0;

constexpr const char *kImgBackup = "/usr/vexo/bin/img_backup";
constexpr const char *kVexoImgBkp = "/usr/vexo/bin/vexoimgbkp";

// Prints the arguments as they are, so it suits only vectors without repository options. A count
// beyond the vector's size is harmless.
void log_argv(const std::vector<std::string> &argv, std::size_t count)
{
	for (std::size_t i = 0; i < argv.size() && i < count; ++i)
		VLOG_ERR("argv[%zu]=[%s]", i, argv[i].c_str());
}

// "-K" and the repository's options for a restore from another system's backup, else "-k" and
// the task id.
void push_source(std::vector<std::string> &argv, int taskId, const Repository &repository)
{
	// The options become a single JSON argument that includes passwords. Code that logs a vector
	// built here has to mask the element after "-K", as RestoreAppV1Remote does.
	if (taskId == -1) {
		argv.push_back("-K");
		argv.push_back(repository.getOptions().optToJsonString());
	} else {
		argv.push_back("-k");
		argv.push_back(IntToStr(taskId));
	}
}

// DebugEnable supplies the argument's text. With debugging off nothing is added, so the tool does
// not see an empty argument.
void push_debug(std::vector<std::string> &argv)
{
	std::string debug;
	if (Protocol::DebugHelper::DebugEnable(debug))
		argv.push_back(debug);
}

std::string joined(const Json::Value &list)
{
	std::list<std::string> items;
	JsonToStrList(list, items);
	std::string text;
	ListToString(items, text);
	return text;
}

// Sends the event with the parameters set by fill (after "%HOSTNAME%").
template <class Fill> int send_notification(const std::string &event, Fill &&fill)
{
	if (event.empty()) {
		VLOG_ERR("wrong input.");
		return -1;
	}
	// The set calls take the address of this pointer and so can replace it. That is why fill
	// receives the address too, and why the free at the end uses this same variable.
	VLIBSZHASH *hash = VLIBCSzHashAlloc(512);
	if (!hash) {
		VLOG_ERR("out of memory");
		return -1;
	}
	// Stays -1 until the send call replaces it, so a missing host name and a failed fill both pass
	// through the same free and give the same answer.
	int ret = -1;
	char host[64] = "";
	if (VEXOLnxGetHostname(host) < 0) {
		VLOG_ERR("VEXOLnxGetHostname failed.(%X)", VLIBCErrGet());
	} else if (VLIBCSzHashSetValue(&hash, "%HOSTNAME%", host) >= 0 && fill(&hash)) {
		ret = VEXOSysNotifySendNotifiction(event.c_str(), hash);
	}
	VLIBCSzHashFree(hash);
	return ret;
}

// Stops at the first value that cannot be set; send_notification then sends nothing, so no message
// goes out with only part of its parameters.
bool set_values(VLIBSZHASH **hash, std::initializer_list<std::pair<const char *, std::string>> values)
{
	for (const auto &[key, value] : values)
		if (VLIBCSzHashSetValue(hash, key, value.c_str()) < 0)
			return false;
	return true;
}

} // namespace

std::string IntToStr(int value)
{
	return std::to_string(value);
}

// For "/photo/2015" the second slash is at index 6, so 5 characters are taken from index 1.
// "/photo" has no second slash and gives the rest, "photo"; "/" alone gives "".
std::string ShareNameFromPath(const std::string &path)
{
	if (path.empty() || path.front() != '/')
		return "";
	const std::size_t end = path.find('/', 1);
	return path.substr(1, end == std::string::npos ? std::string::npos : end - 1);
}

bool IsNetImageRepository(const Repository &repository)
{
	return repository.getTransferType() == Repository::SZV_TRANS_IMAGE_REMOTE;
}

// Does no more than set the flag, since little else is allowed inside a signal handler. The
// restore reacts when it next asks RestoreIsCanceled.
void RestoreSigTermHandler(int)
{
	gRestoreCanceled = 1;
}

bool RestoreIsCanceled()
{
	return gRestoreCanceled != 0;
}

// A set flag stays set until this call; without it, a later RestoreAppV1Remote in the same process
// would give up at once.
void RestoreCancelClear()
{
	gRestoreCanceled = 0;
}

int RestoreLocalImageFile(const std::string &repoPath, const std::string &targetId, const std::string &versionId,
			  const std::string &listPath, const std::string &conflict)
{
	// The first element is the program's own name, as an exec argument vector requires, so the
	// options start at index 1.
	const std::vector<std::string> argv = {kVexoImgBkp, "-r", repoPath,  "-t", targetId, "-v", versionId, "-j",
					       listPath,    conflict == "overwrite" ? "--overwrite" : "--no-overwrite"};
	const int ret = UtilExec::Execv(kVexoImgBkp, argv, nullptr);
	if (ret != 0) {
		VLOG_ERR("restore file: %s, binRet=[%d]", listPath.c_str(), ret);
		return -1;
	}
	return 0;
}

// Here the conflict rule is a word after "-R", where the local tool takes a flag. The source is
// either a task id or the repository's own options, as push_source decides.
int RestoreNetImageFile(int taskId, const Repository &repository, const std::string &versionId,
			const std::string &listPath, const std::string &conflict, const std::string &destFolder)
{
	std::vector<std::string> argv = {kImgBackup, "-R", conflict == "overwrite" ? "overwrite" : "skip"};
	push_debug(argv);
	push_source(argv, taskId, repository);
	argv.insert(argv.end(), {"-v", versionId, "-j", listPath});
	if (!destFolder.empty()) {
		argv.push_back("-d");
		argv.push_back(destFolder);
	}
	const int ret = UtilExec::Execv(kImgBackup, argv, nullptr);
	if (ret != 0) {
		// Only the list's path and the exit code are logged, because the vector may hold the
		// repository's passwords.
		VLOG_ERR("Error: restore file: %s, binRet=[%d]", listPath.c_str(), ret);
		return -1;
	}
	return 0;
}

// Works in two steps: GenImgBkpAppInputFile produces an input file for the wanted applications,
// then the tool reads it through "-j" and puts the archives into folder. The file must exist until
// the tool has ended, so it is removed after the call, on failure as well.
bool DownloadAppImgLocal(const std::string &folder, const Json::Value &appList, const std::string &repoVolume,
			 bool withData, const std::string &targetId, const std::string &versionId)
{
	const std::string dataPath = withData ? VEXO::Backup::VEXOAppBkpDataTarPathGet() : "";
	const std::string metaPath = VEXO::Backup::VEXOAppBkpMetaTarPathGet();
	std::string input;
	if (!GenImgBkpAppInputFile(appList, folder, metaPath, dataPath, input)) {
		VLOG_ERR("failed to generate V2 app file for img_backup");
		return false;
	}
	const std::vector<std::string> argv = {kVexoImgBkp, "--restore-app", "--overwrite", "--repo-volume", repoVolume,
					       "-t",        targetId,        "-v",          versionId,       "-j",
					       input,       "--app-path",    folder};
	const int ret = UtilExec::Execv(kVexoImgBkp, argv, nullptr);
	if (ret != 0) {
		VLOG_ERR("restore app failed, ret = [%d]", ret);
		// The vector has 13 elements, so this prints all of it; an argument added above needs a
		// higher count to show up.
		log_argv(argv, 13);
	}
	::unlink(input.c_str());
	return ret == 0;
}

bool DownloadAppImgRemote(const std::string &folder, const Json::Value &appList, bool withData,
			  const Repository &repository, int taskId, const std::string &versionId)
{
	const std::string dataPath = withData ? VEXO::Backup::VEXOAppBkpDataTarPathGet() : "";
	const std::string metaPath = VEXO::Backup::VEXOAppBkpMetaTarPathGet();
	std::string input;
	if (!GenImgBkpAppInputFile(appList, folder, metaPath, dataPath, input)) {
		VLOG_ERR("failed to generate V2 app file for img_backup (%s)", folder.c_str());
		return false;
	}
	// The conflict word is fixed to "overwrite": with any other, a file already in the folder
	// would be kept in place of the one from the backup.
	const bool ok = RestoreNetImageFile(taskId, repository, versionId, input, "overwrite", folder) == 0;
	if (!ok)
		VLOG_ERR("failed to download app file of img_backup (%s), tmp_dir(%s)", input.c_str(), folder.c_str());
	std::string debug;
	// Only the yes or no matters here; the text is filled because the call needs somewhere to put
	// it.
	if (!Protocol::DebugHelper::DebugEnable(debug))
		::unlink(input.c_str());
	return ok;
}

// The caller's path is written only on success. File names can be appended directly to the result
// because it ends in a slash.
bool AppTmpPathGet(std::string &path)
{
	std::string found;
	if (!VEXO::Backup::VEXOSearchAppTmpPath(found))
		return false;
	path = found + "/";
	return true;
}

namespace {

bool restore_app(int layout, const Json::Value &appList, const std::string &folder, RestoreProgress &progress,
		 const std::string &language)
{
	std::list<std::string> apps;
	JsonToStrList(appList, apps);
	// The cancel check is handed over as a function, not as a value, so the restore can see a
	// SIGTERM that arrives while it is running.
	return VEXO::Backup::restoreApplication(layout, folder, apps, progress, language, RestoreIsCanceled);
}

} // namespace

bool restore_app_v2(const Json::Value &appList, const std::string &folder, RestoreProgress &progress,
		    const std::string &language)
{
	return restore_app(2, appList, folder, progress, language);
}

bool restore_app_v1(const Json::Value &appList, const std::string &folder, RestoreProgress &progress,
		    const std::string &language)
{
	return restore_app(1, appList, folder, progress, language);
}

// One id may give two folders, and an id not named here gives none. "Lumarium" and "MariaDB" with
// blog set yield "@photo", "@blog", "@mysql".
Json::Value AppV1FolderListGet(const Json::Value &appList, bool blog)
{
	Json::Value names(Json::arrayValue);
	for (const Json::Value &app : appList) {
		const std::string id = JsonString(app);
		if (id == "Lumarium") {
			names.append("@photo");
			if (blog)
				names.append("@blog");
		} else if (id == "MariaDB") {
			names.append("@mysql");
		} else if (id == "Vigilarium") {
			names.append("@surveillance");
		}
	}
	return names;
}

// Downloads into a temporary folder, restores from it and then removes it. Cancel is checked
// before the folder is obtained, so that early return leaves nothing behind. From the download on,
// failures are kept in result instead of returning, so that they still reach the removal at the
// end.
int RestoreAppV1Remote(const Json::Value &appList, bool blog, int taskId, const Repository &repository,
		       const std::string &versionId, RestoreProgress &progress, const std::string &language)
{
	if (RestoreIsCanceled()) {
		VLOG_ERR("restore app canceled, before app restore");
		return -1;
	}
	std::string folder;
	if (!AppTmpPathGet(folder)) {
		VLOG_ERR("AppTmpPathGet() failed");
		return -1;
	}
	std::vector<std::string> argv = {kImgBackup, "-R", "overwrite"};
	push_debug(argv);
	push_source(argv, taskId, repository);
	argv.insert(argv.end(), {"-d", folder, "-v", versionId});
	// Each folder needs an "-a" of its own; they come last, after the source, destination and
	// version.
	for (const Json::Value &name : AppV1FolderListGet(appList, blog)) {
		argv.push_back("-a");
		argv.push_back(name.asString());
	}
	int result = 0;
	const int ret = UtilExec::Execv(kImgBackup, argv, nullptr);
	if (ret != 0) {
		VLOG_ERR("restore config failed, ret = [%d]", ret);
		// the options after "-K" carry the repository's passwords: they are not logged
		for (std::size_t i = 0; i < argv.size(); ++i)
			VLOG_ERR("argv[%zu]=[%s]", i, i > 0 && argv[i - 1] == "-K" ? "<options>" : argv[i].c_str());
		result = -1;
	} else {
		if (!restore_app_v1(appList, folder, progress, language)) {
			VLOG_ERR("failed to restore application of V1");
			result = -1;
		}
	}
	// Removes the whole folder with the downloaded archives, after a failure too; in debug mode it
	// stays for inspection.
	if (!VEXO::Backup::VEXOAppBkpIsDebug())
		RemoveAll(folder.c_str());
	return result;
}

// The lambda may capture the arguments by reference because send_notification calls it before
// returning.
int NetRecoverNotify(const std::string &event, const std::string &remoteAddr, const std::string &remoteVolume,
		     const Json::Value &appList, const Json::Value &shareList)
{
	return send_notification(event, [&](VLIBSZHASH **hash) {
		return set_values(hash, {{"%SRC_SERVER%", remoteAddr},
					 {"%SRC_MAC_FOLDER%", remoteVolume},
					 {"%SRC_DATA_FOLDERS%", joined(shareList)},
					 {"%SRC_DATA_APPS%", joined(appList)}});
	});
}

int LocalRecoverNotify(const std::string &event, const std::string &taskName, const Json::Value &appList,
		       const Json::Value &shareList)
{
	// An empty name is let through on purpose: send_notification logs it and answers -1. An
	// unknown name is refused here without a log line.
	if (!event.empty() && event != "LocalRecoverFinishedMultiVersion" && event != "LocalRecoverErrorMultiVersion")
		return -1;
	return send_notification(event, [&](VLIBSZHASH **hash) {
		// The finished event gets only the task name; the error event also gets the lists of
		// folders and applications.
		if (event == "LocalRecoverFinishedMultiVersion")
			return set_values(hash, {{"%RCVR_SRC%", taskName}});
		return set_values(hash, {{"%RCVR_SRC%", taskName},
					 {"%RCVR_SRC_PATH%", taskName},
					 {"%SRC_DATA_FOLDERS%", joined(shareList)},
					 {"%SRC_DATA_APPS%", joined(appList)}});
	});
}
