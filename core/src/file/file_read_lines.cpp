#include <string>

#include "file_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

namespace {

// Lines are handed out in pieces of at most this many bytes.
constexpr std::size_t kPiece = 1023;

} // namespace

extern "C" int VLIBCFileReadLines(const char *szFile, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::file;
		VCHECK_PARAM(szFile != nullptr && ppList != nullptr && *ppList != nullptr, -1);
		return each_line(szFile, [&](std::string_view l) {
			for (std::size_t at = 0; at < l.size(); at += kPiece)
				if (VLIBCSzListPush(ppList, std::string(l.substr(at, kPiece)).c_str()) < 0)
					return false;
			return true;
		});
	});
}
