#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <glob.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/home.h"

namespace {

// The text as a glob pattern that matches only itself.
std::string literal(const std::string &text)
{
	std::string out;
	for (char c : text) {
		if (c == '*' || c == '?' || c == '[' || c == '\\')
			out += '\\';
		out += c;
	}
	return out;
}

struct GlobFree {
	void operator()(glob_t *g) const { globfree(g); }
};

// 1 when the folder holds an entry besides "." and "..", 0 when it is empty, -1 when it cannot
// be opened (0x0900).
int holds_entries(const char *dir)
{
	std::unique_ptr<DIR, int (*)(DIR *)> d(opendir(dir), closedir);
	if (!d) {
		VERR(VLIBC_ERR_OPEN);
		VLOG_ERR("Failed to open %s (%m)", dir);
		return -1;
	}
	// "." and ".." come first, so three entries tell.
	for (int i = 0; i < 3; i++) {
		const dirent *e = readdir(d.get());
		if (!e)
			return 0;
		const std::string name = e->d_name;
		if (name != "." && name != "..")
			return 1;
	}
	return 0;
}

} // namespace

extern "C" int VEXOServiceHomePathFix(const char *szPath)
{
	return vexo::guard(-1, [&] {
		const std::string path = szPath ? szPath : "";
		const std::size_t slash = path.rfind('/');
		const std::size_t dash = path.rfind('-');
		// The suffix from the last "-" belongs to the last component.
		if (slash == std::string::npos || dash == std::string::npos || dash < slash) {
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		// Names from the account may hold pattern characters: only the "*" added here is one.
		const std::string pattern = literal(path.substr(0, slash)) + "/*" + literal(path.substr(dash));
		glob_t found{};
		const int rc = glob(pattern.c_str(), GLOB_ERR | GLOB_NOSORT | GLOB_ONLYDIR, nullptr, &found);
		const std::unique_ptr<glob_t, GlobFree> owner(&found);
		if (rc == GLOB_NOSPACE) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		std::vector<const char *> dirs;
		for (std::size_t i = 0; rc == 0 && i < found.gl_pathc; i++) {
			struct stat st {};
			if (stat(found.gl_pathv[i], &st) == 0 && S_ISDIR(st.st_mode))
				dirs.push_back(found.gl_pathv[i]);
		}
		if (dirs.empty())
			return 0;
		const char *chosen = dirs.front();
		if (dirs.size() > 1) {
			for (const char *d : dirs) {
				if (holds_entries(d) != 0) {
					chosen = d;
					break;
				}
			}
		}
		if (path != chosen && std::rename(chosen, path.c_str()) != 0 && errno != ENOTEMPTY && errno != EEXIST) {
			VERR(VLIBC_ERR_RENAME);
			return -1;
		}
		return 1;
	});
}
