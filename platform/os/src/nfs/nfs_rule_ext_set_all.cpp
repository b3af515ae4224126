/*
 * Replaces the rules of one path in the exports file and leaves the other lines as they are. The
 * entry point checks the path and every host first, so that nothing which would break the line
 * syntax reaches the file. It then holds the exports lock while rewrite() reads the file, builds
 * the new text in memory and writes it back. A null rule block, or one without options, removes
 * the path.
 */
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "journal/journal.h"
#include "nfs/nfs_internal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/lock.h"

namespace {

// Bytes are compared as unsigned, so those from 0x80 up, as in UTF-8 names, pass; control
// characters, DEL and the characters in bad do not.
bool plain(const char *text, const char *bad)
{
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
		if (*p < 0x20 || *p == 0x7F || std::strchr(bad, *p))
			return false;
	return true;
}

int rewrite(const char *szPath, const NFS_RULE_EXT *pRule)
{
	std::string text;
	// A missing file counts as empty text, so the first rule set creates it.
	if (!vexo::read_file(VEXOOS_NFS_EXPORTS, text) && errno != ENOENT) {
		VERR(VLIBC_ERR_READ);
		return -1;
	}
	vexo::os::nfs::Line mine{szPath, {}};
	for (const NFS_OPTION_EXTEND *r = pRule ? pRule->pOptions : nullptr; r; r = r->next)
		mine.rules.push_back(*r);
	std::string out;
	bool placed = false;
	for (const std::string &raw : vexo::split_lines(text)) {
		vexo::os::nfs::Line line;
		// The first line of the path gives its place to the new one and later duplicates go: A, B,
		// A becomes new A, B. Lines that do not parse are copied through.
		if (vexo::os::nfs::parse(raw, line) && line.path == szPath) {
			if (!placed && !mine.rules.empty())
				out += vexo::os::nfs::format(mine) + "\n";
			placed = true;
			continue;
		}
		out += raw + "\n";
	}
	if (!placed && !mine.rules.empty())
		out += vexo::os::nfs::format(mine) + "\n";
	// An existing file keeps its owner, group and mode; a new one gets the effective ids and 0644.
	struct stat st {};
	const bool exists = ::stat(VEXOOS_NFS_EXPORTS, &st) == 0;
	vexo::Rewrite file;
	if (!file.begin(VEXOOS_NFS_EXPORTS) || !file.write(out) ||
	    !file.commit(exists ? st.st_uid : ::geteuid(), exists ? st.st_gid : ::getegid(), exists ? st.st_mode : 0644)) {
		VERR(file.error() ? file.error() : VLIBC_ERR_WRITE);
		return -1;
	}
	return 0;
}

} // namespace

extern "C" int VEXONFSRuleExtSetAll(const char *szPath, const NFS_RULE_EXT *pRule)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXONFSRuleExtSetAll", {vexo::os::arg(szPath),
									      pRule && pRule->pOptions ? "rules" : "none"})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szPath && *szPath && plain(szPath, "\""), -1);
		for (const NFS_OPTION_EXTEND *r = pRule ? pRule->pOptions : nullptr; r; r = r->next) {
			// The terminator must be found inside the array before plain() runs, because plain()
			// reads up to it. The refused characters delimit host(options) items.
			if (!r->szHost[0] || !std::memchr(r->szHost, 0, sizeof r->szHost) || !plain(r->szHost, " \t\"(),")) {
				VERR(VLIBC_ERR_BAD_PARAM);
				return -1;
			}
		}
		// Taken before the read, since a change made by another holder between read and write
		// would be lost.
		if (VLIBCFileLock(VLIBC_LOCK_EXPORTS | VLIBC_LOCK_EX_NB, 5) != 0) {
			VERR(VLIBC_ERR_LOCK);
			return -1;
		}
		const int ret = rewrite(szPath, pRule);
		VLIBCFileUnlock(VLIBC_LOCK_EXPORTS);
		return ret;
	});
}
