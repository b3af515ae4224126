// The resource fork of HFS+: for a regular file with its owner-execute bit set on a file system
// that a statfs line gives type hfsplus, "<file>/rsrc" is the file's fork. open, fopen, stat and
// lstat of that path reach a file kept per file (empty until written), so the fork outlives the
// process and follows the file through links.
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "kemu.h"

namespace {

constexpr unsigned long kHfsPlus = 0x482B;
constexpr char kFork[] = "/rsrc";

} // namespace

std::string kemu::redirect(const char *path)
{
	if (!path)
		return "";
	const std::size_t n = std::strlen(path), k = sizeof kFork - 1;
	if (n <= k || std::strcmp(path + n - k, kFork) != 0)
		return "";
	const std::string file(path, n - k);
	struct stat st {};
	unsigned long type = 0;
	const int saved = errno;
	std::string shown;
	if (inode_stat(file.c_str(), -1, true, st) && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR) &&
	    fs_type_at(file, type) && type == kHfsPlus)
		shown = inode_file(st, "rsrc");
	errno = saved;
	return shown;
}
