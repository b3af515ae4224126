// The flash patch's safety net: every partition backed up into the work directory's "b@ckup"
// before anything is erased, the changed partitions written back from it when the patch or a
// later stage fails, and, at the start of a run, the flash restored from the backup of a patch
// that did not settle.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <strings.h>
#include <syslog.h>
#include <unistd.h>
#include <vector>

#include "flash_fis.h"
#include "flash_patch.h"
#include "report.h"
#include "shell.h"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"

using namespace updt::flash;

namespace {

// The backup while it is built: it takes kBackupDir's place only when whole, so a backup that is
// there always holds every partition.
constexpr char kBackupBuilt[] = "b@ckup.new";
// In the backup: the FIS list read before the patch, and the mark of a patch that has not
// settled (the end of the run takes it away just before the backup, after a completed run or a
// roll-back). A run that finds the mark restores the flash from the backup before anything else.
constexpr char kSavedList[] = "fis_list";
constexpr char kUnsettled[] = "patching";

// Writes a small file of the backup and flushes it to storage.
bool save_file(const std::string &path, const void *data, size_t n)
{
	vexo::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
	return fd && vexo::write_all(fd.get(), data, n) && ::fsync(fd.get()) == 0;
}

// The FIS directory as the device holds it now; false when it cannot be read.
bool read_directory(const char *dev, std::vector<VEXO_FIS_DIR_ENTRY> &out)
{
	int freeOffset = 0;
	const int entries = VEXOMTDGetPartitionInfo(dev, nullptr, 0, &freeOffset);
	if (entries < 0)
		return false;
	out.resize(static_cast<size_t>(std::max(entries, 1)));
	const int count = VEXOMTDGetPartitionInfo(dev, out.data(), static_cast<int>(out.size() * sizeof out[0]), &freeOffset);
	if (count < 0)
		return false;
	out.resize(static_cast<size_t>(count));
	return true;
}

// Puts the partition on dev back as the FIS entry e describes it, from its backup: its place and
// size, its content and its directory entry. Logs in the name of func; false at the first
// failure.
bool restore_partition(UPDT_RUN &run, const char *func, const char *dev, const VEXO_FIS_DIR_ENTRY &e)
{
	const std::string name = fis_entry_name(e);
	if (VEXOMTDModifyPartitionSize(dev, e.flashBase, e.size) != 0) {
		VLOG_NAMED_AS(func, "VEXOMTDModifyPartitionSize() fail");
		return false;
	}
	if (VEXOMTDUnlock(dev) != 0) {
		VLOG_NAMED_AS(func, "unlock [%s] fail", dev);
		return false;
	}
	VLOG_AT(func, "VEXOMTDErasePartition(%s)...", dev);
	if (VEXOMTDErasePartition(dev) != 0) {
		VLOG_NAMED_AS(func, "VEXOMTDErasePartition() fail");
		return false;
	}
	const std::string cmd = "/bin/dd if=" + shell_word(backup_path(run, name), UPDTQuote::Always) +
				" of=" + shell_word(dev, UPDTQuote::Always) + " bs=131072";
	VLOG_FN_AS(LOG_ERR, func, "command=[%s]", cmd.c_str());
	if (UPDTExecute(cmd.c_str()) != 0)
		return false;
	const VEXO_MTD_FIS_ENTRY req = fis_request(name.c_str(), e.flashBase, e.size, e.dataLength);
	if (VEXOMTDModifyFISEntry(run.fisDevice, &req) != 0) {
		VLOG_NAMED_AS(func, "VEXOMTDModifyFISEntry() fail");
		return false;
	}
	return true;
}

// Whether the partition on dev is as the backup has it: entry now (null: not in the directory)
// equals the saved one, and the device holds the backup's bytes.
bool as_backed_up(const UPDT_RUN &run, const char *dev, const VEXO_FIS_DIR_ENTRY &saved, const VEXO_FIS_DIR_ENTRY *now)
{
	if (!now || now->flashBase != saved.flashBase || now->size != saved.size || now->dataLength != saved.dataLength)
		return false;
	std::string flash, backup;
	return vexo::read_file(dev, flash) && vexo::read_file(backup_path(run, fis_entry_name(saved)).c_str(), backup) &&
	       flash == backup;
}

} // namespace

