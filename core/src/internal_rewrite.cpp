/*
 * Replaces a file by filling a temporary beside it and renaming that over the target, so a reader
 * opening the name gets the old or the new content, not a partial one. begin opens the temporary,
 * write and print gather text in buf_, flush hands it to the kernel, and commit syncs and renames.
 * Any failure up to the rename discards the temporary and leaves the target alone. create_file
 * works differently: it writes directly to a name that must not exist yet.
 */
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"

namespace vexo {

namespace {

// The temporary's name, target + ".XXXXXX" and its NUL, must fit a path buffer.
constexpr std::size_t kMaxTempPath = 4096;
constexpr char kTempSuffix[] = ".XXXXXX";
// Output is handed to the kernel in pieces of about this size.
constexpr std::size_t kFlushAt = 64 * 1024;

bool vappend_format(std::string &out, const char *fmt, va_list ap)
{
	va_list again;
	// The first vsnprintf uses up ap, so formatting a longer text again needs its own copy.
	va_copy(again, ap);
	char small[512];
	int n = std::vsnprintf(small, sizeof small, fmt, ap);
	if (n < 0) {
		va_end(again);
		return false;
	}
	if (static_cast<std::size_t>(n) < sizeof small) {
		out.append(small, static_cast<std::size_t>(n));
	} else {
		std::size_t at = out.size();
		// The extra byte takes vsnprintf's NUL and is cut off afterwards: 600 characters added to
		// 10 grow the string to 611, then 610.
		out.resize(at + static_cast<std::size_t>(n) + 1);
		std::vsnprintf(out.data() + at, static_cast<std::size_t>(n) + 1, fmt, again);
		out.resize(at + static_cast<std::size_t>(n));
	}
	va_end(again);
	return true;
}

// fsyncs the directory that holds path.
bool sync_dir_of(const char *path)
{
	const char *slash = std::strrchr(path, '/');
	// "a" gives ".", "/a" gives "/" and "/etc/a" gives "/etc".
	std::string dir = !slash ? "." : slash == path ? "/" : std::string(path, slash);
	UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	return fd && ::fsync(fd.get()) == 0;
}

} // namespace

bool append_format(std::string &out, const char *fmt, ...)
{
	va_list ap;
	va_start(ap, fmt);
	bool ok = vappend_format(out, fmt, ap);
	va_end(ap);
	return ok;
}

bool Rewrite::begin(const char *target)
{
	discard();
	std::size_t len = std::strlen(target);
	// The suffix counts 8 bytes with its NUL, so a target of 4088 bytes still fits and 4089 is
	// refused.
	if (len + sizeof kTempSuffix > kMaxTempPath) {
		VERR(VLIBC_ERR_OPEN);
		return false;
	}
	std::string name = std::string(target) + kTempSuffix;
	int fd = ::mkostemp(name.data(), O_CLOEXEC);
	if (fd < 0) {
		VERR(VLIBC_ERR_OPEN);
		return false;
	}
	fd_.reset(fd);
	temp_ = std::move(name);
	target_ = target;
	buf_.clear();
	written_ = false;
	// Empty output counts as ending in a newline, so end_line adds no blank first line.
	last_ = '\n';
	return true;
}

bool Rewrite::flush()
{
	if (!buf_.empty() && !write_all(fd_.get(), buf_.data(), buf_.size())) {
		VERR(VLIBC_ERR_WRITE);
		return false;
	}
	buf_.clear();
	return true;
}

bool Rewrite::write(std::string_view text)
{
	if (text.empty())
		return true;
	buf_.append(text);
	written_ = true;
	last_ = text.back();
	return buf_.size() < kFlushAt || flush();
}

bool Rewrite::print(const char *fmt, ...)
{
	std::string text;
	va_list ap;
	va_start(ap, fmt);
	bool ok = vappend_format(text, fmt, ap);
	va_end(ap);
	if (!ok) {
		VERR(VLIBC_ERR_WRITE);
		return false;
	}
	return write(text);
}

bool Rewrite::end_line()
{
	return last_ == '\n' || write("\n");
}

bool Rewrite::commit(uid_t uid, gid_t gid, mode_t mode)
{
	if (!fd_) {
		VERR(VLIBC_ERR_WRITE);
		return false;
	}
	if (!flush())
		return discard(), false;
	// The data must reach the disk before the rename exposes it. The mode is set after the owner
	// because a change of owner can clear the set-id bits.
	if (::fsync(fd_.get()) != 0 || ::fchown(fd_.get(), uid, gid) != 0 ||
	    ::fchmod(fd_.get(), mode & 07777) != 0 || fd_.close() != 0) {
		VERR(VLIBC_ERR_WRITE);
		return discard(), false;
	}
	if (::rename(temp_.c_str(), target_.c_str()) != 0) {
		VERR(VLIBC_ERR_RENAME);
		return discard(), false;
	}
	temp_.clear();
	// The target is already replaced here, so false means only that the directory sync failed, not
	// that the old content survives.
	if ((options_ & kSyncDir) && !sync_dir_of(target_.c_str())) {
		VERR(VLIBC_ERR_WRITE);
		return false;
	}
	return true;
}

void Rewrite::discard()
{
	// Cleanup must not overwrite the errno of the failure that led here.
	int saved = errno;
	fd_.reset();
	if (!temp_.empty())
		::unlink(temp_.c_str());
	temp_.clear();
	buf_.clear();
	errno = saved;
}

int create_file(const char *path, std::string_view content, mode_t mode)
{
	// O_EXCL leaves an existing file untouched and reports it as 0; 1 means this call created it.
	UniqueFd fd(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
	if (!fd) {
		if (errno == EEXIST)
			return 0;
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	if (!write_all(fd.get(), content.data(), content.size()) || ::fsync(fd.get()) != 0 ||
	    fd.close() != 0) {
		int saved = errno;
		::unlink(path);
		errno = saved;
		VERR(VLIBC_ERR_WRITE);
		return -1;
	}
	return 1;
}

} // namespace vexo
