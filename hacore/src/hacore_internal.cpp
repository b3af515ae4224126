/*
 * Helpers through which the rest of the core checks names and paths, runs shell tools, edits line
 * files and messages the peer. They keep no shared state, so order matters only between calls: a
 * caller checks a name before building it into a command for first_line or run_ok, which pass
 * their text to the shell unchanged.
 */
#include "hacore_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vexo/rewrite.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/error.h"
#include "vexohacore/ha_msg.h"
#include "vexocore/str.h"
#include "vexohacore/ha_const.h"

namespace hacore {

bool valid_host(const char *name)
{
	if (name == nullptr)
		return false;
	size_t len = 0;
	for (const char *p = name; *p != '\0'; ++p, ++len) {
		const char c = *p;
		const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
				c == '.' || c == '_' || c == '-';
		// Tested before len grows: the 63rd character sees len 62 and passes, a 64th sees 63 and
		// fails.
		if (!ok || len >= 63)
			return false;
	}
	return len >= 1;
}

bool ha_tmp_dir_ok()
{
	// Without the trailing slash: O_NOFOLLOW must see a link at the name itself.
	static const char kDir[] = "/tmp/ha";
	// The checks use the opened descriptor, so they describe the very directory that was opened
	// even if the name changes meanwhile.
	vexo::UniqueFd dir(::open(kDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
	struct stat st;
	return dir && ::fstat(dir.get(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0;
}

bool create_marker(const char *path, bool may_exist)
{
	// With O_NONBLOCK, a FIFO without a reader at path makes the open fail instead of hanging.
	int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
	if (!may_exist)
		flags |= O_EXCL;
	vexo::UniqueFd fd(::open(path, flags, 0644));
	return static_cast<bool>(fd);
}

bool exists(const char *path)
{
	return ::access(path, F_OK) == 0;
}

bool first_line(const char *cmd, std::string &line, size_t max)
{
	line.clear();
	std::FILE *p = ::popen(cmd, "re");
	if (p == nullptr)
		return false;
	char *buf = nullptr;
	size_t cap = 0;
	if (::getline(&buf, &cap, p) > 0) {
		VLIBCStrTrimSpace(buf, nullptr);
		line.assign(buf);
		// Cut after trimming, so leading spaces do not use up max.
		if (line.size() > max)
			line.resize(max);
	}
	std::free(buf);
	// Drain the rest, so that the command never stalls on a full pipe.
	while (std::fgetc(p) != EOF) {
	}
	::pclose(p);
	return true;
}

bool run_ok(const char *cmd)
{
	const int st = std::system(cmd);
	return st != -1 && WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

int remove_first_line(std::FILE *in, const char *path, char *buf, int size)
{
	vexo::Rewrite rw;
	if (!rw.begin(path))
		return rw.error();
	struct Line {
		char *p = nullptr;
		size_t cap = 0;
		~Line() { std::free(p); }
	} line;
	ssize_t n = ::getline(&line.p, &line.cap, in);
	if (n > 0) {
		const size_t keep = std::min(static_cast<size_t>(n), static_cast<size_t>(size - 1));
		std::memcpy(buf, line.p, keep);
		buf[keep] = '\0';
		while ((n = ::getline(&line.p, &line.cap, in)) > 0)
			rw.write(std::string_view(line.p, static_cast<size_t>(n)));
	}
	// getline ends the loop alike on end of file and on error; without this check a partial copy
	// could replace path.
	if (std::ferror(in))
		return VLIBC_ERR_WRITE;
	if (!rw.commit(::geteuid(), ::getegid(), 0600))
		return rw.error();
	return 0;
}

int send_tagged(const char *tag, const char *payload)
{
	// Tag in bytes 0..7, spaces in 8..15, the payload as a string from byte 16.
	char msg[48];
	std::memset(msg, ' ', sizeof msg);
	std::memcpy(msg, tag, 8);
	// Payload "ab" puts the terminator at byte 18; bytes 19 to 47 stay spaces.
	std::snprintf(msg + 16, sizeof msg - 16, "%s", payload);
	return SendAisMsg(msg, sizeof msg, nullptr);
}

} // namespace hacore
