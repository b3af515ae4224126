/*
 * Fails chosen allocations inside the string functions and checks who owns the buffer afterwards.
 * Printing and appending leave it with the caller, while VLIBCStrSet, VLIBCCheckAndRealloc and
 * VLIBCRealloc release it, so the caller must not free it again.
 */
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

#include "testkit/alloc_fault.hpp"
#include "helpers.hpp"
#include "vexocore/error.h"
#include "vexocore/str.h"

namespace {

TEST(StrFault, GrowthFailuresKeepTheCallersBuffer)
{
	char *buf = static_cast<char *>(std::malloc(4));
	std::strcpy(buf, "abc");
	int cb = 4;
	{
		testkit::alloc_fault::Scope fail(1);
		EXPECT_EQ(vexo::test::core::vprintf_into(&buf, &cb, nullptr, "%s", "too long"), -1);
	}
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
	std::strcpy(buf, "abc"); // vsnprintf left the cut text
	{
		testkit::alloc_fault::Scope fail(1);
		// "abc" and "de" need 6 bytes with the terminator, so the 4-byte buffer has to grow.
		EXPECT_EQ(VLIBCStrCat(&buf, &cb, "de"), -1);
	}
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
	// A larger cb without a larger block would let the next append write past 4 bytes.
	EXPECT_EQ(cb, 4);
	EXPECT_STREQ(buf, "abc");
	std::free(buf);
}

TEST(StrFault, FailuresThatReleaseTheBuffer)
{
	// Set and CheckAndRealloc free the buffer they could not grow (the sanitizer tree checks
	// that nothing leaks); VLIBCRealloc frees it too.
	char *buf = static_cast<char *>(std::malloc(4));
	int cb = 4;
	{
		testkit::alloc_fault::Scope fail(1);
		EXPECT_EQ(VLIBCStrSet(buf, &cb, nullptr, "%s", "too long"), nullptr);
	}
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);

	void *p = std::malloc(8);
	int cbAlloc = 8;
	{
		testkit::alloc_fault::Scope fail(1);
		EXPECT_EQ(VLIBCCheckAndRealloc(&p, &cbAlloc, 64), -1);
	}
	EXPECT_EQ(p, nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
	{
		testkit::alloc_fault::Scope fail(1);
		// Starting again from a null pointer must lead to a new allocation, whatever size the
		// freed block left in cbAlloc.
		EXPECT_EQ(VLIBCCheckAndRealloc(&p, &cbAlloc, 64), -1);
	}
	EXPECT_EQ(p, nullptr);

	void *q = std::malloc(8);
	testkit::alloc_fault::Scope fail(1);
	EXPECT_EQ(VLIBCRealloc(q, 64), nullptr);
}

TEST(StrFault, AllocationFailuresReportOutOfMemory)
{
	VLIBSZLIST *pList = VLIBCSzListAlloc(0);
	const std::string text(300, 'x');
	// Both rounds expect null, so a 300-character result takes at least two allocations, and the
	// second round fails after the first one succeeded.
	for (int n = 1; n <= 2; n++) {
		testkit::alloc_fault::Scope fail(n);
		VLIBCErrSet(0);
		char *sz = VLIBCStrGet("%s", text.c_str());
		EXPECT_EQ(sz, nullptr) << n;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
		VLIBCStrPut(sz);
	}
	for (int which = 0; which < 3; which++) {
		testkit::alloc_fault::Scope fail(1);
		VLIBCErrSet(0);
		const int rc = which == 0 ? VLIBCStrSep("a,b", ",", &pList)
			     : which == 1 ? VLIBCStrTok("a,b", ",", &pList)
					  : VLIBCStrSepPair("a=b", &pList);
		EXPECT_EQ(rc, -1) << which;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
	}
	// The three calls share pList, so an item left behind by one of them would show here.
	EXPECT_EQ(pList->nItem, 0);
	VLIBCSzListFree(pList);
}

} // namespace
