/*
 * Checks that a database read whose result buffer cannot be allocated fails alone: the handle
 * stays usable, and the same read then succeeds. A Scope makes the allocation of the given number
 * fail, counted from its start, until its block ends.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>

#include "testkit/alloc_fault.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/bdb.h"
#include "vexocore/error.h"

namespace {

TEST(BdbFault, BufferThatCannotGrowFailsTheReadOnly)
{
	testkit::TempDir dir;
	VLIBBDB *db = VLIBCBdbOpen((dir / "index.db").c_str(), O_RDWR | O_CREAT, 0);
	ASSERT_NE(db, nullptr);
	const std::string value(300, 'v');
	ASSERT_EQ(VLIBCBdbSet(db, "k", 1, value.data(), static_cast<int>(value.size())), 0);

	void *p = nullptr;
	int cb = 0;
	{
		testkit::alloc_fault::Scope fail(1);
		EXPECT_EQ(VLIBCBdbGet(db, "k", 1, &p, &cb), -1);
	}
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);
	EXPECT_EQ(p, nullptr);

	void *k = nullptr;
	int ck = 0;
	ASSERT_EQ(VLIBCBdbCursorSetType(db, 2), 0);
	{
		testkit::alloc_fault::Scope fail(2); // the key's buffer is made, the value's is not
		EXPECT_EQ(VLIBCBdbCursorGet(db, 1, &k, &ck, &p, &cb), -1);
	}
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_MEMORY);

	ASSERT_EQ(VLIBCBdbGet(db, "k", 1, &p, &cb), 0);
	EXPECT_EQ(std::string(static_cast<char *>(p), cb), value);
	// The failed cursor read may have left its key buffer in k, so it is released along with p.
	VLIBCBdbFree(k);
	VLIBCBdbFree(p);
	EXPECT_EQ(VLIBCBdbClose(db), 0);
}

} // namespace
