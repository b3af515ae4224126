/*
 * Rewrites a comma-separated list in place so that a name stands in it once. The names become keys
 * of a hash, and the keys, in the hash's own order, go back over the caller's buffer. Returns 1
 * when names remain, 0 when none do, -1 on failure.
 */
#include <cstring>
#include <string>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/szhash.h"

extern "C" int RemoveSameUsers(char *list)
{
	return vexo::guard(-1, [&] {
		if (!list) {
			VLOG_ERR("szUserList is NULL!!\n");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		VLIBSZHASH *seen = VLIBCSzHashAlloc(1024);
		VLIBSZLIST *keys = VLIBCSzListAlloc(1024);
		auto done = [&](int ret) {
			VLIBCSzHashFree(seen);
			VLIBCSzListFree(keys);
			return ret;
		};
		if (!seen || !keys) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return done(-1);
		}
		const std::string text(list);
		// "a,,b" gives "a", "" and "b"; the empty piece is dropped below. The last piece sets at
		// to size() + 1, which ends the loop.
		for (std::size_t at = 0; at <= text.size();) {
			std::size_t comma = text.find(',', at);
			if (comma == std::string::npos)
				comma = text.size();
			const std::string name = text.substr(at, comma - at);
			if (!name.empty() && VLIBCSzHashSetValue(&seen, name.c_str(), "1") < 0)
				return done(-1);
			at = comma + 1;
		}
		if (VLIBCSzHashEnumKey(seen, &keys) < 0)
			return done(-1);
		// The names fit: they are no longer than the list they came from.
		char *out = list;
		for (int i = 0; i < keys->nItem; i++) {
			const char *name = VLIBCSzListGet(keys, i);
			const std::size_t n = std::strlen(name);
			std::memmove(out, name, n);
			out += n;
			*out++ = ',';
		}
		// Takes back the comma after the last name.
		if (out != list)
			out--;
		*out = '\0';
		return done(keys->nItem > 0 ? 1 : 0);
	});
}
