/*
 * Answers 1 when at least one of the four media keys is "yes"; later keys are not read after a
 * match, and the result is kept for the process.
 */
#include "findex/findex_internal.h"
#include "vexo/guard.hpp"
#include "vexosdk/findex.h"

extern "C" int VEXOMediaIndexIsSupported(void)
{
	return vexo::guard(0, [] {
		static const bool any = vexo::findex::supports("supportphoto") || vexo::findex::supports("supportmediaservice") ||
					vexo::findex::supports("supportcinemarium") ||
					vexo::findex::supports("supportphotopersonal");
		return any ? 1 : 0;
	});
}
