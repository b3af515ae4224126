// Kernel counter files, such as the installers' count "/proc/sys/kernel/vexo_install_flag":
// writing "1" raises the number the file holds by one, writing "0" lowers it by one (it may go
// below zero, so that a release without a take shows), anything else is refused with EINVAL.
// The file itself is a fixture (Sandbox::proc_file) and holds the count as "<n>\n"; reading it
// is an ordinary read. Configured with "counter <path>".
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kemu.h"

using kemu::real;

namespace {

// counter <path>: the path is all a line says.
void line(kemu::Line &l)
{
	l.arg("path");
}

// Adds delta to the number in path, under an exclusive lock on the file.
bool add(const std::string &path, long delta)
{
	static auto open_ = real<int (*)(const char *, int, ...)>("open");
	static auto pread_ = real<ssize_t (*)(int, void *, size_t, off_t)>("pread");
	static auto pwrite_ = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
	int fd = open_(path.c_str(), O_RDWR | O_CLOEXEC);
	if (fd < 0)
		return false;
	real<int (*)(int, int)>("flock")(fd, LOCK_EX); // the real call: no rule of the test counts it
	char buf[32] = {};
	ssize_t n = pread_(fd, buf, sizeof buf - 1, 0);
	long value = n > 0 ? std::strtol(buf, nullptr, 10) : 0;
	std::string text = std::to_string(value + delta) + "\n";
	bool ok = pwrite_(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()) &&
		  ::ftruncate(fd, static_cast<off_t>(text.size())) == 0;
	::close(fd); // also drops the lock
	return ok;
}

// Writes at the file offset (not pwrite) go to the counter.
bool on_write(const std::string &path, int, const void *buf, size_t n, off_t off, ssize_t &result)
{
	if (off >= 0)
		return false;
	std::string text(static_cast<const char *>(buf), n);
	if (!text.empty() && text.back() == '\n')
		text.pop_back();
	long delta = text == "1" ? 1 : text == "0" ? -1 : 0;
	int err = delta == 0 ? EINVAL : add(path, delta) ? 0 : EIO;
	result = err ? -1 : static_cast<ssize_t>(n);
	if (err)
		errno = err;
	return true;
}

constexpr kemu::Emulation kCounter = {
	.word = "counter", .usage = "<path>", .line = line, .device = true, .write = on_write};
KEMU_REGISTER(kCounter);

} // namespace
