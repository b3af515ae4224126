// Owning wrappers for descriptors, FILE streams and malloc'd blocks, shared by the libraries.
#pragma once

#include <cstdio>
#include <dirent.h>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace vexo {

// Owns a file descriptor; closes it when destroyed unless released.
class UniqueFd {
public:
	UniqueFd() = default;
	explicit UniqueFd(int fd) : fd_(fd) {}
	UniqueFd(const UniqueFd &) = delete;
	UniqueFd &operator=(const UniqueFd &) = delete;
	UniqueFd(UniqueFd &&o) noexcept : fd_(o.release()) {}
	UniqueFd &operator=(UniqueFd &&o) noexcept
	{
		if (this != &o)
			reset(o.release());
		return *this;
	}
	~UniqueFd() { reset(); }

	int get() const { return fd_; }
	explicit operator bool() const { return fd_ >= 0; }
	int release()
	{
		int fd = fd_;
		fd_ = -1;
		return fd;
	}
	void reset(int fd = -1)
	{
		if (fd_ >= 0)
			::close(fd_);
		fd_ = fd;
	}
	// Closes now and reports close's own result (a deferred write error shows here).
	int close()
	{
		int rc = fd_ >= 0 ? ::close(fd_) : 0;
		fd_ = -1;
		return rc;
	}

private:
	int fd_ = -1;
};

struct FileCloser {
	void operator()(std::FILE *f) const { std::fclose(f); }
};
using UniqueFile = std::unique_ptr<std::FILE, FileCloser>;

struct DirCloser {
	void operator()(DIR *d) const { ::closedir(d); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

struct FreeDeleter {
	void operator()(void *p) const { std::free(p); }
};
template <typename T> using UniqueMalloc = std::unique_ptr<T, FreeDeleter>;

} // namespace vexo
