// Changes of the archive word that the extended stat reports (extstat.cpp): vendor call 427
// (descriptor, new word) stores a whole word; file-control command 525 (descriptor, 0 or 1)
// clears or sets the word's ACL bit 0x100. Both are traced as op archive, "<file> <word>", and
// rules of op archive, matched by the file, make them fail. Other fcntl commands go to the
// kernel unchanged.
#include <cerrno>
#include <cstdarg>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>

#include "kemu.h"
#include "vexo/vendor_syscall.hpp"

using kemu::Op;

namespace {

constexpr int kSetAclBit = 525;
constexpr unsigned long kAclBit = 0x100;

// Stores the word made from the current one; -1 with err when the file or a rule refuses.
long change(int fd, int &err, unsigned long (*make)(unsigned long old, long arg), long arg)
{
	struct stat st {};
	if (!kemu::inode_stat(nullptr, fd, true, st)) {
		err = EBADF;
		return -1;
	}
	const std::string path = kemu::fd_path(fd);
	const unsigned long word = make(kemu::archive_word(path, st), arg);
	err = kemu::inject(Op::Archive, path);
	kemu::trace(Op::Archive, path + " " + std::to_string(word), err);
	if (err)
		return -1;
	kemu::archive_store(st, word);
	return 0;
}

long set_word(const long a[6], int &err)
{
	return change(static_cast<int>(a[0]), err, [](unsigned long, long w) { return static_cast<unsigned long>(w); },
		      a[1]);
}

[[maybe_unused]] const bool registered = [] {
	kemu::register_vendor(vexo::kSysArchiveSet, set_word);
	return true;
}();

int set_acl_bit(int fd, long on)
{
	if (on != 0 && on != 1) {
		errno = EINVAL;
		return -1;
	}
	int err = 0;
	long rc = change(fd, err, [](unsigned long old, long v) { return v ? old | kAclBit : old & ~kAclBit; }, on);
	if (rc != 0)
		errno = err;
	return static_cast<int>(rc);
}

} // namespace

extern "C" {

#define KEMU_FCNTL(name) \
	int name(int fd, int cmd, ...) \
	{ \
		va_list ap; \
		va_start(ap, cmd); \
		void *arg = va_arg(ap, void *); \
		va_end(ap); \
		if (cmd == kSetAclBit) \
			return set_acl_bit(fd, reinterpret_cast<long>(arg)); \
		static auto fn = kemu::real<int (*)(int, int, ...)>(#name); \
		return fn(fd, cmd, arg); \
	}
KEMU_FCNTL(fcntl)
KEMU_FCNTL(fcntl64)

} // extern "C"
