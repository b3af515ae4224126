/*
 * Reads the entries of a directory in sorted order through VEXOServiceConfGet and returns how many
 * succeeded; an entry that fails is left out of the count and does not end the loop.
 */
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/service_port.h"

extern "C" int VEXOServiceConfDirEnum(VEXO_SERVICE_CONF **ppList, const char *szDir)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(ppList && szDir, -1);
		struct dirent **entries = nullptr;
		const int n = ::scandir(szDir, &entries, nullptr, ::alphasort);
		if (n < 0) {
			VERR(VLIBC_ERR_EXEC);
			return -1;
		}
		// scandir allocates each entry and the array separately. The destructor frees both on
		// every way out, also when building a path string throws.
		struct Entries {
			struct dirent **list;
			int n;
			~Entries()
			{
				for (int i = 0; i < n; i++)
					std::free(list[i]);
				std::free(list);
			}
		} owned{entries, n};
		int nRead = 0;
		for (int i = 0; i < n; i++) {
			const char *name = entries[i]->d_name;
			if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
				continue;
			const std::string path = std::string(szDir) + "/" + name;
			if (VEXOServiceConfGet(path.c_str(), ppList) == 0)
				nRead++;
		}
		return nRead;
	});
}
