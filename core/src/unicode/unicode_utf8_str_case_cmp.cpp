/*
 * Orders two UTF-8 strings by upper-casing both to UTF-16 and comparing them with the shared
 * collator. Results are -1, 0 and 1; -2 is kept for failure, so a test for below zero mixes up
 * errors and less-than.
 */
#include "unicode_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/unicode.h"

extern "C" int VLIBCUnicodeUTF8StrCaseCmp(const char *a, const char *b)
{
	return vexo::guard(-2, [&] {
		using namespace vexo::unicode;
		VCHECK_PARAM(a != nullptr && b != nullptr, -2);

		int32_t cchA = 0;
		int32_t cchB = 0;
		U16Buf upperA = upper_from_utf8(a, &cchA);
		if (!upperA)
			return -2;
		U16Buf upperB = upper_from_utf8(b, &cchB);
		if (!upperB)
			return -2;
		UCollator *pColl = VLIBCUnicodeOpenCollator();
		if (pColl == nullptr)
			return -2;
		switch (ucol_strcoll(pColl, upperA.get(), cchA, upperB.get(), cchB)) {
		case UCOL_LESS:
			return -1;
		case UCOL_EQUAL:
			return 0;
		default:
			return 1;
		}
	});
}
