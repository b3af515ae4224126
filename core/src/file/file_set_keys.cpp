/*
 * Merges a hash of settings into a key file and can drop the keys named in a second hash. One pass
 * copies, replaces or drops the lines, and a key that has been dealt with is taken out of its
 * hash, so what is left in pHashSet is what must be appended. The caller's hashes are used up by
 * this, even when the commit fails.
 */
#include <unistd.h>

#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

extern "C" int VLIBCFileSetKeys(const char *szFile, VLIBSZHASH *pHashSet, VLIBSZHASH *pHashRemove, const char *szFormat)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && pHashSet != nullptr, -1);
		if (!safe_pairs(pHashSet))
			return -1;
		const char *fmt = szFormat ? szFormat : VLIBC_FILE_FORMAT_DEFAULT;

		Text text;
		int r = load(szFile, text, true);
		if (r < 0)
			return -1;
		// There is no old file to take owner and mode from, so they are set here for the commit.
		if (r == 0) { // created by the rename below
			text.st.st_uid = ::geteuid();
			text.st.st_gid = ::getegid();
			text.st.st_mode = 0644;
		}
		vexo::Rewrite rw;
		if (!start(rw, szFile))
			return -1;

		int count = 0;
		for (std::string_view l : text.lines()) {
			std::size_t first = l.find_first_not_of(" \t\r\n");
			if (first == std::string_view::npos || l[first] == '#' || l[first] == ';') {
				rw.write(l);
				continue;
			}
			const std::string key = line_key(l);
			// Tested before pHashSet: a key in both hashes loses its first line here, then gets
			// its value at a later line or at the end.
			if (pHashRemove && VLIBCSzHashGetValue(pHashRemove, key.c_str())) {
				if (!VLIBCSzHashRemoveKey(pHashRemove, key.c_str())) {
					VLOG_ERR("VLIBCSzHashRemoveKey() szKey=%s", key.c_str());
					return -1;
				}
				count++;
				continue;
			}
			const char *value = VLIBCSzHashGetValue(pHashSet, key.c_str());
			if (!value) {
				rw.write(l);
				continue;
			}
			if (!rw.print(fmt, key.c_str(), value)) {
				VLOG_ERR("VLIBILineKeyMoveHash2File() failed! szBuf=%s, szFormat=%s", std::string(chomp(l)).c_str(), fmt);
				VERR(rw.error());
				return -1;
			}
			// With the key gone from the hash, a second line of the same key finds no value and is
			// copied as it is.
			if (!VLIBCSzHashRemoveKey(pHashSet, key.c_str())) {
				VLOG_ERR("VLIBCSzHashRemoveKey() szKey=%s", key.c_str());
				return -1;
			}
			count++;
		}

		// The keys that had no line are appended, in slot order.
		OwnedList keys(VLIBCSzListAlloc(0));
		if (!keys || VLIBCSzHashEnumKey(pHashSet, keys.addr()) < 0) {
			VLOG_ERR("VLIBCSzHashEnumKey() failed!");
			return -1;
		}
		// Walks the list rather than the hash, because the loop removes entries from the hash.
		for (int i = 0; i < keys.get()->nItem; i++) {
			const char *key = VLIBCSzListGet(keys.get(), i);
			if (!*key)
				continue;
			rw.end_line();
			rw.print(fmt, key, VLIBCSzHashGetValue(pHashSet, key));
			VLIBCSzHashRemoveKey(pHashSet, key);
			count++;
		}

		if (!commit(rw, text.st)) {
			if (VLIBCErrGet() == VLIBC_ERR_RENAME)
				VLOG_ERR("file set keys rename fail %d [%m]", -1);
			return -1;
		}
		return count;
	});
}
