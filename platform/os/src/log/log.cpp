// The log library's export of the system event logs: one family, its functions in one source.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexoos/log.h"

namespace {

// Type 3 gives "/var/lib/vexoos/log/3.log". Callers check that the type is not negative first.
std::string log_path(int type)
{
	return "/var/lib/vexoos/log/" + std::to_string(type) + ".log";
}

} // namespace

extern "C" int VEXOLogFilePathGet(int type, char *szPath, int size)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOLogFilePathGet", {std::to_string(type), std::to_string(size)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(type >= 0 && szPath && size > 0, -1);
		const std::string path = log_path(type);
		// The size must also hold the terminator: the 25 characters for type 3 need a size of 26,
		// and 25 is refused.
		if (path.size() >= static_cast<std::size_t>(size)) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		std::memcpy(szPath, path.c_str(), path.size() + 1);
		return 0;
	});
}

extern "C" int VEXOLogGet1(int type, const char *szOut, const char *szLang)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOLogGet1", {std::to_string(type), vexo::os::arg(szOut), vexo::os::arg(szLang)})) {
			VERR(code);
			return -1;
		}
		// "enu" is the one language accepted; another is a parameter error.
		VCHECK_PARAM(type >= 0 && szOut && szLang && std::strcmp(szLang, "enu") == 0, -1);
		std::string text;
		// The log is read whole before the output is opened, so a log that can't be read does not
		// truncate an existing file at szOut.
		if (!vexo::read_file(log_path(type).c_str(), text)) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		// O_NOFOLLOW makes the open fail when the last part of szOut is a symbolic link. The mode
		// 0600 applies only to a file created here; an existing one keeps its own.
		vexo::UniqueFd out(::open(szOut, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
		if (out.get() < 0) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		// The close is checked because a write error may show up only then. release() gives up the
		// descriptor so that it is not closed a second time.
		if (!vexo::write_all(out.get(), text.data(), text.size()) || ::close(out.release()) != 0) {
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOLogConvertTime1(long long seconds, char *szTime, int size)
{
	return vexo::guard(-1, [&] {
		// The format yields 19 characters for a four-digit year, as in "2024/01/31 08:05:09", and
		// the terminator makes 20.
		VCHECK_PARAM(szTime && size >= 20, -1);
		const std::time_t t = static_cast<std::time_t>(seconds);
		struct tm tm {};
		// The first test catches a value that time_t can't hold. strftime returns 0 when the text
		// does not fit, as with a five-digit year in 20 bytes.
		if (static_cast<long long>(t) != seconds || !::localtime_r(&t, &tm) ||
		    std::strftime(szTime, static_cast<std::size_t>(size), "%Y/%m/%d %H:%M:%S", &tm) == 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		return 0;
	});
}
