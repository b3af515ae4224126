// The named-lock family's shared internals: the per-process lock table, the directory check,
// the retry pacing and the release of one descriptor.
#pragma once

namespace vexo::file_lock {

// One named lock as this process sees it.
struct Row {
	const char *path;
	unsigned bit;
	int fd;    // the open lock file while this process holds the lock, else -1
	int count; // nesting level
	int mode;  // the flock operation it was taken with
};

// In the order locks are taken; ended by a row whose bit is 0. Per process, unguarded: the
// libraries' callers are single-threaded. A forked child inherits a copy.
extern Row g_table[];

// Makes the lock directory and every lock file. 0, or -1 with the code recorded.
int check_dir();
// check_dir, unless the directory is still as an earlier check of this process found it with
// nothing to change; then 0 after one look at its name.
int check_dir_if_changed();

// Paces the attempts of a timed lock: 50 ms apart, for about timeout seconds (0: one attempt,
// -1: no limit). The counter goes up by 5 per pause and a new attempt starts while it is at
// most 100 x timeout, so a timeout of t seconds makes 20 t + 1 attempts.
class Pacer {
public:
	explicit Pacer(int timeout) : timeout_(timeout) {}
	// After a failed attempt: pauses and returns true when another attempt is due.
	bool next();

private:
	int timeout_;
	long long counter_ = 0;
};

// flock unlock and close of fd. 0, or -1 with 0x0500 (unlock; the descriptor is still
// closed) or 0xE300 (close).
int unlock_and_close(int fd);

} // namespace vexo::file_lock
