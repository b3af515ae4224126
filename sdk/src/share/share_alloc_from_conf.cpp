/*
 * Builds a share from the key and value pairs of one configuration section, the reverse of the
 * text that VEXOShareDBDump writes. The user lists are validated or stripped of their framing, the
 * settings are turned into status and FTP bits, and the result is gathered in a stack template.
 * VEXOShareAlloc then checks the template and makes the copy that is returned.
 */
#include <cstdlib>
#include <cstring>
#include <string>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/szhash.h"

namespace {

// A list without its framing "nobody" entries: "nobody,nobody" is empty, a leading "nobody,"
// and a trailing ",nobody" go.
std::string unframed(const std::string &list)
{
	// Needs its own case: cutting the leading "nobody," would leave "nobody", which has no comma
	// for the trailing test to match.
	if (list == "nobody,nobody")
		return {};
	std::string out = list;
	if (out.rfind("nobody,", 0) == 0)
		out.erase(0, 7);
	if (out.size() >= 7 && out.compare(out.size() - 7, 7, ",nobody") == 0)
		out.resize(out.size() - 7);
	return out;
}

bool is_yes(const VLIBSZHASH *section, const char *key)
{
	const char *v = VLIBCSzHashGetValue(section, key);
	return v && std::strcmp(v, "yes") == 0;
}

} // namespace

extern "C" VEXOSHARE *VLIBShareAllocFromConf(const char *name, const VLIBSZHASH *section, int validate)
{
	return vexo::guard<VEXOSHARE *>(nullptr, [&]() -> VEXOSHARE * {
		if (!name || !section || VLIBCSzHashPairCount(section) <= 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return nullptr;
		}
		auto get = [&](const char *key) {
			const char *v = VLIBCSzHashGetValue(section, key);
			return std::string(v ? v : "");
		};
		const char *forbidden = VLIBCSzHashGetValue(section, "forbidden");
		// "forbidden" wins where present: for a forbidden share the dump puts the real deny list
		// there and fills "invalid users" with a fixed "@users" entry.
		std::string lists[3] = {forbidden ? std::string(forbidden) : get("invalid users"), get("write list"),
					get("read list")};
		for (int i = 0; i < 3; i++) {
			char *valid = validate ? VLIBShareGetValidUGList(lists[i].c_str()) : nullptr;
			if (valid) {
				lists[i] = valid;
				std::free(valid);
				continue;
			}
			if (validate)
				VLOG_ERR("VLIBShareGetValidUGList error. sz[%d]=[%s]", i, lists[i].c_str());
			// Reached without validation and also when validation fails, so a failed check keeps
			// the list as written instead of losing it.
			lists[i] = unframed(lists[i]);
		}
		const std::string comment = get("comment"), path = get("path");
		VEXOSHARE t{};
		// The template borrows these pointers; name, comment, path and lists must outlive the
		// VEXOShareAlloc call.
		t.name = const_cast<char *>(name);
		t.comment = const_cast<char *>(comment.c_str());
		t.path = const_cast<char *>(path.c_str());
		t.denyList = lists[0].data();
		t.rwList = lists[1].data();
		t.roList = lists[2].data();
		t.version = 2;
		const char *browse = VLIBCSzHashGetValue(section, "browseable");
		// A missing key counts as browseable; just "no" turns it off.
		t.browseable = browse && std::strcmp(browse, "no") == 0 ? 0 : 1;
		t.status = VEXOShareIsDefaultMediaShare(name);
		t.keyLength = 32;
		if (!VEXOShareIsDefaultShareName(name)) {
			const std::string enc = get("encryption");
			const struct {
				const char *word;
				int bits, browseable;
			} words[] = {{"yes", 0x2, 1}, {"hide", 0x2, 0}, {"show", 0x3, 1}, {"no", 0x3, 0}};
			// Runs after "browseable" was read because the encryption word overrides it: a locked
			// share written as browseable=no with encryption=show comes back with browseable 1.
			for (auto &w : words)
				if (enc == w.word) {
					t.status |= w.bits;
					t.browseable = w.browseable;
				}
			if (VLIBCSzHashGetValue(section, "autodecrypt") && is_yes(section, "autodecrypt"))
				t.status |= VEXO_SHARE_AUTO_DECRYPT;
			if (const char *len = VLIBCSzHashGetValue(section, "lenEncKey"))
				t.keyLength = std::strcmp(len, "16") == 0 ? 16 : 32;
		}
		const struct {
			const char *key;
			int bit;
		} flags[] = {{"fileindex", 0x40},	      {"mediaindex", 0x20},	     {"edit vexoacl", 0x80},
			     {"win share", 0x800},	      {"skip smb perm", 0x1000},     {"enable recycle bin", 0x100},
			     {"recycle bin admin only", 0x200}, {"hide unreadable", 0x400}};
		for (auto &f : flags)
			if (is_yes(section, f.key))
				t.status |= f.bit;
		const char *ftp[] = {"ftp disable list", "ftp disable modify", "ftp disable download"};
		// The position in the table is the bit: "ftp disable download", at 2, sets 1 << 2 = 4.
		for (int i = 0; i < 3; i++)
			if (is_yes(section, ftp[i]))
				t.ftpFlags |= 1 << i;
		return VEXOShareAlloc(&t);
	});
}
