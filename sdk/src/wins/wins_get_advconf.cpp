/*
 * Fills a settings structure from the global section of the advanced configuration, read into a
 * temporary hash table. The on/off settings come from two shared tables that pair a key with a
 * structure member; settings needing another test or a number are handled one by one. Keys that
 * are not set count as off.
 */
#include <cstdlib>
#include <cstring>
#include <cstdio>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "wins_internal.h"

using vexo::wins::AdvFlag;

extern "C" int VEXOWinGetAdvConf(VEXOWINADVCONF *pConf)
{
	return vexo::guard(-1, [&] {
		if (!pConf) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		std::memset(pConf, 0, sizeof *pConf);
		VLIBSZHASH *global = VLIBCSzHashAlloc(1024);
		if (!global) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		// An unreadable or empty section is not an error: the caller gets 0 and the zeroed
		// structure.
		if (VLIBCFileGetSection(vexo::wins::kAdvConfPath, "global", &global) < 0 ||
		    VLIBCSzHashPairCount(global) <= 0) {
			VLIBCSzHashFree(global);
			return 0;
		}
		// The comparison is exact and case-sensitive, so "Yes" does not count as "yes", and a
		// missing key gives 0.
		auto is = [&](const char *key, const char *want) {
			const char *v = VLIBCSzHashGetValue(global, key);
			return v && std::strcmp(v, want) == 0 ? 1 : 0;
		};
		// This one key is passed over, so its member keeps the zero from memset whatever the file
		// says.
		for (const AdvFlag &f : vexo::wins::kAdvPart1Flags)
			if (std::strcmp(f.key, "allow insecure widelinks") != 0)
				pConf->*f.field = is(f.key, "yes");
		for (const AdvFlag &f : vexo::wins::kAdvPart2Flags)
			pConf->*f.field = is(f.key, "yes");
		pConf->bDisableShadowCopy = is("disable shadow copy", "yes");
		pConf->bDirsort = is("vfs objects", "dirsort");
		// Set only when both masks have these values; one alone is not enough.
		pConf->bMasks = is("directory mask", "0755") && is("create mask", "0744");
		if (const char *v = VLIBCSzHashGetValue(global, "log level"))
			pConf->logLevel = std::atoi(v);
		if (const char *v = VLIBCSzHashGetValue(global, "veto files"))
			std::snprintf(pConf->szVetoFiles, sizeof pConf->szVetoFiles, "%s", v);
		if (const char *v = VLIBCSzHashGetValue(global, "register nic"))
			std::snprintf(pConf->szRegisterNic, sizeof pConf->szRegisterNic, "%s", v);
		const char *expand = VLIBCSzHashGetValue(global, "winbind expand groups");
		const int groups = expand ? std::atoi(expand) : 0;
		// Values outside 1 to 99 fall back to 1: "5" gives 5, while "0", "100" and a word without
		// digits give 1.
		pConf->winbindExpandGroups = groups >= 1 && groups <= 99 ? groups : 1;
		VLIBCSzHashFree(global);
		return 0;
	});
}
