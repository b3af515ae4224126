#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

namespace {

// Header lines longer than this are not taken for sections.
constexpr std::size_t kMaxHeader = 1023;

} // namespace

extern "C" int VLIBCFileEnumSection(const char *szFile, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && ppList != nullptr && *ppList != nullptr, -1);
		const int r = each_line(szFile, [&](std::string_view l) {
			if (chomp(l).size() > kMaxHeader)
				return true;
			const std::string t = trim(l);
			if (!VLIBCFileIsSectionLine(t.c_str(), static_cast<int>(t.size())))
				return true;
			const std::string name = t.substr(1, t.rfind(']') - 1);
			return VLIBCSzListPush(ppList, name.c_str()) >= 0;
		});
		return r < 0 ? -1 : (*ppList)->nItem;
	});
}
