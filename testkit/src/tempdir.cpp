/*
 * Provides scratch directories that remove themselves and small whole-file helpers. TempDir
 * creates its directory under scratch_base(), which makes the base directory when needed. Failures
 * to open or write a file throw with the path and the system's error text.
 */
#include "testkit/tempdir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace testkit {

std::string scratch_base()
{
	const char *env = std::getenv("VEXO_SCRATCH");
	// A variable that is set but empty counts as unset.
	std::string base = env && *env ? env : VEXO_DEFAULT_SCRATCH;
	std::filesystem::create_directories(base);
	return base;
}

TempDir::TempDir()
{
	std::string templ = scratch_base() + "/t.XXXXXX";
	// mkdtemp replaces the X's in place, so templ holds the real path afterwards.
	if (!::mkdtemp(templ.data()))
		throw std::runtime_error("mkdtemp " + templ + ": " + std::strerror(errno));
	path_ = templ;
}

TempDir::~TempDir()
{
	// The error_code overload reports failure without a filesystem exception, which must not leave
	// a destructor.
	std::error_code ec;
	std::filesystem::remove_all(path_, ec);
}

// The mode given to open is cut by the umask and ignored for an existing file; the fchmod at the
// end applies it in full.
void write_file(const std::string &path, const std::string &content, unsigned mode)
{
	int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
	if (fd < 0)
		throw std::runtime_error("open " + path + ": " + std::strerror(errno));
	size_t off = 0;
	while (off < content.size()) {
		ssize_t n = ::write(fd, content.data() + off, content.size() - off);
		if (n < 0) {
			::close(fd);
			throw std::runtime_error("write " + path + ": " + std::strerror(errno));
		}
		off += static_cast<size_t>(n);
	}
	::fchmod(fd, mode);
	::close(fd);
}

std::string read_file(const std::string &path)
{
	int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		throw std::runtime_error("open " + path + ": " + std::strerror(errno));
	std::string out;
	char buf[8192];
	ssize_t n;
	while ((n = ::read(fd, buf, sizeof buf)) > 0)
		out.append(buf, static_cast<size_t>(n));
	::close(fd);
	return out;
}

// lstat does not follow links, so a dangling symbolic link exists too.
bool exists(const std::string &path)
{
	struct stat st;
	return ::lstat(path.c_str(), &st) == 0;
}

// Waits until the coarse clock is strictly past the file's modification and change times, so a
// later change can get a different stamp; an equal time is not enough. Gives up after 2000 sleeps
// of a millisecond, about two seconds at least, and returns false at once for a missing path.
bool settle(const std::string &path)
{
	struct stat st;
	if (::lstat(path.c_str(), &st) != 0)
		return false;
	auto after = [](const timespec &a, const timespec &b) {
		return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
	};
	for (int i = 0; i < 2000; i++) {
		timespec now{};
		::clock_gettime(CLOCK_REALTIME_COARSE, &now);
		if (after(now, st.st_mtim) && after(now, st.st_ctim))
			return true;
		::usleep(1000);
	}
	return false;
}

} // namespace testkit
