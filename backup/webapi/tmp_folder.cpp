// The shared request helpers for temporary data: the volume and folder for it, the removal of a
// tree, and the input file of the image backup tool.
#include "util.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <sstream>

#include <json/writer.h>

#include "param.h"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexoos/volume.h"
#include "vexosdk/volume.h"

namespace {

// Checks compare size() > kPathMax and buffers hold kPathMax + 1 bytes: 4095 characters pass, 4096
// are refused.
constexpr std::size_t kPathMax = 4095; // bytes of a path, without its end
// Compared with >, so a volume counts as roomy from 1048576 available bytes upward.
constexpr uint64_t kTempSpaceMin = 1048575;

} // namespace

int VolumeTmpPathGet(std::string &text)
{
	// internal, other and chosen point into this list, so it has to live until the last use of
	// chosen->mountPoint. A null list skips the loop and ends in -1.
	std::unique_ptr<VEXOMOUNTVOLINFO, void (*)(VEXOMOUNTVOLINFO *)> volumes(
		VEXOMountVolAllEnum(nullptr, VEXOVolumeSupportLocGet(), 0), VEXOMountVolInfoFree);
	const VEXOMOUNTVOLINFO *internal = nullptr, *other = nullptr;
	for (const VEXOMOUNTVOLINFO *v = volumes.get(); v; v = v->next) {
		if (v->mounted != 1 || ::access(v->mountPoint, W_OK) != 0)
			continue;
		const VEXOMOUNTVOLINFO *&best = v->location == VEXO_VOL_LOC_INTERNAL ? internal : other;
		if (!best || v->availBytes >= best->availBytes) // a later volume wins a tie
			best = v;
	}
	// An absent candidate counts as 0 bytes. Internal wins whenever it is above the minimum:
	// 2000000 inside beats 900000000 outside. With 500000 inside and 2000000 outside the other
	// volume is taken; with 700000 on both, neither is roomy and the tie goes to internal.
	const uint64_t in = internal ? internal->availBytes : 0, out = other ? other->availBytes : 0;
	const VEXOMOUNTVOLINFO *chosen = nullptr;
	if (in > kTempSpaceMin)
		chosen = internal;
	else if (out > kTempSpaceMin)
		chosen = other;
	else if (in != 0 && in >= out)
		chosen = internal;
	else if (out != 0)
		chosen = other;
	if (!chosen) {
		VLOG_ERR("cannot find a suitable temp space");
		return -1;
	}
	char path[kPathMax + 1];
	if (VEXOShareTmpPathGet(chosen->mountPoint, path, sizeof path) < 0) {
		VLOG_ERR("vol temp path get failed. [%s]", chosen->mountPoint);
		return -1;
	}
	text = path;
	return 0;
}

int TmpFolderGet(std::string &text, const char *file, int line)
{
	std::string base;
	if (VolumeTmpPathGet(base) < 0)
		base = "/tmp";
	std::string path = base + "/BKP_TEMP_XXXXXX";
	if (path.size() > kPathMax) {
		// No call has failed yet, so errno is set by hand for the %d and %m of the message.
		errno = ENAMETOOLONG;
		VLOG_AS(LOG_ERR, file, line, "mkdtemp() failed, errno=[%d/%m]", errno);
		return -1;
	}
	// mkdtemp() overwrites the six X in place and creates the folder with mode 0700.
	if (!::mkdtemp(path.data())) {
		VLOG_AS(LOG_ERR, file, line, "mkdtemp() failed, errno=[%d/%m]", errno);
		return -1;
	}
	text = path + "/";
	return 0;
}

