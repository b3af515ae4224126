// The older backup application's task files brought up to date in place before their conversion
// to repositories and tasks: share lists as folder lists, the LUN backups' destination as a word,
// and the application ids of the new backup file renamed. Their schedules move in
// backup_schedules.cpp, the folder-based backups' markers in backup_folder_meta.cpp.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations/backup_conf.h"
#include "migrations/lines.h"
#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexoscheduler/backend.h"
#include "vexosdk/share.h"

using namespace updt::backup;

namespace {

// Writes the value without quotes, unlike kQuotedFormat, which the other section writes here use.
constexpr char kPlainFormat[] = "\t%s=%s\n";
constexpr char kBackupConf[] = "/usr/vexo/etc/vexobackup.conf";
// The joined folder text must be shorter than this, so 4093 characters is the longest accepted.
constexpr int kFolderMax = 4094;
constexpr int kPathSize = 4096;

struct ShareFree {
	void operator()(VEXOSHARE *s) const { VEXOShareFree(s); }
};

} // namespace

List updt::backup::TaskSections(const char *file)
{
	List list(VLIBCSzListAlloc(512));
	// Null means that the list could not be allocated. A missing file gives an empty list, and so
	// does a failed enumeration, whose partial entries are dropped, so callers cannot tell those
	// two apart.
	if (list) {
		// The enumeration takes the list pointer by address and may change it, so ownership is
		// given up for the call and taken back afterwards. The hashes below are handled the same
		// way.
		VLIBSZLIST *raw = list.release();
		if (VLIBCFileExist(file) == 1 && VLIBCFileEnumSection(file, &raw) < 0)
			VLIBCSzListRemoveAll(raw);
		list.reset(raw);
	}
	return list;
}

