#include <cstring>

#include "unicode_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/unicode.h"

namespace {

// The collation locale names the system knows; the empty name selects the root collation.
const char *const kLocales[] = {
	"", "de_DE", "en_US", "es_ES", "fr_FR", "it_IT", "ja_JP", "ko_KR", "pt_BR", "zh__PINYIN", "zh_TW_STROKE",
};

} // namespace

extern "C" int VLIBCUnicodeGetLocale(int bForce, const char **ppszLocale)
{
	return vexo::guard(-1, [&] {
		using namespace vexo::unicode;
		VCHECK_PARAM(ppszLocale != nullptr, -1);

		*ppszLocale = g_szLocale;
		if (g_bLocaleAccepted && !bForce)
			return 1;
		for (const char *name : kLocales) {
			if (std::strcmp(name, g_szLocale) == 0) {
				g_bLocaleAccepted = true;
				return 1;
			}
		}
		VERR(VLIBC_ERR_NOT_FOUND);
		return -1;
	});
}
