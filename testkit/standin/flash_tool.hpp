// Shared parts of the appliance's MTD tools stand-ins (flash_erase, nandwrite, nanddump): they
// act on /dev/mtdN through the kernel interface only (open, MEMGETINFO, MEMERASE, read, write),
// so in the sandbox the kernel emulation's flash semantics apply. Any failure is reported on
// standard error and ends the program with exit status 1.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mtd/mtd-user.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace flash_tool {

[[noreturn]] inline void die(const char *prog, const std::string &what)
{
	std::fprintf(stderr, "%s: %s: %s\n", prog, what.c_str(), std::strerror(errno));
	std::exit(1);
}

[[noreturn]] inline void usage(const char *prog, const char *line)
{
	std::fprintf(stderr, "usage: %s %s\n", prog, line);
	std::exit(1);
}

// Opens the MTD device and reads its geometry.
inline int open_mtd(const char *prog, const char *dev, int flags, mtd_info_user &info)
{
	int fd = ::open(dev, flags | O_CLOEXEC);
	if (fd < 0)
		die(prog, std::string("open ") + dev);
	info = {};
	if (::ioctl(fd, MEMGETINFO, &info) != 0)
		die(prog, std::string("MEMGETINFO ") + dev);
	if (info.erasesize == 0 || info.writesize == 0) {
		errno = EINVAL;
		die(prog, std::string("geometry of ") + dev);
	}
	return fd;
}

inline void write_all(const char *prog, int fd, const char *buf, size_t n, off_t off, const std::string &what)
{
	while (n > 0) {
		ssize_t w = ::pwrite(fd, buf, n, off);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			die(prog, what);
		buf += w;
		n -= static_cast<size_t>(w);
		off += w;
	}
}

// Reads up to n bytes at off; fewer only at the end of the file.
inline size_t read_full(const char *prog, int fd, char *buf, size_t n, off_t off, const std::string &what)
{
	size_t got = 0;
	while (got < n) {
		ssize_t r = ::pread(fd, buf + got, n - got, off + static_cast<off_t>(got));
		if (r < 0 && errno == EINTR)
			continue;
		if (r < 0)
			die(prog, what);
		if (r == 0)
			break;
		got += static_cast<size_t>(r);
	}
	return got;
}

} // namespace flash_tool
