/*
 * Replaces a file by building its new content in a temporary beside it and renaming that over the
 * target, so a reader opening the name finds the old content or the complete new one. After begin,
 * text gathers in a buffer that is written out in pieces, and commit flushes the rest, sets owner
 * and mode and renames. The first failure stays in error_ and blocks further writes and the commit
 * until the next begin.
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
#include "vexocore/error.h"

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
	// The first vsnprintf uses up ap, so a second pass needs its own copy.
	va_copy(again, ap);
	char small[512];
	int n = std::vsnprintf(small, sizeof small, fmt, ap);
	if (n < 0) {
		va_end(again);
		return false;
	}
	// 511 characters still fit with their NUL; from 512 on the text is formatted again, straight
	// into out.
	if (static_cast<std::size_t>(n) < sizeof small) {
		out.append(small, static_cast<std::size_t>(n));
	} else {
		std::size_t at = out.size();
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

bool Rewrite::fail(int code)
{
	if (!error_)
		error_ = code;
	return false;
}

bool Rewrite::begin(const char *target)
{
	discard();
	error_ = 0;
	std::size_t len = std::strlen(target);
	if (len + sizeof kTempSuffix > kMaxTempPath)
		return fail(VLIBC_ERR_OPEN);
	std::string name = std::string(target) + kTempSuffix;
	int fd = ::mkostemp(name.data(), O_CLOEXEC);
	if (fd < 0)
		return fail(VLIBC_ERR_OPEN);
	fd_.reset(fd);
	temp_ = std::move(name);
	target_ = target;
	buf_.clear();
	written_ = false;
	// Counts as being at a line start, so end_line adds nothing to an empty file.
	last_ = '\n';
	return true;
}

bool Rewrite::flush()
{
	if (!buf_.empty() && !write_all(fd_.get(), buf_.data(), buf_.size()))
		return fail(VLIBC_ERR_WRITE);
	buf_.clear();
	return true;
}

bool Rewrite::write(std::string_view text)
{
	if (error_ || !fd_)
		return fail(VLIBC_ERR_WRITE);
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
	return ok ? write(text) : fail(VLIBC_ERR_WRITE);
}

bool Rewrite::end_line()
{
	return (!error_ && last_ == '\n') || write("\n");
}

bool Rewrite::commit(uid_t uid, gid_t gid, mode_t mode)
{
	// discard runs first to remove the temporary; fail then keeps any earlier code.
	if (error_ || !fd_ || !flush())
		return discard(), fail(VLIBC_ERR_WRITE);
	// Syncing before the rename keeps a crash from leaving the target's name on unwritten data.
	// The owner is set before the mode because changing it can clear set-ID bits.
	if (::fsync(fd_.get()) != 0 || ::fchown(fd_.get(), uid, gid) != 0 ||
	    ::fchmod(fd_.get(), mode & 07777) != 0 || fd_.close() != 0)
		return discard(), fail(VLIBC_ERR_WRITE);
	if (::rename(temp_.c_str(), target_.c_str()) != 0)
		return discard(), fail(VLIBC_ERR_RENAME);
	// The temporary's name is gone now, so a later discard must not unlink it.
	temp_.clear();
	if ((options_ & kSyncDir) && !sync_dir_of(target_.c_str()))
		return fail(VLIBC_ERR_WRITE);
	return true;
}

void Rewrite::discard()
{
	int saved = errno;
	fd_.reset();
	if (!temp_.empty())
		::unlink(temp_.c_str());
	temp_.clear();
	buf_.clear();
	errno = saved;
}

} // namespace vexo
