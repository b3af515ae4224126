/*
 * Wraps POSIX calls so that callers get whole buffers, whole files or separate lines instead of
 * partial transfers. The read and write loops restart a call that a signal interrupted and
 * otherwise advance by the count the kernel reports. write_all and read_full work on the caller's
 * descriptor and leave it open.
 */
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"

namespace vexo {

bool write_all(int fd, const void *buf, std::size_t len)
{
	const char *p = static_cast<const char *>(buf);
	while (len > 0) {
		ssize_t n = ::write(fd, p, len);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return false;
		}
		p += n;
		len -= static_cast<std::size_t>(n);
	}
	return true;
}

// A result below len means end of file came first; after an error the bytes already read go
// unreported.
ssize_t read_full(int fd, void *buf, std::size_t len)
{
	char *p = static_cast<char *>(buf);
	std::size_t got = 0;
	while (got < len) {
		ssize_t n = ::read(fd, p + got, len - got);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return -1;
		}
		if (n == 0)
			break;
		got += static_cast<std::size_t>(n);
	}
	return static_cast<ssize_t>(got);
}

bool read_file(const char *path, std::string &out)
{
	UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
	if (!fd)
		return false;
	// Read straight into the string, sized by the file's length (a file that grows meanwhile,
	// or reports no length, grows it as it is read).
	struct stat st {};
	const std::size_t expected =
		::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
	out.clear();
	out.resize(expected + 1 > 8192 ? expected + 1 : 8192);
	std::size_t used = 0;
	for (;;) {
		// A full buffer must grow first, since a read of zero bytes returns 0 and would pass for
		// end of file.
		if (used == out.size())
			out.resize(out.size() * 2);
		const ssize_t n = ::read(fd.get(), out.data() + used, out.size() - used);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			out.clear();
			return false;
		}
		if (n == 0) {
			out.resize(used);
			return true;
		}
		used += static_cast<std::size_t>(n);
	}
}

bool is_own_directory(const char *path)
{
	// O_NONBLOCK: a FIFO planted there must not hold the open up.
	return static_cast<bool>(UniqueFd(::open(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC)));
}

// A final newline adds no empty line, but blank lines inside are kept: "a\n\nb\n" gives "a", ""
// and "b".
std::vector<std::string> split_lines(const std::string &text)
{
	std::vector<std::string> lines;
	for (std::size_t at = 0; at < text.size();) {
		std::size_t end = text.find('\n', at);
		if (end == std::string::npos)
			end = text.size();
		lines.push_back(text.substr(at, end - at));
		at = end + 1;
	}
	return lines;
}

} // namespace vexo
