// The transfer agent's folder listing and the shared folders of a version.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "backup/transfer.hpp"
#include "vexo/path.hpp"
#include "backup/version.hpp"
#include "backup_internal.hpp"

namespace VEXO::Backup {

namespace {

// Accepts a single path component. The target name is appended to root_, and a slash or ".." in it
// would lead to another folder.
bool plain_name(const std::string &s)
{
	return !s.empty() && s != "." && s != ".." && s.find('/') == std::string::npos &&
	       s.find('\0') == std::string::npos;
}

// Lets unique_ptr close the directory on every way out of listDir.
struct DirCloser {
	void operator()(DIR *d) const { ::closedir(d); }
};

} // namespace

// Puts one slash where the parts meet: "a" and "b", "a/" and "b", or "a/" and "/b" all give "a/b".
// An empty part adds no slash, and the other comes back unchanged.
std::string Path::join(const std::string &a, const std::string &b)
{
	if (a.empty())
		return b;
	if (b.empty())
		return a;
	if (a.back() == '/' && b.front() == '/')
		return a + b.substr(1);
	if (a.back() == '/' || b.front() == '/')
		return a + b;
	return a + "/" + b;
}

bool TransferAgent::isValid()
{
	struct stat st {};
	return !internal::enter("TransferAgent::isValid", {}) && ::stat(root_.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool TransferAgent::setTargetId(const std::string &targetId)
{
	if (internal::enter("TransferAgent::setTargetId", {targetId}) || !plain_name(targetId))
		return false;
	target_ = targetId;
	return true;
}

bool TransferAgent::listDir(const std::string &relativePath, std::list<FileInfo> &out)
{
	// connected_ is set by setTaskOptions, so that call has to come first.
	if (internal::enter("TransferAgent::listDir", {relativePath}) || !connected_ || !plain_name(target_) ||
	    !vexo::stays_below(relativePath))
		return false;
	// a link at the destination is not followed out of the target
	const std::string top = root_ + target_;
	// root_ ends in a slash, set so by the factory.
	const std::string folder = Path::join(top, relativePath);
	char real[PATH_MAX], real_top[PATH_MAX];
	if (!::realpath(folder.c_str(), real) || !::realpath(top.c_str(), real_top))
		return false;
	// Both paths are resolved, then compared as prefix plus boundary. With a top of "/d/t1", the
	// folder "/d/t10" shares all 5 characters but continues with '0', so it is refused; "/d/t1"
	// and "/d/t1/x" pass.
	const std::size_t n = std::strlen(real_top);
	if (std::strncmp(real, real_top, n) != 0 || (real[n] != '\0' && real[n] != '/'))
		return false;
	std::unique_ptr<DIR, DirCloser> dir(::opendir(real));
	if (!dir)
		return false;
	std::vector<FileInfo> found;
	while (const dirent *e = ::readdir(dir.get())) {
		const std::string name = e->d_name;
		struct stat st {};
		// Looked up relative to the open directory and without following links, so a link is
		// judged as a link and then left out, as are devices and sockets. An entry that vanished
		// meanwhile is skipped.
		if (name == "." || name == ".." || ::fstatat(::dirfd(dir.get()), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
			continue;
		if (S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))
			found.emplace_back(name, S_ISDIR(st.st_mode));
	}
	// readdir promises no order, so sorting makes the result repeatable.
	std::sort(found.begin(), found.end(),
		  [](const FileInfo &a, const FileInfo &b) { return a.getRelativePath() < b.getRelativePath(); });
	out.assign(found.begin(), found.end());
	return true;
}

bool VersionManager::listShare(const std::string &versionId, std::list<std::string> &out)
{
	if (const int e = internal::enter("VersionManager::listShare", {versionId}))
		return fail(e);
	for (const Json::Value &v : record_["versions"]) {
		if (!v["id"].isString() || v["id"].asString() != versionId)
			continue;
		// Cleared only after the version is found; an unknown id leaves the caller's list
		// untouched.
		out.clear();
		for (const Json::Value &name : v["shares"])
			if (name.isString())
				out.push_back(name.asString());
		return true;
	}
	return fail(ERR_VERSION_NOT_FOUND);
}

} // namespace VEXO::Backup
