/*
 * Starts helper programs, guards application installs with a lock file and walks a list of
 * applications, noting a result for those it reaches. Most calls pass internal::enter first, and a
 * nonzero code from it ends them before they do anything; a few, such as the unlock, ignore that
 * code. Small files under kRoot steer the behaviour: they name addon programs, hold the walk or
 * choose the temporary folder. The lock calls share the descriptor g_install_fd, which is -1 while
 * this process holds no lock. restoreApplication reports through the caller's RestoreProgress,
 * application by application and then once for the whole run.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <json/writer.h>

#include "backup/restore.hpp"
#include "backup_internal.hpp"
#include "vexo/io.hpp"

namespace VEXO::Backup {

namespace {

const std::string kRoot = internal::kRoot;
// Built from kRoot, so it must stay below it: the constants of one file are initialised in the
// order they are defined.
const std::string kLock = kRoot + "/app_install.lock";

int g_install_fd = -1;

bool present(const std::string &path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

std::string compact(const Json::Value &value)
{
	Json::StreamWriterBuilder b;
	b["indentation"] = "";
	return Json::writeString(b, value);
}

bool append_line(const std::string &path, const std::string &line)
{
	const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	const std::string text = line + "\n";
	const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
	::close(fd);
	return ok;
}

// Stops before an application while the fixture holds the restore there.
void hold_if_asked()
{
	const std::string hold = kRoot + "/app_hold";
	if (!present(hold))
		return;
	append_line(hold + ".reached", "");
	// 1000 polls of 10 ms each, so a hold that is not lifted ends by itself after about 10
	// seconds.
	for (int i = 0; i < 1000 && present(hold); ++i)
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

} // namespace

// Returns the program's exit status, or -1 when the fork or the wait fails or a signal ends the
// program. A status of 127 also stands for an execv that failed in the child.
int UtilExec::Execv(const std::string &program, const std::vector<std::string> &argv, void *)
{
	if (const int code = internal::enter("UtilExec::Execv", {program}))
		return code > 0 ? code : -1;
	std::vector<char *> args;
	for (const std::string &a : argv)
		args.push_back(const_cast<char *>(a.c_str()));
	if (args.empty())
		args.push_back(const_cast<char *>(program.c_str()));
	args.push_back(nullptr);
	// A caller whose children are reaped for it still gets this one's status.
	struct sigaction reap {}, old {};
	// With SIGCHLD ignored the kernel discards a child's status and waitpid ends in ECHILD. The
	// default action is therefore set before the fork, and both parent and child put the caller's
	// action back.
	reap.sa_handler = SIG_DFL;
	sigemptyset(&reap.sa_mask);
	::sigaction(SIGCHLD, &reap, &old);
	const pid_t pid = ::fork();
	if (pid == 0) {
		::sigaction(SIGCHLD, &old, nullptr);
		::execv(program.c_str(), args.data());
		::_exit(127);
	}
	int status = 0;
	bool waited = pid > 0;
	// A signal handler of the caller can interrupt the wait; only EINTR is retried, since the
	// child is still to be reaped then.
	while (waited && ::waitpid(pid, &status, 0) < 0) {
		if (errno != EINTR)
			waited = false;
	}
	::sigaction(SIGCHLD, &old, nullptr);
	return waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ScopedTempSigHandler::~ScopedTempSigHandler()
{
	if (set_)
		::sigaction(signal_, &old_, nullptr);
}

bool ScopedTempSigHandler::setSignalHandler(int signal, int flags, void (*handler)(int))
{
	if (internal::enter("ScopedTempSigHandler::setSignalHandler", {std::to_string(signal), std::to_string(flags)}))
		return false;
	struct sigaction act {};
	act.sa_handler = handler;
	act.sa_flags = flags;
	sigemptyset(&act.sa_mask);
	struct sigaction old {};
	if (::sigaction(signal, &act, &old) != 0)
		return false;
	// A repeated call for the same signal keeps the action saved first, so the destructor returns
	// to the state before this object and not to one of its own handlers.
	if (!set_)
		old_ = old;
	signal_ = signal;
	set_ = true;
	return true;
}

bool VEXOAppBkpInstallExLock()
{
	if (internal::enter("VEXOAppBkpInstallExLock", {}) || g_install_fd >= 0 || !internal::make_folder(kRoot))
		return false;
	const int fd = ::open(kLock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
		::close(fd);
		return false;
	}
	g_install_fd = fd;
	return true;
}

void VEXOAppBkpInstallExUnLock()
{
	internal::enter("VEXOAppBkpInstallExUnLock", {});
	if (g_install_fd < 0)
		return;
	::flock(g_install_fd, LOCK_UN);
	::close(g_install_fd);
	g_install_fd = -1;
}

// Drops the descriptor without LOCK_UN. After a fork both processes share one flock, so an
// explicit unlock in the child would also release the parent's; closing only the child's copy
// leaves it held.
void VEXOAppBkpInstallLockForget()
{
	internal::enter("VEXOAppBkpInstallLockForget", {});
	if (g_install_fd < 0)
		return;
	::close(g_install_fd);
	g_install_fd = -1;
}

bool getAddonBinary(const std::string &transferType, std::string &program)
{
	if (internal::enter("getAddonBinary", {transferType}))
		return false;
	const Json::Value addons = internal::read_json(kRoot + "/addons.json");
	if (!addons.isObject() || !addons[transferType].isString())
		return false;
	program = addons[transferType].asString();
	return true;
}

// Layout 2 looks under "@Application", other layouts directly in the folder. With a found, b
// missing and c found, the results are 1, 3 and 1, the run's own result, stored under the empty
// id, is 3, and the call returns false. A cancel gives the current application and the run a 4,
// even after an earlier 3, and the applications behind it get no result.
bool restoreApplication(int layout, const std::string &folder, const std::list<std::string> &apps,
			RestoreProgress &progress, const std::string &language, bool (*canceled)())
{
	if (internal::enter("restoreApplication", {std::to_string(layout), folder, language}))
		return false;
	const std::string base = layout == 2 ? folder + "/@Application/" : folder + "/";
	int stage = 1;
	for (const std::string &id : apps) {
		hold_if_asked();
		if (canceled && canceled()) {
			progress.setAppResult(id, 4);
			stage = 4;
			break;
		}
		if (id.empty() || id.find('/') != std::string::npos || !present(base + id)) {
			Json::Value detail(Json::objectValue);
			detail["app_display_name"] = id;
			detail["app_version"] = "1.0";
			detail["is_v1_backup_data"] = layout == 1;
			detail["error_id"] = 5;
			progress.setAppResult(id, 3, compact(detail));
			stage = 3;
			continue;
		}
		append_line(kRoot + "/restored_apps", std::to_string(layout) + "\t" + id);
		progress.setAppResult(id, 1);
	}
	progress.setAppResult("", stage);
	return stage == 1;
}

std::string VEXOAppBkpDataTarPathGet()
{
	internal::enter("VEXOAppBkpDataTarPathGet", {});
	return "app_data.tgz";
}

std::string VEXOAppBkpMetaTarPathGet()
{
	internal::enter("VEXOAppBkpMetaTarPathGet", {});
	return "app_meta.tgz";
}

bool VEXOSearchAppTmpPath(std::string &path)
{
	if (internal::enter("VEXOSearchAppTmpPath", {}))
		return false;
	std::string text;
	std::string folder = "/tmp/@apptmp";
	if (vexo::read_file((kRoot + "/app_tmp").c_str(), text)) {
		const std::size_t eol = text.find('\n');
		folder = text.substr(0, eol);
	}
	// mkdir makes only the last part of the path, so a missing parent fails the call; a path that
	// exists already is accepted.
	if (folder.empty() || (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST))
		return false;
	path = folder;
	return true;
}

bool VEXOAppBkpIsDebug()
{
	internal::enter("VEXOAppBkpIsDebug", {});
	return present(kRoot + "/app_debug");
}

} // namespace VEXO::Backup
