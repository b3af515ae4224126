/*
 * Builds a replacement for a name by appending "_" and the lowest number that neither of two lists
 * holds, within a limit on characters.
 */
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexocore/unicode.h"

namespace {

// Counts characters, not bytes, by passing over UTF-8 continuation bytes: "é" is C3 A9 and counts
// as 1.
long utf8_chars(const char *s)
{
	long n = 0;
	for (; *s; ++s)
		n += (static_cast<unsigned char>(*s) & 0xC0) != 0x80;
	return n;
}

// Whether the list holds the name, without regard to case, however the list is sorted.
bool holds(const VLIBSZLIST *list, const char *name)
{
	if (!list)
		return false;
	for (int i = 0; i < list->nItem; i++)
		if (VLIBCUnicodeUTF8StrCaseCmp(VLIBCSzListGet(list, i), name) == 0)
			return true;
	return false;
}

} // namespace

extern "C" char *VEXOConfbkpNewNameGet(const char *szOldName, int size, int maxChars, const VLIBSZLIST *pList1,
				       const VLIBSZLIST *pList2)
{
	VCHECK_ARG(szOldName != nullptr && size > 0, nullptr);
	return vexo::guard<char *>(nullptr, [&]() -> char * {
		// Room for "_" and the number within maxChars characters.
		const long digits = maxChars - utf8_chars(szOldName) - 1;
		// Numbers run from 1 to limit - 1. With maxChars 10 and a name of 7 characters, digits is
		// 2 and limit 100, so 99 is the last tried. With digits 0 the limit is 1 and nothing is
		// tried. From 10 digits on, the power would exceed 2147483647, so a fixed limit is used.
		long limit;
		if (static_cast<double>(digits) > 9.331929865381182)
			limit = 0x7FFFFFFE;
		else if (digits < 0)
			limit = 0;
		else
			limit = static_cast<long>(std::fmin(std::pow(10.0, static_cast<double>(digits)), 2147483647.0));
		long i = 1;
		if (limit > 1) {
			std::vector<char> candidate(static_cast<std::size_t>(size));
			for (; i < limit; i++) {
				std::snprintf(candidate.data(), candidate.size(), "%s_%ld", szOldName, i);
				if (holds(pList1, candidate.data()) || holds(pList2, candidate.data()))
					continue;
				// The caller owns the copy and releases it with free.
				char *copy = ::strdup(candidate.data());
				if (!copy)
					VERR(VLIBC_ERR_NO_MEMORY);
				return copy;
			}
		}
		CONFBKP_ERR("Fail to get a new name, szOldName=[%s], i=[%ld], maxI=[%ld]", szOldName, i, limit);
		return nullptr;
	});
}
