// The crontab backend's task files: the check that makes the working copy safe to read, and the
// write of one task's section. A change is made on a private edit copy and then written whole
// over the persistent file and over the working copy, so that both always hold the same text.
// The working copy lies in a folder everyone may write, while root runs the commands it lists:
// it is used only while it is root's own file, and every copy written there is root's, mode
// 0644.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "backend_internal.h"
#include "backends.h"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexoschedule_internal.h"
#include "vexoscheduler/parm.h"

namespace {

using vexo::sched::Hash;
using vexo::sched::vexoschedule::kTaskFile;
using vexo::sched::vexoschedule::kWorkCopy;
using vexo::sched::vexoschedule::work_copy_ready;

// mkstemp completes the edit copy's name: root writes it, so the name must not be guessable.
constexpr const char kEditCopyPattern[] = "/tmp/scheduled_tasks.tmp.XXXXXX";

// Removes a file when the scope ends.
struct RemoveOnExit {
	const char *path;
	~RemoveOnExit() { ::unlink(path); }
};

// Replaces target by content, whole or not at all, owned by uid and gid with mode. False with the
// error state set.
bool replace_file(const char *target, const std::string &content, uid_t uid, gid_t gid, mode_t mode)
{
	vexo::Rewrite rw;
	if (rw.begin(target) && rw.write(content) && rw.commit(uid, gid, mode))
		return true;
	VERR(rw.error());
	return false;
}

// Whether path names root's own regular file, with no other name, that nobody else may write.
// Looked at on the descriptor of the name itself: a link there is not followed, and a FIFO does
// not block the open. absent tells that nothing stands at path.
bool root_own_file(const char *path, bool &absent)
{
	vexo::UniqueFd fd(::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
	absent = !fd && errno == ENOENT;
	struct stat st;
	return fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0 &&
	       (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 && st.st_nlink == 1;
}

// Removes what stands at path, a folder too. False after logging.
bool remove_entry(const char *path)
{
	if (::unlink(path) == 0 || errno == ENOENT || (errno == EISDIR && ::rmdir(path) == 0))
		return true;
	VERR(VLIBC_ERR_PERMISSION);
	VLOG_ERR("Failed to remove [%s]. %m " VERR_FMT, path, VERR_ARGS);
	return false;
}

// Replaces the persistent task file by content. It keeps its owner, group and mode; a new one
// is the caller's, mode 0644.
bool replace_task_file(const std::string &content)
{
	struct stat st;
	if (::stat(kTaskFile, &st) == 0)
		return replace_file(kTaskFile, content, st.st_uid, st.st_gid, st.st_mode);
	return replace_file(kTaskFile, content, ::getuid(), ::getgid(), 0644);
}

} // namespace

int vexo::sched::vexoschedule::work_copy_ready()
{
	bool absent = false;
	if (root_own_file(kWorkCopy, absent))
		return 1;
	if (absent)
		return 0;
	std::string content;
	if (!vexo::read_file(kTaskFile, content)) {
		if (errno != ENOENT) {
			VERR(VLIBC_ERR_READ);
			VLOG_ERR("Failed to read [%s]. " VERR_FMT, kTaskFile, VERR_ARGS);
			return -1;
		}
		if (!remove_entry(kWorkCopy))
			return -1;
		VLOG_ERR("Untrusted [%s] removed, there is no [%s]", kWorkCopy, kTaskFile);
		return 0;
	}
	// A rename replaces a file or a link, not a folder.
	struct stat st;
	if (::lstat(kWorkCopy, &st) == 0 && S_ISDIR(st.st_mode) && !remove_entry(kWorkCopy))
		return -1;
	if (!replace_file(kWorkCopy, content, 0, 0, 0644)) {
		VLOG_ERR("Copy sched conf failed. [%s] -> [%s] " VERR_FMT, kTaskFile, kWorkCopy, VERR_ARGS);
		return -1;
	}
	VLOG_ERR("Untrusted [%s] replaced by a copy of [%s]", kWorkCopy, kTaskFile);
	return 1;
}

extern "C" {

int vexoschedule_section_write(int id, const VEXO_SCHED_TASK *task)
{
	// Only positive ids are ever written: the id allocation counts on them.
	VCHECK_ARG(NULL == task || 0 < id, -1);
	const int ready = work_copy_ready();
	if (ready < 0)
		return -1;
	char edit[sizeof kEditCopyPattern];
	std::memcpy(edit, kEditCopyPattern, sizeof edit);
	const int fd = ::mkostemp(edit, O_CLOEXEC);
	if (fd < 0) {
		VERR(VLIBC_ERR_OPEN);
		VLOG_ERR("VLIBCFileTouch [%s] failed. " VERR_FMT, edit, VERR_ARGS);
		return -1;
	}
	::close(fd);
	RemoveOnExit removeEdit{edit};

	const bool haveWorkCopy = ready == 1;
	if (haveWorkCopy) {
		const int rc = VLIBCExec("/bin/cp", "-f", kWorkCopy, edit, nullptr);
		if (rc != 0) {
			if (rc > 0)
				VERR(VLIBC_ERR_EXEC);
			VLOG_ERR("Copy sched conf failed. [%s] -> [%s] " VERR_FMT, kWorkCopy, edit, VERR_ARGS);
			return -1;
		}
	}

	const std::string section = std::to_string(id);
	if (task != nullptr) {
		Hash hash(0);
		if (!hash.p) {
			VERR(VLIBC_ERR_NO_MEMORY);
			VLOG_ERR("VLIBCSzHashAlloc failed." VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (VEXOSchedTaskToHash(&hash.p, task) != 0) {
			VLOG_ERR("Init hash from task failed. " VERR_FMT, VERR_ARGS);
			return -1;
		}
		const int set = VLIBCFileSetSection(edit, section.c_str(), nullptr, hash.p, nullptr);
		if (set < 0) {
			VLOG_ERR("Save section [%s] to [%s] failed. " VERR_FMT, section.c_str(), edit, VERR_ARGS);
			return -1;
		}
		if (set == 0 && VLIBCFileAddSection(edit, section.c_str(), hash.p, nullptr) < 0) {
			VLOG_ERR("Add section [%s] to [%s] failed. " VERR_FMT, section.c_str(), edit, VERR_ARGS);
			return -1;
		}
	} else {
		if (!haveWorkCopy)
			return 0;
		const int removed = VLIBCFileRemoveSection(edit, section.c_str());
		if (removed < 0) {
			VLOG_ERR("VLIBCFileRemoveSection [%s] from [%s] failed." VERR_FMT, section.c_str(), edit, VERR_ARGS);
			return -1;
		}
		if (removed == 0)
			return 0;
	}

	std::string content;
	if (!vexo::read_file(edit, content)) {
		VERR(VLIBC_ERR_READ);
		VLOG_ERR("Copy sched conf failed. [%s] -> [%s] " VERR_FMT, edit, kTaskFile, VERR_ARGS);
		return -1;
	}
	if (!replace_task_file(content)) {
		VLOG_ERR("Copy sched conf failed. [%s] -> [%s] " VERR_FMT, edit, kTaskFile, VERR_ARGS);
		return -1;
	}
	if (!replace_file(kWorkCopy, content, 0, 0, 0644)) {
		VLOG_ERR("Copy sched conf failed. [%s] -> [%s] " VERR_FMT, edit, kWorkCopy, VERR_ARGS);
		return -1;
	}
	return 1;
}

} // extern "C"
