#include "findex/findex_internal.h"
#include "vexo/guard.hpp"
#include "vexosdk/findex.h"

extern "C" int VEXOFindexIsSupported(void)
{
	return vexo::guard(0, [] {
		// Every media key is read on first use, as the indexing services ask them together.
		static const bool photo = vexo::findex::supports("supportphoto");
		static const bool media = vexo::findex::supports("supportmediaservice");
		static const bool cinema = vexo::findex::supports("supportcinemarium");
		static const bool personal = vexo::findex::supports("supportphotopersonal");
		static const bool files = vexo::findex::supports("supportfileindex");
		(void)photo, (void)media, (void)cinema, (void)personal;
		return files ? 1 : 0;
	});
}
