// Internals shared by the cluster core's sources: the checks that keep outside text out of shell
// commands and root's file creation under "/tmp" safe, the shell tool helpers, and the resource
// manager's query wait.
#pragma once

#include <cstdio>
#include <string>

namespace hacore {

// A host name fit to reach a shell command: 1 to 63 of [A-Za-z0-9._-].
bool valid_host(const char *name);
inline bool valid_host(const std::string &name)
{
	return valid_host(name.c_str());
}

// "/tmp/ha" is a real directory owned by root (made 0755 when missing): root creates and
// truncates fixed names there, which a link planted by another user must not redirect.
bool ha_tmp_dir_ok();

// Creates path (O_EXCL: fails when anything, a link included, stands there) or, with
// may_exist, opens it without following a link; never truncates. true on success.
bool create_marker(const char *path, bool may_exist);

// True when path exists (links followed).
bool exists(const char *path);

// The first line of a shell command's output, up to max characters, spaces trimmed. false when
// the command cannot be started (errno kept).
bool first_line(const char *cmd, std::string &line, size_t max);

// Runs a shell command line built only from fixed text and checked names; true when it exited
// with 0.
bool run_ok(const char *cmd);

// Waits for the resource manager: runs cmd (NULL: none), then checks up to five more times,
// three seconds apart, whether the presence of item in the query fmt is want, running cmd again
// after each miss. 1 when it is, 0 after the last miss.
int wait_crm_item(const char *item, const char *fmt, int want, const char *cmd);

// Moves the first line of the file open as in (path is its name) into buf, cut to size - 1
// and terminated (an empty file leaves buf as it was), and renames a 0600 copy of the
// remaining lines over path. 0, or the core error code for the caller to record (0x0900
// temporary, 0x0B00 reading or writing, 0x2800 rename); the file is then untouched.
int remove_first_line(std::FILE *in, const char *path, char *buf, int size);

// Sends the direct message tag (8 characters), eight spaces and payload (cut to 31) to the
// peer: 0 once sent.
int send_tagged(const char *tag, const char *payload);

} // namespace hacore

// The shell tool helpers (source util).
// Runs cmd through the shell and reads one decimal number from the first line of its output;
// -1 for a NULL command, output without a number, or a command that cannot be started.
int RunGetNumber(const char *cmd);
// printf into a string of at most 4095 characters; for command lines from fixed formats.
std::string FormattedString(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
