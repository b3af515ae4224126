// Replacing a file's content safely: every rewrite of an existing file, and every new file
// that must appear whole or not at all, goes through these helpers.
//
// A Rewrite writes the new content into a temporary "<target>.XXXXXX" in the target's own
// directory (so the final rename never crosses a file system), then flushes it, fsyncs it,
// gives it the owner, group and permission bits it must have, closes it and renames it over the
// target: a reader sees either the old file or the new one, never a half-written one. On any
// failure, and whenever it is destroyed without a commit, the temporary is removed and the
// target is left as it was. Output goes straight to write(2) from the helper's own buffer
// (no stdio buffering), so every write the kernel refuses is seen and reported.
//
// The first failure sticks: later writes do nothing, commit() then fails, and error() gives the
// core library's code for it, which the caller records in the error state at its own line:
// 0x0900 creating the temporary (also a target path too long for it), 0x0B00 formatting,
// writing, flushing, fsyncing, restoring owner or mode or closing, 0x2800 renaming.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "vexo/unique_fd.hpp"

namespace vexo {

// Appends printf-style text to out; false when formatting fails.
bool append_format(std::string &out, const char *fmt, ...) __attribute__((format(printf, 2, 3)));

class Rewrite {
public:
	enum Options : unsigned {
		// After the rename, also fsync the target's directory so that the rename itself
		// survives a power loss (databases, the updater). A failure there is 0x0B00 with the
		// new content already in place.
		kSyncDir = 0x1,
	};

	explicit Rewrite(unsigned options = 0) : options_(options) {}
	~Rewrite() { discard(); }
	Rewrite(const Rewrite &) = delete;
	Rewrite &operator=(const Rewrite &) = delete;

	// Creates the temporary beside target.
	bool begin(const char *target);

	// Each false once anything has failed.
	bool write(std::string_view text);
	bool print(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
	// Ends the current line with a newline when something was written and its last byte is
	// not one already, so that appended text never joins an unterminated last line.
	bool end_line();
	// Whether anything has been written so far.
	bool empty() const { return !written_; }

	// Flushes, fsyncs, sets owner and group uid/gid and the permission bits mode & 07777,
	// closes and renames over the target. False when this or anything before failed; the
	// temporary is then removed and errno is that of the failed call.
	bool commit(uid_t uid, gid_t gid, mode_t mode);

	// The code of the first failure, 0 while there is none.
	int error() const { return error_; }

	// Removes the temporary (nothing when none is open or it was committed).
	void discard();

	const std::string &temp_path() const { return temp_; }

private:
	bool flush();
	bool fail(int code);

	unsigned options_;
	std::string target_;
	std::string temp_;
	UniqueFd fd_;
	std::string buf_;
	bool written_ = false;
	char last_ = '\n';
	int error_ = 0;
};

} // namespace vexo
