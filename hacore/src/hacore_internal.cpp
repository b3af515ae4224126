#include "hacore_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vexo/unique_fd.hpp"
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
		if (!ok || len >= 63)
			return false;
	}
	return len >= 1;
}

bool ha_tmp_dir_ok()
{
	// Without the trailing slash: O_NOFOLLOW must see a link at the name itself.
	static const char kDir[] = "/tmp/ha";
	vexo::UniqueFd dir(::open(kDir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
	struct stat st;
	return dir && ::fstat(dir.get(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == 0;
}

bool create_marker(const char *path, bool may_exist)
{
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

} // namespace hacore
