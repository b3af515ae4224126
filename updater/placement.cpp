// Placement of the system archive on the upgrade volume: "hda1.tgz" of the work directory is
// decompressed there as "VexoUpgrade.tar" when the volume has room (or -x asks for it), else
// moved there compressed as "VexoUpgrade.tar.gz"; the packages, the index database and the
// image archive follow; models that support system migration also get the system patch images
// copied into the installed root.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "mounts.h"
#include "placement.h"
#include "report.h"
#include "shell.h"
#include "vexocore/info.h"
#include "vexocore/proc.h"
#include "vexosdk/boot.h"
#include "vexosdk/disk.h"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"

namespace {

constexpr char kArchive[] = "hda1.tgz";
constexpr char kTar[] = "VexoUpgrade.tar";
constexpr char kTarGz[] = "VexoUpgrade.tar.gz";
constexpr char kPackages[] = "VexoUpgradePackages";
// Room left free on the volume beside the decompressed archive and the side files, in KB.
constexpr int64_t kVolumeReserveKB = 10240;
// Decompression takes the first 70 percent of the stage; the side files the rest.
constexpr int kDecompressShare = 70;

constexpr char kPatchDir[] = "/.vexo/patch";

// "<dir>/<name>".
std::string path_in(const char *dir, const char *name)
{
	return std::string(dir) + "/" + name;
}

bool exists(const std::string &path)
{
	return ::access(path.c_str(), F_OK) == 0;
}

// Whether the volume has room for the decompressed archive: the four extract sizes and the
// reserve must fit in its available space.
bool volume_has_room(const UPDT_RUN &run)
{
	const UPDT_PATCH_VERSION &v = run.patchVersion;
	int64_t sum = 0;
	// Sizes from the upgrade's VERSION file; a sum that overflows is no size at all.
	if (__builtin_add_overflow(v.extractsize, v.packageextractsize, &sum) ||
	    __builtin_add_overflow(sum, v.indexdbextractsize, &sum) ||
	    __builtin_add_overflow(sum, v.vexohdpackimgextractsize, &sum) || sum <= 0) {
		VLOG_ERR("Bad parameters %lld", static_cast<long long>(sum));
		return false;
	}
	struct statfs fs;
	if (::statfs(run.volume, &fs) != 0) {
		VLOG_ERR("Failed to statfs %s [%m]", run.volume);
		return false;
	}
	const uint64_t freeKB = (static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_bsize)) >> 10;
	// freeKB is below 2^54, so the difference cannot overflow.
	if (sum <= static_cast<int64_t>(freeKB) - kVolumeReserveKB)
		return true;
	VLOG_ERR("Require %llu KB > free space %llu KB", static_cast<unsigned long long>(sum) + kVolumeReserveKB,
		 static_cast<unsigned long long>(freeKB));
	return false;
}

// The progress of the decompression from the size the tar has reached, 0 to 70. The share of
// extractsize is capped at 100 percent, so that an archive larger than announced does not run
// the bar past the stage's share; without a size the bar stays at 0.
int decompress_progress(const UPDT_RUN &run, const std::string &tar)
{
	const int64_t total = run.patchVersion.extractsize;
	struct stat st;
	if (total <= 0 || ::stat(tar.c_str(), &st) != 0)
		return 0;
	const int percent = static_cast<int>(std::min<int64_t>((st.st_size / 1024) * 100 / total, 100));
	return static_cast<int>(percent * (kDecompressShare / 100.0));
}