namespace {

int UpdateBkpSharesToFolders(const char *file)
{
	// Sections are rewritten one by one in the live file, and the first failure stops the loop
	// with the earlier ones already changed. Running again is fine, as a section that has
	// bkp_folders keeps it.
	List sections = TaskSections(file);
	if (!sections)
		return -1;
	for (int i = 0; i < sections->nItem; i++) {
		const char *section = VLIBCSzListGet(sections.get(), i);
		Hash hash(VLIBCSzHashAlloc(1024));
		if (!hash)
			return -1;
		VLIBSZHASH *raw = hash.release();
		const int got = VLIBCFileGetSection(file, section, &raw);
		// Ownership is taken back before the result is checked, so the hash is also freed on the
		// error path.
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
			// The shares "photo,music" become "/photo:/music". An empty list stays empty and does
			// not turn into "/", which would name the root.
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
		// Also done when bkp_folders was already there, so the old key is gone from the hash in
		// both cases before it is written back.
		VLIBCSzHashRemoveKey(hash.get(), "bkp_shares");
		// This setter reports success as 1, while VLIBCFileSetSectionValue() reports it as 0.
		if (VLIBCFileSetSection(file, section, nullptr, hash.get(), kQuotedFormat) != 1)
			return -1;
	}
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
	// The text before the first slash is the share: "backup/luns/a" gives "backup".
	const std::string name(path, static_cast<size_t>(slash - path));
	VEXOSHARE *raw = nullptr;
	if (VEXOShareGet(name.c_str(), &raw) != 0) {
		VEXOShareFree(raw);
		VLOG_ERR("failed to get share, assume share is external device" VERR_FMT, VERR_ARGS);
		// A failed lookup still yields a word, so the section is converted and not skipped.
		return "external";
	}
	std::unique_ptr<VEXOSHARE, ShareFree> share(raw);
	switch (VEXOShareLocTypeGet(share->path)) {
	case 1:
		return "internal";
	case 2:
		return "external";
	// A location type other than 1 or 2 also gets a word, so null is left for a path that cannot
	// be read or has no slash.
	default:
		return "unknown";
	}
}

// A copy of file beside it with its mode, in a new file whose name is left in temp: 0 or -1
// (none is left then).
int CopyBeside(const char *file, std::string &temp)
{
	// mkostemp() needs the six X characters and replaces them in place. Staying in the same
	// directory keeps the later rename() on one file system.
	temp = std::string(file) + ".XXXXXX";
	vexo::UniqueFd in(::open(file, O_RDONLY | O_CLOEXEC));
	struct stat st;
	if (!in || ::fstat(in.get(), &st) != 0)
		return -1;
	vexo::UniqueFd out(::mkostemp(temp.data(), O_CLOEXEC));
	if (!out)
		return -1;
	// The new file starts out readable by its owner alone and takes the original's mode and owner
	// before any content is copied. The mask drops the file type bits from st_mode.
	bool ok = ::fchmod(out.get(), st.st_mode & 07777) == 0 && ::fchown(out.get(), st.st_uid, st.st_gid) == 0;
	char buf[8192];
	ssize_t n;
	while (ok && (n = ::read(in.get(), buf, sizeof buf)) != 0) {
		if (n < 0 && errno == EINTR)
			continue;
		// A read error other than EINTR arrives with n below zero, which clears ok and ends the
		// loop; end of file ends it with ok still set.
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
	// Set once rename() has succeeded, because the temporary name no longer belongs to this file
	// then. An empty path means that no file was created.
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
		// The quotes are part of the search text, so an id matches only as a whole. Output follows
		// the table and not the line: ["mysql","photo"] becomes ["Lumarium","MariaDB"], and ids
		// outside the table are not carried over.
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
		// The three files are handled in turn and the first failure ends the run, leaving the
		// later ones untouched. A missing file has no sections and so passes.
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

int UpdateLunBkpDestType()
{
	return vexo::guard(-1, [&] {
		const char *file = VEXO_LUNBKP_TASK_CONF;
		if (::access(file, F_OK) != 0)
			return 0;
		// The task file is edited in a copy beside it, which replaces it whole at the end.
		TempFile copy;
		if (CopyBeside(file, copy.path) != 0) {
			// After a failure the path may still hold the unfilled name pattern or a file already
			// removed, so it is cleared to keep the destructor from unlinking it.
			copy.path.clear();
			VLOG_ERR("failed to copy LUN backup config file" VERR_FMT, VERR_ARGS);
			return -1;
		}
		List sections(VLIBCSzListAlloc(512));
		VLIBSZLIST *raw = sections.release();
		// Enumerated directly and not through TaskSections(), which would turn a failure into an
		// empty list; here a failure has to leave the original file alone.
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
				// Words from an earlier run, such as "network", also end up here and stay as they
				// are.
				VLOG_ERR("illegal value for dest_type");
			}
			if (!word)
				continue;
			if (VLIBCFileSetSectionValue(copy.path.c_str(), section, "dest_type", word, kPlainFormat) != 0)
				VLOG_ERR("failed to set dest loc type" VERR_FMT, VERR_ARGS);
		}
		// The rename swaps the file in one step, so a reader sees either the old content or the
		// new.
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
		// The descriptor is released only after fdopen() succeeds. Until then fd closes it on
		// failure, and afterwards the stream alone does, so it is not closed twice.
		vexo::UniqueFile out(::fdopen(fd.get(), "w"));
		if (!out) {
			VLOG_ERR("open temp file failed");
			return -1;
		}
		const int outFd = fd.release();
		vexo::UniqueFile in(std::fopen(kBackupConf, "re"));
		// Unlike the LUN task file, a missing configuration is an error here; the empty temporary
		// file is removed on return.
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
			// The 12 is the length of "backup_apps=", which must begin the line. Other lines are
			// copied with their own line ending.
			const bool apps = std::strncmp(line.text, "backup_apps=", 12) == 0;
			const std::string text = apps ? BackupAppsLine(line.text) : std::string(line.text);
			if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size()) {
				VLOG_ERR("write [%s] failed, %m", temp.path.c_str());
				return -1;
			}
		}
		// getline() returns -1 both at the end and on an error. Without this check, a read that
		// broke off would replace the configuration with a shortened copy.
		if (std::ferror(in.get())) {
			VLOG_ERR("read [%s] failed, %m", kBackupConf);
			return -1;
		}
		// The stream's buffer has to reach the kernel before fsync() can put it on disk, and both
		// come before the rename so that the new name does not point at unwritten data.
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
