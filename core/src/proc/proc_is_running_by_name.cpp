#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "proc_internal.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"

namespace {

// Whether the first 1023 bytes of a line hold the name: the answer looks no further into the
// line, as a read into a 1024-byte buffer would.
bool head_holds(const char *line, size_t len, const char *name)
{
	return std::string_view(line, std::min<size_t>(len, 1023)).find(name) != std::string_view::npos;
}

} // namespace

extern "C" int VLIBCProcIsRunningByName(const char *szName)
{
	return vexo::guard(0, [&] {
		VCHECK_ARG(NULL != szName && '\0' != szName[0], 0);
		// The listing is read straight from ps, without a shell: the name is only ever compared,
		// so no character of it can change what runs.
		char *const argv[] = {const_cast<char *>("/bin/ps"), const_cast<char *>("-I"), nullptr};
		vexo::UniqueFd rd;
		const pid_t pid = vexo::proc::start_reader(argv[0], argv, rd);
		if (pid < 0)
			return 0;

		int found = 0;
		if (std::FILE *in = ::fdopen(rd.release(), "re")) {
			char *line = nullptr;
			size_t cap = 0;
			ssize_t len;
			while ((len = ::getline(&line, &cap, in)) > 0) {
				// The first line that "/bin/ps -I | /bin/grep NAME | /bin/grep -v grep" would
				// print: it holds the name and is not a line of the search's greps.
				if (std::strstr(line, szName) && !std::strstr(line, "grep")) {
					found = head_holds(line, static_cast<size_t>(len), szName);
					break;
				}
			}
			std::free(line);
			std::fclose(in); // ps gets SIGPIPE if it is still writing
		}
		int status;
		vexo::proc::wait_for(pid, &status);
		return found;
	});
}