// Waits for the decompression child, writing its progress once a second. The child holds the
// write end of alive open until it exits, so the wait ends as soon as the child does rather
// than at the next full second. True when the child exited with status 0.
bool wait_decompression(UPDT_RUN &run, pid_t child, int alive, const std::string &tar)
{
	int status = 0;
	for (;;) {
		const pid_t r = ::waitpid(child, &status, WNOHANG);
		if (r == child)
			break;
		if (r < 0 && errno != EINTR) {
			VLOG_ERR("waitpid(%d) fail [%m]", static_cast<int>(child));
			return false;
		}
		UPDTProgressSet(run, 'C', decompress_progress(run, tar));
		// Without the pipe (alive < 0) poll only sleeps the second.
		struct pollfd p = {alive, POLLIN, 0};
		if (::poll(&p, 1, 1000) > 0) {
			// The child is exiting: collect it.
			pid_t w;
			while ((w = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
			}
			if (w != child) {
				VLOG_ERR("waitpid(%d) fail [%m]", static_cast<int>(child));
				return false;
			}
			break;
		}
	}
	if (WIFSIGNALED(status)) {
		VLOG_ERR("decompression child killed by signal %d", WTERMSIG(status));
		return false;
	}
	return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Decompresses the archive into the tar on the volume in a child process.
bool decompress(UPDT_RUN &run, const std::string &archive)
{
	VLOG_ERR("Decompress hda1.tgz to VexoUpgrade.tar");
	const std::string tar = path_in(run.volume, kTar);
	const std::string cmd = "/usr/bin/xz -cd " + shell_word(archive, UPDTQuote::Always) + " > " +
				shell_word(tar, UPDTQuote::Always);
	int pipefd[2] = {-1, -1};
	if (::pipe2(pipefd, O_CLOEXEC) != 0)
		pipefd[0] = pipefd[1] = -1;
	vexo::UniqueFd alive(pipefd[0]), alive_w(pipefd[1]);
	const pid_t pid = VLIBCProcFork();
	if (pid < 0) {
		// The plain fork records no error of its own: the state may still be unset (no file).
		const char *file = VLIBCErrorGetFile();
		VLOG_ERR("VLIBCProcFork fail" VERR_FMT, VLIBCErrGet(), file ? file : "", VLIBCErrorGetLine());
		return false;
	}
	if (pid == 0) {
		alive.reset();
		const int rc = UPDTExecute(cmd.c_str());
		if (rc != 0)
			VLOG_ERR("UPDTExecute(%s) fail.", cmd.c_str());
		// Out without the parent's exit handlers and stream buffers.
		::_exit(rc != 0 ? 1 : 0);
	}
	alive_w.reset();
	return wait_decompression(run, pid, alive.get(), tar);
}

bool move_archive(const UPDT_RUN &run)
{
	VLOG_ERR("Move hda1.tgz to %s", kTarGz);
	// mv renames within one file system: the compressed archive is never copied there.
	const std::string cmd = "/bin/mv -f " + shell_word(path_in(run.workDir, kArchive), UPDTQuote::Always) + " " +
				shell_word(path_in(run.volume, kTarGz), UPDTQuote::Always);
	if (UPDTExecute(cmd.c_str()) != 0) {
		VLOG_ERR("UPDTExecute(%s) fail.", cmd.c_str());
		return false;
	}
	return true;
}

// The side files: each one the upgrade carries is moved; a failure is only logged.
void move_side_files(const UPDT_RUN &run)
{
	static const struct {
		const char *source, *target;
	} kSideFiles[] = {
		{"packages", kPackages},
		{"indexdb.tgz", "VexoUpgradeIndexdb.tgz"},
		{"vexohdpack_img.tgz", "VexoUpgradeVexohdpackImg.tgz"},
	};
	for (auto &f : kSideFiles) {
		const std::string source = path_in(run.workDir, f.source);
		if (!exists(source))
			continue;
		const std::string cmd =
			"/bin/mv -f " + shell_word(source, UPDTQuote::Always) + " " +
			shell_word(path_in(run.volume, f.target), UPDTQuote::Always);
		if (UPDTExecute(cmd.c_str()) != 0)
			VLOG_ERR("mv %s to %s/%s fail.", f.source, run.volume, f.target);
	}
}

// Copies the system patch images of the work directory into the installed root's
// "/.vexo/patch", from which a system migration boots. Nothing here fails the placement.
// Whether the images fit beside the installed root's free space. An estimate only, logged: the
// old images in the target are freed first, and the copy runs anyway.
void log_patch_images_room(const UPDT_RUN &run, const struct statfs &fs, const char *names, int count)
{
	int64_t room = static_cast<int64_t>(fs.f_bavail) * static_cast<int64_t>(fs.f_bsize);
	for (int i = 0; i < count; i++) {
		const std::string file = path_in(run.workDir, names + i * VEXO_PATCH_FILE_NAME_SIZE);
		struct stat st;
		if (::stat(file.c_str(), &st) != 0) {
			VLOG_ERR("can't stat file %s", file.c_str());
			break;
		}
		room -= static_cast<int64_t>(st.st_blocks) * 512;
		if (room < 0) {
			VLOG_ERR("not enough space.");
			break;
		}
	}
}

void copy_system_patch_images(const UPDT_RUN &run)
{
	char names[1024] = {};
	int count = 0;
	if (VEXOSystemPatchFileGet(names, sizeof names, &count) != 0) {
		VLOG_ERR("fail to get system patch file names");
		return;
	}
	count = std::clamp(count, 0, static_cast<int>(sizeof names / VEXO_PATCH_FILE_NAME_SIZE));
	char dev[32] = "";
	if (VEXODiskSysDevicePathGet(dev, sizeof dev) < 0 || UPDTMountRootPartition(dev) != 0) {
		VLOG_ERR("fail to mount root partition at %s", dev);
		return;
	}
	auto name = [&](int i) { return names + i * VEXO_PATCH_FILE_NAME_SIZE; };
	char target[1024];
	std::snprintf(target, sizeof target, "%s%s", kTmpRoot, kPatchDir);
	struct statfs fs;
	if (::statfs(kTmpRoot, &fs) != 0) {
		VLOG_ERR("failed to statfs %s", kTmpRoot);
		VLOG_ERR("not enough space for backup vexo image.");
	} else {
		log_patch_images_room(run, fs, names, count);
		if (int rc = UPDTExecute(("/bin/rm -rf " + shell_word(target)).c_str()); rc != 0)
			VLOG_ERR("fail to clear vexo boot folder (%s). WEXITSTATUS()=%d", target, rc);
		if (int rc = UPDTExecute(("/bin/mkdir -p " + shell_word(target)).c_str()); rc != 0) {
			VLOG_ERR("fail to create vexo boot folder (%s). WEXITSTATUS()=%d", target, rc);
			VLOG_ERR("fail to make vexo boot folder (%s).", target);
		} else {
			bool copied = true;
			for (int i = 0; i < count && copied; i++) {
				const std::string file = path_in(run.workDir, name(i));
				const std::string copy =
					"/bin/cp -f " + shell_word(file, UPDTQuote::Always) + " " + shell_word(target);
				if (int rc = UPDTExecute(copy.c_str()); rc != 0) {
					VLOG_ERR("fail to backup image files. file(%s), to path(%s), WEXITSTATUS()=%d",
						 file.c_str(), target, rc);
					VLOG_ERR("fail to back up image to %s", target);
					copied = false;
				}
			}
			if (copied)
				VLOG_ERR("successfully backup image for System Migration in path (%s).", target);
		}
	}
	UPDTUmountForce(kTmpRoot);
}

// The archive, the side files and the system patch images: false when the archive could not be decompressed or moved.
bool place(UPDT_RUN &run)
{
	const std::string archive = path_in(run.workDir, kArchive);
	if (exists(archive)) {
		const bool placed = run.decompress || volume_has_room(run) ? decompress(run, archive) : move_archive(run);
		if (!placed)
			return false;
	}
	UPDTProgressSet(run, 'C', kDecompressShare);
	move_side_files(run);
	if (!run.ubi && !VLIBCIsPlugarium())
		copy_system_patch_images(run);
	return true;
}

} // namespace

bool place_archive(UPDT_RUN &run)
{
	if (place(run))
		return true;
	UPDTCleanUpgradeFiles(run);
	VLOG_ERR("Fail to move/extract hda1 and packages!!");
	run.code = updt::kExitArchive;
	run.letter = 'C';
	run.rollback = true;
	return false;
}

void UPDTCleanUpgradeFiles(const UPDT_RUN &run)
{
	static const char *const kPlaced[] = {kTar, kTarGz, kPackages, "VexoUpgradeIndexdb.tgz",
					      "VexoUpgradeVexohdpackImg.tgz"};
	for (const char *name : kPlaced) {
		const std::string path = path_in(run.volume, name);
		if (!exists(path))
			continue;
		if (std::strcmp(name, kPackages) == 0) {
			if (VLIBCExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr) != 0)
				VLOG_ERR("remove %s fail [%m]", path.c_str());
		} else if (::unlink(path.c_str()) != 0) {
			VLOG_ERR("unlink %s fail [%m]", path.c_str());
		}
	}
}
