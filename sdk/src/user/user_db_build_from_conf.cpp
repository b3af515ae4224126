/*
 * Loads a text file of account lines into an index. The key is the upper-cased first field and the
 * value is the whole line, unless a handler stores it in its own way. Empty lines, "#" lines and
 * lines with too few fields are skipped, while a negative store result ends the load and leaves
 * the earlier entries in place.
 */
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <string>

#include "user/user_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXODbBuildFromConf(VLIBBDB *pDb, const char *szFile, int numFields, VEXO_DB_BUILD_HANDLER pfnHandler,
				   void *pData)
{
	VCHECK_ARG(NULL != pDb, -1);
	VCHECK_ARG(NULL != szFile, -1);
	return vexo::guard(-1, [&] {
		FILE *fp = std::fopen(szFile, "re");
		if (!fp) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		std::unique_ptr<FILE, int (*)(FILE *)> closer(fp, std::fclose);
		// getline's buffer, whatever it last became (it is allocated even when the file is empty).
		char *raw = nullptr;
		size_t cap = 0;
		struct FreeLine {
			char *&line;
			~FreeLine() { std::free(line); }
		} freeRaw{raw};
		ssize_t n;
		while ((n = ::getline(&raw, &cap, fp)) >= 0) {
			// getline keeps the line break, but the last line of a file may have none.
			if (n > 0 && raw[n - 1] == '\n')
				raw[--n] = '\0';
			if (n == 0 || raw[0] == '#')
				continue;
			if (vexo::account::count_fields(raw) < numFields) {
				VLOG_ERR("Format error in %s, skip this line", szFile);
				continue;
			}
			char key[1025];
			const int cbKey = vexo::account::upper_first_field(raw, key, sizeof key);
			if (cbKey < 0)
				continue;
			// Both lengths count the terminator: the key "BOB" is stored with length 4, so lookups
			// must pass strlen + 1 too.
			const int r = pfnHandler ? pfnHandler(pDb, key, cbKey + 1, raw, static_cast<int>(n) + 1, pData)
						 : VLIBCBdbSet(pDb, key, cbKey + 1, raw, static_cast<int>(n) + 1);
			if (r < 0) {
				VLOG_ERR("Insert DB failed " VERR_FMT, VERR_ARGS);
				return -1;
			}
		}
		return 0;
	});
}