int UPDTBackupOldPartition(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count)
{
	if (!fisList || count <= 0) {
		VLOG_FN_ERR("parameter error ");
		return -1;
	}
	// Built beside the last backup, which stays until this one is whole.
	const std::string built = work_path(run, kBackupBuilt), done = work_path(run, kBackupDir);
	const std::string dir = shell_word(built, UPDTQuote::Always);
	const std::string fresh = "/bin/rm -rf " + dir + "; /bin/mkdir -p " + dir;
	VLOG_TEXT(LOG_ERR, "szCmd=[%s]", fresh.c_str());
	UPDTExecute(fresh.c_str());
	for (int i = 0; i < count; i++) {
		const std::string name = fis_entry_name(fisList[i]);
		const char *dev = SzUPDTGetDeviceByName(run, name.c_str());
		if (!dev) {
			VLOG_FN_ERR("fail to get device path");
			return -1;
		}
		const std::string cmd = "/bin/dd if=" + shell_word(dev, UPDTQuote::Always) + " of=" +
					shell_word(backup_path(run, name, kBackupBuilt), UPDTQuote::Always) + " bs=16384";
		VLOG_FN_ERR("command=[%s]", cmd.c_str());
		if (UPDTExecute(cmd.c_str()) != 0)
			return -1;
		UPDTProgressSet(run, 'P', 30 + 5 * i);
	}
	// Whole: the list it was taken from and the mark join it, and it takes the last one's place.
	// That one is a backup of a patch that settled (an unsettled one was restored first).
	const size_t bytes = static_cast<size_t>(count) * sizeof fisList[0];
	if (!save_file(built + "/" + kSavedList, fisList, bytes) || !save_file(built + "/" + kUnsettled, "", 0)) {
		VLOG_FN_ERR("fail to save the partition list in %s, errno = %d, %s", built.c_str(), errno, std::strerror(errno));
		return -1;
	}
	::sync();
	if (::access((done + "/" + kUnsettled).c_str(), F_OK) == 0) {
		VLOG_FN_ERR("%s is the backup of an unfinished patch, not replaced", done.c_str());
		return -1;
	}
	std::error_code ec;
	std::filesystem::remove_all(done, ec);
	if (ec || ::rename(built.c_str(), done.c_str()) != 0) {
		VLOG_FN_ERR("fail to put the backup in place of %s", done.c_str());
		return -1;
	}
	::sync();
	return 0;
}

int UPDTRollBack(UPDT_RUN &run, const VEXO_FIS_DIR_ENTRY *fisList, int count)
{
	if (!fisList || count <= 0) {
		VLOG_FN_ERR("parameter error ");
		return -1;
	}
	// The list was read before the patch: every touched partition goes back to its old place,
	// size, content and directory entry.
	for (int i = 0; i < run.patchCount; i++) {
		const UPDT_PATCH_INFO &r = run.patch[i];
		if (!r.update) {
			VLOG_NAMED("skip recoverying [%s]", r.name);
			continue;
		}
		const int e = GetIdxByName(r.name, fisList, count);
		if (e < 0) {
			VLOG_FN_ERR("get idx of partition %d [%s] fail", i, r.name);
			return -1;
		}
		const char *dev = SzUPDTGetDeviceByName(run, r.name);
		if (!dev) {
			VLOG_FN_ERR("fail to get device path");
			return -1;
		}
		if (!restore_partition(run, __func__, dev, fisList[e]))
			return -1;
	}
	return 0;
}

// The lines of the resume carry the name the update log's readers know.
constexpr char kResumeLogName[] = "UPDTResumeFlashPatch";

int resume_flash_patch(UPDT_RUN &run)
{
	const std::string backup = work_path(run, kBackupDir), mark = backup + "/" + kUnsettled;
	if (::access(mark.c_str(), F_OK) != 0)
		return 0;
	VLOG_FN_AS(LOG_ERR, kResumeLogName, "the flash patch of an earlier run did not finish: the flash is restored from %s", backup.c_str());
	std::string saved;
	if (!vexo::read_file((backup + "/" + kSavedList).c_str(), saved) || saved.empty() ||
	    saved.size() % sizeof(VEXO_FIS_DIR_ENTRY) != 0) {
		VLOG_FN_AS(LOG_ERR, kResumeLogName, "fail to read the partition list of %s", backup.c_str());
		return -1;
	}
	std::vector<VEXO_FIS_DIR_ENTRY> before(saved.size() / sizeof(VEXO_FIS_DIR_ENTRY)), now;
	std::memcpy(before.data(), saved.data(), saved.size());
	const int count = static_cast<int>(before.size());
	if (!read_directory(run.fisDevice, now))
		now.clear(); // every partition is then written back
	// What the patch may have touched goes back, partition by partition; what is as it was is
	// left alone. The directory comes first: the other partitions' entries are rewritten in it.
	// The mark stays until all of it is back, so a cut here starts this again.
	std::vector<int> order;
	for (int i = 0; i < run.patchCount; i++)
		order.insert(strcasecmp(run.patch[i].name, kFisDirectory) == 0 ? order.begin() : order.end(), i);
	for (const int i : order) {
		const char *name = run.patch[i].name;
		const int e = GetIdxByName(name, before.data(), count);
		const char *dev = SzUPDTGetDeviceByName(run, name);
		if (e < 0 || !dev) {
			VLOG_FN_AS(LOG_ERR, kResumeLogName, "get idx of partition %d [%s] fail", i, name);
			return -1;
		}
		const int n = find_entry(name, now.data(), static_cast<int>(now.size()));
		if (as_backed_up(run, dev, before[static_cast<size_t>(e)], n >= 0 ? &now[static_cast<size_t>(n)] : nullptr))
			continue;
		VLOG_FN_AS(LOG_ERR, kResumeLogName, "restoring [%s]", name);
		if (!restore_partition(run, kResumeLogName, dev, before[static_cast<size_t>(e)]))
			return -1;
	}
	::sync();
	flash_patch_settled(run);
	std::error_code ec;
	std::filesystem::remove_all(backup, ec);
	return 0;
}

bool flash_patch_settled(const UPDT_RUN &run)
{
	const bool marked = ::unlink(work_path(run, kBackupDir, kUnsettled).c_str()) == 0;
	::sync();
	return marked;
}
