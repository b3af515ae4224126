/*
 * Writes the advanced settings of a VEXOWINADVCONF into the [global] section of a configuration
 * file that must already exist. part1 and part2 turn the struct into key/value pairs, and the bits
 * of the part argument choose which of the two groups is used. The pairs are laid over the section
 * read from the file, so keys outside the chosen group keep their values. The merged section is
 * then written out through vexo::Rewrite, one indented key=value line per key.
 */
#include <cstring>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/str.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "wins_internal.h"

namespace {

using Pairs = std::vector<std::pair<const char *, std::string>>;

// Pairs stores keys as bare pointers, so they must outlive the vector; here they are literals or
// come from the flag table.
void part1(const VEXOWINADVCONF &c, Pairs &out)
{
	using vexo::wins::yes_no;
	const auto &f = vexo::wins::kAdvPart1Flags;
	for (int i = 0; i < 4; i++) // follow symlinks, wide links (twice), msdfs root
		out.emplace_back(f[i].key, yes_no(c.*f[i].field));
	// An option that is off is passed on with an empty value, not left out, so that a value
	// already in the section is not simply carried over.
	out.emplace_back("vfs objects", c.bDirsort ? "dirsort" : "");
	for (int i = 4; i < 6; i++) // enable veto files, reset on zero vc
		out.emplace_back(f[i].key, yes_no(c.*f[i].field));
	out.emplace_back("create mask", c.bMasks ? "0744" : "");
	out.emplace_back("directory mask", c.bMasks ? "0755" : "");
	out.emplace_back("disable shadow copy", yes_no(c.bDisableShadowCopy));
	out.emplace_back("log level", std::to_string(c.logLevel));
	// strnlen stops at the end of the array, so a field filled to its last byte without a NUL is
	// not read past its end.
	out.emplace_back("veto files", std::string(c.szVetoFiles, strnlen(c.szVetoFiles, sizeof c.szVetoFiles)));
}

// "register nic" with the names of interfaces that exist, joined with ","; false on failure.
bool existing_nics(const VEXOWINADVCONF &c, std::string &out)
{
	const std::string given(c.szRegisterNic, strnlen(c.szRegisterNic, sizeof c.szRegisterNic));
	out.clear();
	if (given.empty())
		return true;
	VLIBSZLIST *list = VLIBCSzListAlloc(1024);
	if (!list)
		return false;
	bool ok = VLIBCStrSep(given.c_str(), ",", &list) >= 0 && VEXOWinCheckNIC(list) >= 0;
	// The comma goes before each name but the first: eth0 and eth1 give "eth0,eth1". A list with
	// no names left gives an empty string and still counts as success.
	for (int i = 0; ok && i < list->nItem; i++)
		out += (i ? "," : "") + std::string(VLIBCSzListGet(list, i));
	VLIBCSzListFree(list);
	return ok;
}

// The interfaces are checked before anything is added, so out is unchanged when this returns
// false.
bool part2(const VEXOWINADVCONF &c, Pairs &out)
{
	std::string nics;
	if (!existing_nics(c, nics))
		return false;
	for (const auto &f : vexo::wins::kAdvPart2Flags)
		out.emplace_back(f.key, vexo::wins::yes_no(c.*f.field));
	out.emplace_back("register nic", nics);
	out.emplace_back("winbind expand groups", std::to_string(c.winbindExpandGroups));
	return true;
}

} // namespace

extern "C" int VEXOWinSetAdvConf(VEXOWINADVCONF conf, int part)
{
	return vexo::guard(-1, [&] {
		const char *path = vexo::wins::kAdvConfPath;
		if (part < VEXO_WIN_ADVCONF_PART1 || part > VEXO_WIN_ADVCONF_ALL) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (VLIBCFileExist(path) != 1) {
			VLOG_ERR("%s not exist", path);
			VERR(VLIBC_ERR_NO_FILE);
			return -1;
		}
		Pairs pairs;
		// The part that can fail goes first: a rejected interface list ends the call before the
		// hash exists, with nothing to free and the file untouched.
		if ((part & VEXO_WIN_ADVCONF_PART2) && !part2(conf, pairs)) {
			VLOG_ERR("check register nic failed [0x%04X]", VLIBCErrGet());
			return -1;
		}
		if (part & VEXO_WIN_ADVCONF_PART1)
			part1(conf, pairs);
		VLIBSZHASH *global = VLIBCSzHashAllocator(31, 1024);
		if (!global) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		// From here on a failure sets ret instead of returning, so that each path reaches the two
		// frees at the end.
		int ret = 0;
		VLIBCFileGetSection(path, "global", &global); // a missing section starts empty
		for (const auto &[key, value] : pairs) {
			if (VLIBCSzHashSetValue(&global, key, value.c_str()) < 0) {
				VLOG_ERR("set key [%s] failed", key);
				VERR(VLIBC_ERR_EXEC);
				ret = -1;
				break;
			}
		}
		VLIBSZLIST *keys = nullptr;
		if (ret == 0) {
			keys = VLIBCSzListAlloc(1024);
			if (!keys || VLIBCSzHashEnumKey(global, &keys) < 0) {
				VERR(VLIBC_ERR_NO_MEMORY);
				ret = -1;
			}
		}
		if (ret == 0) {
			vexo::Rewrite rw;
			rw.begin(path);
			rw.write("[global]\n");
			for (int i = 0; i < keys->nItem; i++) {
				const char *key = VLIBCSzListGet(keys, i);
				rw.print("    %s=%s\n", key, VLIBCSzHashGetValue(global, key));
			}
			if (!rw.commit(0, 0, 0644)) {
				VLOG_ERR("write %s failed", path);
				VERR(rw.error());
				ret = -1;
			}
		}
		VLIBCSzListFree(keys);
		VLIBCSzHashFree(global);
		return ret;
	});
}
