// The engine's shared internals: its log line, the child-status guard of the helpers that run
// programs, and the form in which SQL commands are logged.
#pragma once

#include <csignal>
#include <cstdlib>
#include <cstdarg>
#include <new>
#include <string>
#include <sys/types.h>

#include "vexobackup/confbkp_util.h"
#include "vexocore/diag.h"
#include "vexo/unique_fd.hpp"

// A failure line "<file>:<line> <text>" in the system log at error priority: the line
// confbkp_message gives at level 1.
#define CONFBKP_ERR(fmt, ...) VLOG_AS(LOG_ERR, VEXO_SRC_FILE, __LINE__, fmt, ##__VA_ARGS__)
// The same in the name of a caller's file and line.
#define CONFBKP_ERR_AT(file, line, fmt, ...) VLOG_AS(LOG_ERR, (file), (line), fmt, ##__VA_ARGS__)

namespace vexo::confbkp {

// The engine's log: levels 0 and 1 to the system log at error priority, higher ones dropped.
void message_v(int level, const char *szFormat, va_list ap);

// While alive, SIGCHLD's action is without SA_NOCLDWAIT (and not ignored), so that the exit
// status of a child can be collected: under the web API's ignored child signal a child would
// otherwise vanish, and a failed program would read as a good one. The caller's action comes
// back when it ends.
class ChildWait {
public:
	ChildWait();
	~ChildWait();
	ChildWait(const ChildWait &) = delete;
	ChildWait &operator=(const ChildWait &) = delete;

	// Waits for pid (EINTR retried): true with its status, false when there was no child to
	// collect or the wait failed (errno kept).
	bool wait(pid_t pid, int *status) const;

private:
	struct sigaction saved_ {};
	bool changed_ = false;
};

// The folder at path, made with mode when missing, open without following a link: only when it
// is owned by root and writable by no one else, so that no other user can place or swap what
// root keeps in it. Logged and invalid otherwise.
UniqueFd open_owned_dir(const char *path, mode_t mode);

// An open context that is closed and freed when the holder ends.
struct Context {
	VEXO_CONFBKP *p = nullptr;
	Context() = default;
	explicit Context(VEXO_CONFBKP *ctx) : p(ctx) {}
	~Context()
	{
		if (p) {
			VEXOConfbkpClose(p);
			std::free(p);
		}
	}
	Context(const Context &) = delete;
	Context &operator=(const Context &) = delete;
};

// Owners of a string hash and a string list; a list made with a size throws std::bad_alloc
// when it cannot be had.
struct Hash {
	VLIBSZHASH *p = nullptr;
	~Hash() { VLIBCSzHashFree(p); }
};
struct List {
	VLIBSZLIST *p = nullptr;
	List() = default;
	explicit List(int size) : p(VLIBCSzListAlloc(size))
	{
		if (!p)
			throw std::bad_alloc();
	}
	~List() { VLIBCSzListFree(p); }
	List(const List &) = delete;
	List &operator=(const List &) = delete;
};

// A command as the logs show it: every quoted text replaced by '?', so that no value (a name,
// a password hash) reaches the system log.
std::string redacted(const char *sql);

} // namespace vexo::confbkp
