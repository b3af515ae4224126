#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "nfs/nfs_internal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexocore/diag.h"

extern "C" int VEXONFSRuleExtGet(const char *szFile, const char *szPath, NFS_RULE_EXT **ppRule)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXONFSRuleExtGet", {vexo::os::arg(szFile), vexo::os::arg(szPath)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szFile && szPath && ppRule && std::strlen(szPath) < sizeof(NFS_RULE_EXT::szPath), -1);
		std::string text;
		if (!vexo::read_file(szFile, text)) {
			if (errno == ENOENT)
				return 0;
			VERR(VLIBC_ERR_READ);
			return -1;
		}
		for (const std::string &raw : vexo::split_lines(text)) {
			if (raw.empty() || raw[0] == '#')
				continue;
			vexo::os::nfs::Line line;
			if (!vexo::os::nfs::parse(raw, line)) {
				VERR(VLIBC_ERR_READ);
				return -1;
			}
			if (line.path != szPath || line.rules.empty())
				continue;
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
		return 0;
	});
}
