#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/str.h"
#include "vexosdk/nss.h"

namespace {

constexpr const char *kNsswitch = "/etc/nsswitch.conf";
constexpr const char *kNsswitchDefault = "/etc.defaults/nsswitch.conf";
constexpr int kLineMax = 1024;

bool is_regular(const char *path)
{
	struct stat st;
	return ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Copies the factory file into place, whole or not at all.
bool restore_from_defaults()
{
	std::ifstream in(kNsswitchDefault, std::ios::binary);
	if (!in)
		return false;
	std::stringstream text;
	text << in.rdbuf();
	vexo::Rewrite out;
	return out.begin(kNsswitch) && out.write(text.str()) && out.commit(0, 0, 0644);
}

} // namespace

extern "C" int VEXOLDAPNssSet(const char *szDatabase, const char *szSource, int mode)
{
	VCHECK_ARG(szDatabase != nullptr, -1);
	VCHECK_ARG(szSource != nullptr, -1);
	if (mode != 0 && mode != 1)
		return 0;
	return vexo::guard(-1, [&] {
		if (!is_regular(kNsswitch)) {
			VLOG_ERR("File %s is not found, trying to copy from %s", kNsswitch, kNsswitchDefault);
			if (!restore_from_defaults()) {
				VLOG_ERR("File %s is not found", kNsswitchDefault);
				VERR(VLIBC_ERR_NO_FILE);
				return -1;
			}
		}
		char pattern[kLineMax];
		std::snprintf(pattern, sizeof pattern, "%s:", szDatabase);
		char line[kLineMax];
		const int got = VLIBCFileGetLine(kNsswitch, pattern, line, sizeof line, VLIBC_FILE_MATCH_BEGIN);
		if (got < 0)
			return -1; // the reason the read failed stands
		if (got == 0) {
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		const bool present = VLIBCFileLineMatch(line, szSource, 0) == 1;
		char updated[2 * kLineMax];
		if (mode == 1) {
			if (present)
				return 0;
			std::snprintf(updated, sizeof updated, "%s %s", line, szSource);
		} else {
			if (!present)
				return 0;
			char blankSource[kLineMax + 1];
			std::snprintf(blankSource, sizeof blankSource, " %s", szSource);
			if (VLIBCStrDelete(line, blankSource, updated, sizeof updated) != 1 &&
			    VLIBCStrDelete(line, szSource, updated, sizeof updated) != 1)
				return -1;
		}
		// The line replaced is the one read: the first that begins with the database's name,
		// not the first that merely mentions it (a comment, another database's sources).
		if (VLIBCFileSetLine(kNsswitch, pattern, updated, VLIBC_FILE_MATCH_BEGIN) != 1)
			return -1;
		return 0;
	});
}
