#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unordered_map>

#include "journal/journal.h"
#include "nfs/nfs_internal.h"
#include "text/text.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexocore/diag.h"

namespace {

// What a scan of an exports file from its top finds for each path: the first line that gives the
// path rules, unless a line that is no exports line comes before it (the scan fails there).
struct Exports {
	bool valid = false;
	bool settled = false; // last changed before the tick of its read
	vexo::os::FileStamp stamp;
	std::unordered_map<std::string, std::string> first; // path -> its line
	bool bad = false; // a malformed line follows every line kept in first
};

std::mutex g_exports_lock;

// The exports file of path as this process last read it, kept while the file shows the same
// stamp (taken before the read; a file changed within the clock tick of its read is read again
// on the next call, as it could change again in that tick under the same stamp). Null with the
// error state set when it cannot be read; *missing when there is none. Call with
// g_exports_lock held.
const Exports *exports(const char *path, bool *missing)
{
	static auto *files = new std::map<std::string, Exports>; // kept to the end of the process
	*missing = false;
	timespec now{};
	::clock_gettime(CLOCK_REALTIME_COARSE, &now);
	struct stat st {};
	if (::stat(path, &st) != 0) {
		files->erase(path);
		*missing = errno == ENOENT;
		if (!*missing)
			VERR(VLIBC_ERR_READ);
		return nullptr;
	}
	Exports &f = (*files)[path];
	if (f.valid && f.settled && f.stamp.same(st))
		return &f;
	f = Exports{};
	f.stamp.remember(st);
	f.settled = f.stamp.settled(now);
	std::string text;
	if (!vexo::read_file(path, text)) {
		*missing = errno == ENOENT;
		if (!*missing)
			VERR(VLIBC_ERR_READ);
		files->erase(path);
		return nullptr;
	}
	for (const std::string &raw : vexo::split_lines(text)) {
		if (raw.empty() || raw[0] == '#')
			continue;
		vexo::os::nfs::Line line;
		if (!vexo::os::nfs::parse(raw, line)) {
			f.bad = true;
			break;
		}
		if (!line.rules.empty())
			f.first.emplace(line.path, raw); // the first line of a path stays
	}
	f.valid = true;
	return &f;
}

// The rules of the path's line (as exports() kept it) as a new block for the caller.
int block_of(const std::string &raw, const char *szPath, NFS_RULE_EXT **ppRule)
{
	vexo::os::nfs::Line line;
	if (!vexo::os::nfs::parse(raw, line)) {
		VERR(VLIBC_ERR_READ);
		return -1;
	}
	auto *block = static_cast<NFS_RULE_EXT *>(std::calloc(1, sizeof(NFS_RULE_EXT)));
	if (!block) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return -1;
	}
	std::strcpy(block->szPath, szPath);
	NFS_OPTION_EXTEND **tail = &block->pOptions;
	for (const NFS_OPTION_EXTEND &r : line.rules) {
		auto *node = static_cast<NFS_OPTION_EXTEND *>(std::malloc(sizeof(NFS_OPTION_EXTEND)));
		if (!node) {
			VEXONFSRuleExtFree(block);
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		*node = r;
		node->next = nullptr;
		*tail = node;
		tail = &node->next;
	}
	*ppRule = block;
	return 1;
}

} // namespace

extern "C" int VEXONFSRuleExtGet(const char *szFile, const char *szPath, NFS_RULE_EXT **ppRule)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXONFSRuleExtGet", {vexo::os::arg(szFile), vexo::os::arg(szPath)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szFile && szPath && ppRule && std::strlen(szPath) < sizeof(NFS_RULE_EXT::szPath), -1);
		const std::lock_guard<std::mutex> hold(g_exports_lock);
		bool missing = false;
		const Exports *f = exports(szFile, &missing);
		if (!f)
			return missing ? 0 : -1;
		const auto it = f->first.find(szPath);
		if (it != f->first.end())
			return block_of(it->second, szPath, ppRule);
		if (f->bad) {
			VERR(VLIBC_ERR_READ);
			return -1;
		}
		return 0;
	});
}