int RemoveAll(const char *path)
{
	if (!path) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	// lstat() reports a link as a link, which sends it to unlink() instead of into the folder
	// branch.
	struct stat st {};
	if (::lstat(path, &st) != 0) {
		if (errno == ENOENT || errno == ENOTDIR)
			return 0;
		VLOG_ERR("stat %s failed.", path);
		return -1;
	}
	if (!S_ISDIR(st.st_mode)) {
		// a link is removed itself: its target is never touched
		if (::unlink(path) != 0 && errno != ENOENT) {
			VLOG_ERR("unlink %s failed.", path);
			return -1;
		}
		return 0;
	}
	// O_NOFOLLOW makes the open fail if the folder was replaced by a link after the lstat().
	vexo::UniqueFd fd(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
	// On success the stream owns the descriptor, hence the release() that follows; on failure fd
	// still holds and closes it.
	DIR *raw = fd.get() >= 0 ? ::fdopendir(fd.get()) : nullptr;
	if (!raw) {
		VLOG_ERR("opendir %s failed.", path);
		return -1;
	}
	(void)fd.release();
	std::unique_ptr<DIR, int (*)(DIR *)> dir(raw, &::closedir);
	while (const dirent *e = ::readdir(dir.get())) {
		if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
			continue;
		const std::string child = std::string(path) + "/" + e->d_name;
		if (child.size() > kPathMax) {
			VLOG_ERR("stat %s failed.", child.c_str());
			return -1;
		}
		struct stat cst {};
		if (::lstat(child.c_str(), &cst) != 0) {
			VLOG_ERR("stat %s failed.", child.c_str());
			return -1;
		}
		if (S_ISDIR(cst.st_mode)) {
			// Each level keeps its stream open during the recursion, so open descriptors grow with
			// the depth of the tree.
			if (RemoveAll(child.c_str()) != 0)
				return -1;
		} else if (::unlink(child.c_str()) != 0 && errno != ENOENT) {
			VLOG_ERR("unlink %s failed.", child.c_str());
			return -1;
		}
	}
	dir.reset();
	if (::rmdir(path) != 0) {
		VLOG_ERR("Remove %s failed.", path);
		return -1;
	}
	return 0;
}

bool GenImgBkpAppInputFile(const Json::Value &apps, const std::string &dest, const std::string &metaPath,
			   const std::string &dataPath, std::string &outPath)
{
	if (metaPath.empty() && dataPath.empty()) {
		VLOG_ERR("both metaPath and dataPath are empty");
		return false;
	}
	Json::Value input(Json::objectValue);
	// objects refers to the array inside input, so the appends below fill it in place.
	Json::Value &objects = input["restore_obj"] = Json::Value(Json::arrayValue);
	for (const Json::Value &app : apps) {
		// the name becomes one component of a path inside the backup
		if (!app.isString() || !IsSafeName(app.asString())) {
			VLOG_ERR("invalid application name [%s]", JsonString(app).c_str());
			return false;
		}
		for (const std::string *part : {&metaPath, &dataPath}) {
			if (part->empty())
				continue;
			Json::Value o(Json::objectValue);
			o["source"] = "/@app/@Application/" + app.asString() + "/" + *part;
			o["dest"] = dest;
			objects.append(o);
		}
	}
	// The file is created only after every name has passed, so a refused name leaves nothing
	// behind.
	std::string path = "/tmp/restore_file_XXXXXX";
	vexo::UniqueFd fd(::mkostemp(path.data(), O_CLOEXEC));
	if (fd.get() < 0) {
		VLOG_ERR("failed to mkstemp [%s] [%d/%m]", path.c_str(), errno);
		return false;
	}
	// Written through the descriptor mkstemp opened: reopening the name in "/tmp" could open
	// whatever another user put there in between.
	std::ostringstream text;
	Json::StyledStreamWriter("\t").write(text, input);
	const std::string bytes = text.str();
	// close() is checked as well, since a write error may surface only there; release() comes
	// first so that fd does not close the number a second time.
	if (!vexo::write_all(fd.get(), bytes.data(), bytes.size()) || ::close(fd.release()) != 0) {
		VLOG_ERR("failed to open ofstream [%s]", path.c_str());
		::unlink(path.c_str());
		return false;
	}
	outPath = path;
	return true;
}
