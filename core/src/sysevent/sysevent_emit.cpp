/*
 * Emits an event through initctl, passing the hash's pairs as KEY=VALUE arguments. The keys are
 * listed first, then each value is looked up, and the finished argument vector goes to VLIBCExecv.
 * A NULL hash gives an event without variables.
 */
#include <cstdio>
#include <string>
#include <vector>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexocore/sysevent.h"

namespace {

// Frees the key list, whatever block it ends up in.
struct KeyList {
	VLIBSZLIST *p = nullptr;
	~KeyList() { VLIBCSzListFree(p); }
};

} // namespace

extern "C" int VEXOSyseventEmit(const char *szEvent, VLIBSZHASH *pHashEnv, int bWait)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(NULL != szEvent, -1);
		KeyList keys;
		if (pHashEnv) {
			if (VLIBCSzHashPairNum(pHashEnv) < 0)
				return -1;
			if (!(keys.p = VLIBCSzListAlloc(0)) || VLIBCSzHashEnumKey(pHashEnv, &keys.p) < 0)
				return -1;
		}

		// Copies: the program-name slot holds "emit", as initctl's callers have always passed it.
		std::vector<std::string> args;
		std::vector<char *> argv;
		args.emplace_back("emit");
		// With --no-wait, initctl returns without waiting for the event to be handled.
		if (!bWait)
			args.emplace_back("--no-wait");
		args.emplace_back(szEvent);
		for (int i = 0; keys.p && i < keys.p->nItem; i++) {
			const char *szKey = VLIBCSzListGet(keys.p, i);
			const char *szValue = VLIBCSzHashGetValue(pHashEnv, szKey);
			char szPair[4092];
			// A key without a value is passed as "KEY=".
			std::snprintf(szPair, sizeof szPair, "%s=%s", szKey, szValue ? szValue : "");
			args.emplace_back(szPair);
		}
		// The pointers are taken only once args is complete: a growing vector moves its strings,
		// and pointers taken earlier could dangle.
		for (auto &a : args)
			argv.push_back(a.data());
		argv.push_back(nullptr);
		// The run's result is not passed on: 0 does not tell that initctl succeeded.
		VLIBCExecv("/sbin/initctl", argv.data(), 1);
		return 0;
	});
}
