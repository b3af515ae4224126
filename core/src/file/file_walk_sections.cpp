#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

// One load of the file serves every section: the listed names come from the same lines as the
// headers they are read from, so that a walk gives what VLIBCFileEnumSection followed by one
// VLIBCFileGetSection per name gives, without reading the file once per section.
extern "C" int VLIBCFileWalkSections(const char *szFile, VLIBSZHASH **ppHash, VLIBCFILESECTIONFN fnSection, void *pCtx)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && ppHash != nullptr && *ppHash != nullptr && fnSection != nullptr, -1);
		Text text;
		if (load(szFile, text) < 0)
			return -1;
		// The names in list order, and the first header line of each exact name.
		std::vector<std::string> names;
		std::unordered_map<std::string_view, std::size_t> first;
		std::string name;
		for (std::size_t i = 0; i < text.lines.size(); i++) {
			if (listed_section_name(text.lines[i], name))
				names.push_back(name);
			std::string_view exact;
			if (exact_section_name(text.lines[i], exact))
				first.emplace(exact, i);
		}
		PairSplitter pairs;
		int walked = 0;
		for (const std::string &n : names) {
			VLIBCHashRemoveAll(*ppHash);
			// A C string: a name cut at a NUL byte is looked up as the list holds it.
			const auto it = first.find(std::string_view(n.c_str()));
			int got;
			if (it == first.end()) {
				VERR(VLIBC_ERR_NOT_FOUND);
				got = 0;
			} else {
				got = read_section_pairs(text.lines, it->second, pairs, ppHash);
			}
			const int r = fnSection(n.c_str(), got, ppHash, pCtx);
			if (r != 0)
				return r;
			walked++;
		}
		return walked;
	});
}
