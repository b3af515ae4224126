/*
 * Checks the recorded error state (code, file, line) and the two log file calls that append a
 * message or empty the log. The state tests set a code and read it back, while the log tests
 * compare file contents and then the code left by each failure.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "testkit/tempdir.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

namespace vexo::test::core {

namespace {

TEST(ErrorState, SetExKeepsFileByReferenceAndSetClearsIt)
{
	// The state keeps the pointer, and the test compares addresses, not text. The name must
	// therefore outlive the call, hence static storage.
	static const char kFile[] = "x.c";
	VLIBCErrSetEx(0x2000, kFile, 12);
	EXPECT_EQ(VLIBCErrGet(), 0x2000);
	EXPECT_EQ(VLIBCErrorGetFile(), kFile);
	EXPECT_EQ(VLIBCErrorGetLine(), 12);

	EXPECT_EQ(VLIBCErrSet(0x0100), 0x0100);
	EXPECT_EQ(VLIBCErrGet(), 0x0100);
	EXPECT_EQ(VLIBCErrorGetFile(), nullptr);
	EXPECT_EQ(VLIBCErrorGetLine(), 0);
}

// VCHECK_ARG returns from the function it stands in, so it needs a small function of its own to be
// tested.
int checked(const char *szFile)
{
	VCHECK_ARG(NULL != szFile, -1);
	return 0;
}

TEST(ErrorState, ArgumentCheckRecordsBadParamAtTheCheck)
{
	VLIBCErrSet(0);
	EXPECT_EQ(checked("a"), 0);
	EXPECT_EQ(VLIBCErrGet(), 0);
	EXPECT_EQ(checked(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_STREQ(VLIBCErrorGetFile(), "unit_error.cpp");
	EXPECT_GT(VLIBCErrorGetLine(), 0);
}

TEST(ErrorLog, SetAppendsMessagesVerbatimWithNewline)
{
	testkit::TempDir dir;
	const std::string path = dir / "err.log";
	// The "%s" must reach the file as it stands, which shows that the message is not used as a
	// format.
	ASSERT_EQ(VLIBCErrorLogSet(path.c_str(), "first %s"), 0);
	ASSERT_EQ(VLIBCErrorLogSet(path.c_str(), ""), 0);
	ASSERT_EQ(VLIBCErrorLogSet(path.c_str(), "third"), 0);
	EXPECT_EQ(testkit::read_file(path), "first %s\n\nthird\n");
}

TEST(ErrorLog, SetReportsBadArgumentsAndOpenFailure)
{
	testkit::TempDir dir;
	EXPECT_EQ(VLIBCErrorLogSet(nullptr, "m"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCErrorLogSet((dir / "f").c_str(), nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_FALSE(testkit::exists(dir / "f"));
	EXPECT_EQ(VLIBCErrorLogSet((dir / "missing/f").c_str(), "m"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
	EXPECT_EQ(VLIBCErrorLogSet(dir.path().c_str(), "m"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
}

TEST(ErrorLog, ResetTruncatesOrCreatesAndToleratesBadPaths)
{
	testkit::TempDir dir;
	const std::string path = dir / "err.log";
	EXPECT_EQ(VLIBCErrorLogReset(path.c_str()), 0);
	EXPECT_EQ(testkit::read_file(path), "");
	testkit::write_file(path, "old text\n");
	EXPECT_EQ(VLIBCErrorLogReset(path.c_str()), 0);
	EXPECT_EQ(testkit::read_file(path), "");
	// Unlike the append, a reset reports success even when it has no usable path.
	EXPECT_EQ(VLIBCErrorLogReset(nullptr), 0);
	EXPECT_EQ(VLIBCErrorLogReset((dir / "no/such/dir").c_str()), 0);
}

} // namespace

} // namespace vexo::test::core
