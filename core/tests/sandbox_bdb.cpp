// Runs inside a fresh appliance root per case: the exact syslog lines, and DB calls whose
// system calls fail.
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <syslog.h>
#include <vector>

#include "testkit/kemu.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/bdb.h"
#include "vexocore/cipher.h"
#include "vexocore/error.h"

namespace vexo::test::core {

namespace {

// The captured messages that match pattern (the whole message), with their priorities.
std::vector<int> matching(testkit::SyslogCapture &log, const std::string &pattern)
{
	std::vector<int> prios;
	const std::regex re(pattern);
	for (const auto &r : log.records())
		if (std::regex_match(r.message, re))
			prios.push_back(r.priority & 7);
	return prios;
}

VLIBBDB *make_db(const char *path)
{
	VLIBBDB *db = VLIBCBdbOpen(path, O_RDWR | O_CREAT, 0);
	EXPECT_NE(db, nullptr);
	return db;
}

TEST(BdbLog, OpenFailuresAreLogged)
{
	testkit::SyslogCapture log("/dev/log");
	testkit::write_file("/tmp/text.db", "not a database\n");
	EXPECT_EQ(VLIBCBdbOpen("/tmp/text.db", O_RDWR, 0), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_DB_FORMAT);
	EXPECT_STREQ(VLIBCErrorGetFile(), "bdb_open.cpp");

	ASSERT_EQ(::mkdir("/tmp/dir.db", 0755), 0);
	EXPECT_EQ(VLIBCBdbOpen("/tmp/dir.db", O_RDWR, 0), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);

	EXPECT_EQ(matching(log, R"(bdb_open\.cpp:\d+ \[/tmp/text\.db\] format error, remove it\.)"),
		  std::vector<int>{LOG_ERR});
	EXPECT_EQ(matching(log, R"(bdb_open\.cpp:\d+ errno=21/Is a directory, dbopen failed\.)"),
		  std::vector<int>{LOG_NOTICE});
}

TEST(BdbSyscall, OpenFailuresMapToCodes)
{
	VLIBBDB *db = make_db("/tmp/index.db");
	ASSERT_EQ(VLIBCBdbClose(db), 0);
	const struct {
		const char *err;
		int code;
	} cases[] = {
		// (The DB library waits and retries an open that fails for want of space or files.)
		{"EIO", VLIBC_ERR_IO},
		{"EACCES", VLIBC_ERR_PERMISSION},
		{"EPERM", VLIBC_ERR_OPEN},
	};
	for (const auto &c : cases) {
		testkit::kemu_configure(std::string("fail open 1 ") + c.err + " count=0 path=/tmp/index.db\n");
		EXPECT_EQ(VLIBCBdbOpen("/tmp/index.db", O_RDWR, 0), nullptr) << c.err;
		EXPECT_EQ(VLIBCErrGet(), c.code) << c.err;
	}
	testkit::kemu_configure("");
	db = VLIBCBdbOpen("/tmp/index.db", O_RDWR, 0);
	EXPECT_NE(db, nullptr);
	VLIBCBdbClose(db);
}

// A write that fails under a sync or a close is reported with its code and a log line in the
// name of the call that failed; the close frees the handle either way.
TEST(BdbSyscall, FailedSyncOrCloseIsReported)
{
	testkit::SyslogCapture log("/dev/log");
	const struct {
		const char *err;
		int code;
		const char *text;
	} cases[] = {
		{"EIO", VLIBC_ERR_IO, "5/Input/output error"},
		{"ENOSPC", VLIBC_ERR_NO_SPACE, "28/No space left on device"},
		{"EROFS", VLIBC_ERR_READ_ONLY_FS, "30/Read-only file system"},
		{"122", VLIBC_ERR_WRITE, "122/Disk quota exceeded"}, // EDQUOT
	};
	for (const bool sync : {true, false}) {
		for (const auto &c : cases) {
			const std::string what = std::string(sync ? "sync " : "close ") + c.err;
			VLIBBDB *db = make_db("/tmp/index.db");
			ASSERT_EQ(VLIBCBdbSet(db, "k", 1, "value", 5), 0);
			testkit::kemu_configure(std::string("fail write 1 ") + c.err + " count=0 path=/tmp/index.db\n");
			EXPECT_EQ(sync ? VLIBCBdbSync(db) : VLIBCBdbClose(db), -1) << what;
			EXPECT_EQ(VLIBCErrGet(), c.code) << what;
			testkit::kemu_configure("");
			const std::string call = sync ? "sync" : "close";
			EXPECT_EQ(matching(log, "bdb_" + call + R"(\.cpp:\d+ errno=)" + c.text + ", db->" + call +
							 R"( failed\.)"),
				  std::vector<int>{LOG_ERR})
				<< what;
			if (sync) {
				EXPECT_EQ(VLIBCBdbClose(db), 0) << what; // the write is made again
			}
			::unlink("/tmp/index.db");
		}
	}
}

TEST(CipherLog, FailuresAreLoggedWithTheirOwnForms)
{
	testkit::SyslogCapture log("/dev/log");
	char out[4];
	int cb = 2;
	EXPECT_EQ(VEXOBufEncrypt("abcd", 4, out, &cb), -1);
	EXPECT_EQ(VEXOBufDecrypt(nullptr, 4, out, &cb), -1);
	EXPECT_EQ(VLIBCryptSzEncrypt(nullptr, out, sizeof out), nullptr);
	EXPECT_EQ(VLIBCryptSzEncrypt("a", nullptr, 8), nullptr);

	EXPECT_EQ(matching(log, R"(buf_crypt\.cpp VEXOBufCrypt\(\d+\): iLen is not enough!!)").size(), 1u);
	EXPECT_EQ(matching(log, R"(buf_crypt\.cpp VEXOBufCrypt\(\d+\): wrong parameters)").size(), 1u);
	EXPECT_EQ(matching(log, R"(crypt_sz_encrypt\.cpp:\d+ Invaild Argument \(\(\(void \*\)0\) != szPlain\)=\[0\]\n?)")
			  .size(),
		  1u);
	EXPECT_EQ(matching(log, R"(crypt_sz_encrypt\.cpp:\d+ Invaild Argument \(NULL != szEncrypted\)=\[0\]\n?)").size(),
		  1u);
}

} // namespace

} // namespace vexo::test::core
