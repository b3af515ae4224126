// Failures injected into the file functions by the kernel emulation: whatever fails, the file
// keeps its old bytes and no temporary is left beside it. Also the exact log lines.
#include <gtest/gtest.h>

#include <dirent.h>
#include <functional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "file_cases.hpp"
#include "testkit/kemu.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/file_stat.h"

namespace vexo::test::core {

namespace {

// Injects one failing system call at a time into the functions that edit a configuration file,
// then checks the result, the error code and what is left on disk. A table of edits is run against
// each failing step, and every edit is also run once without a fault to prove that it does change
// the file. All tests share one folder, one file path and the process-wide fault rules, so each
// case rebuilds the file before it sets a rule and clears the rule before it reads the file back.
// The last test provokes failures and matches the syslog messages they leave.
const char kDir[] = "/etc/t";
const char kFile[] = "/etc/t/conf";

// Gives the folder's names in the order of readdir, which is not sorted, so callers compare it
// with one name or none. A folder that cannot be opened gives an empty result.
std::vector<std::string> entries()
{
	std::vector<std::string> out;
	if (DIR *d = ::opendir(kDir)) {
		while (dirent *e = ::readdir(d))
			if (e->d_name[0] != '.')
				out.push_back(e->d_name);
		::closedir(d);
	}
	return out;
}

// One edit of the table. The call takes no arguments and works on kFile, so the same row can be
// repeated for each failing step.
struct Sweep {
	const char *what;
	const char *before;  // nullptr: the file is missing
	std::function<int()> call;
	bool replaces = true; // through a temporary and a rename (else written in place)
	int ok = 1;           // the result without a fault
};

// Holds something for each edit to find: a key, a section with its own key, a commented key and a
// plain line containing "server". An edit that found nothing to change would fail the final
// comparison of the sweep.
const char kBase[] = "x=1\n[a]\nk=0\n#c=1\nname server1\n";

const Sweep kSweeps[] = {
	{"set key", kBase, [] { return VLIBCFileSetKeyValue(kFile, "x", "2", nullptr); }},
	{"set key of a missing file", nullptr, [] { return VLIBCFileSetKeyValue(kFile, "x", "2", nullptr); }, false},
	{"remove key", kBase, [] { return VLIBCFileRemoveKey(kFile, "x"); }},
	{"set keys", kBase,
	 [] {
		 // The hash is built inside the lambda, so each run has a new one that lives until the
		 // call has returned.
		 Hash set({{"x", "2"}, {"y", "3"}});
		 // The expected result for this row is 2, one for each key given: "x" is changed and "y"
		 // is added.
		 return VLIBCFileSetKeys(kFile, set.ptr, nullptr, nullptr);
	 },
	 true, 2},
	{"set keys of a missing file", nullptr,
	 [] {
		 // Unlike the single-key setter on a missing file, this row keeps replaces at true, so the
		 // failing rename is tried here as well.
		 Hash set({{"y", "3"}});
		 return VLIBCFileSetKeys(kFile, set.ptr, nullptr, nullptr);
	 }},
	{"set section", kBase,
	 [] {
		 Hash h({{"k", "1"}});
		 return VLIBCFileSetSection(kFile, "a", "b", h.ptr, nullptr);
	 }},
	{"set section value", kBase, [] { return VLIBCFileSetSectionValue(kFile, "a", "k", "1", "%s=%s\n"); }, true, 0},
	{"remove section", kBase, [] { return VLIBCFileRemoveSection(kFile, "a"); }},
	{"add section", kBase,
	 [] {
		 // This row sets replaces to false, because the new section is written into the file in
		 // place.
		 Hash h({{"k", "1"}});
		 return VLIBCFileAddSection(kFile, "b", h.ptr, nullptr);
	 },
	 false},
	{"set line", kBase, [] { return VLIBCFileSetLine(kFile, "server", "name server2", 0); }},
	{"replace line", kBase, [] { return VLIBCFileReplaceLine(kFile, "k=0", "k=1", 1); }},
	{"add line", kBase, [] { return VLIBCFileAddLine(kFile, "server", "name server0", 0); }},
	{"append line", kBase, [] { return VLIBCFileAddLine(kFile, nullptr, "name server9", VLIBC_FILE_ADD_AFTER); }, false},
	{"comment line", kBase, [] { return VLIBCFileLineComment(kFile, "server", 0); }},
};

TEST(FileFaults, EveryFailedStepLeavesTheFileAsItWas)
{
	::mkdir(kDir, 0755);
	// A failed write and a failed fsync share one code; only the rename has its own.
	const struct {
		const char *op;
		int code;
	} steps[] = {{"write", VLIBC_ERR_WRITE}, {"fsync", VLIBC_ERR_WRITE}, {"rename", VLIBC_ERR_RENAME}};
	for (const Sweep &s : kSweeps) {
		for (auto &step : steps) {
			// An edit made in place calls no rename, so the rule would never strike and the call
			// would succeed.
			if (!s.replaces && std::string(step.op) == "rename")
				continue;
			SCOPED_TRACE(std::string(s.what) + ", failing " + step.op);
			::unlink(kFile);
			if (s.before) {
				testkit::write_file(kFile, s.before, 0640);
				// The unusual owner, together with mode 0640, makes a file that was swapped for a
				// new one show up even when its bytes are the same.
				ASSERT_EQ(::chown(kFile, 12, 34), 0);
			}
			// The rule comes after the file has been prepared, so the setup's own writes are not
			// hit.
			testkit::kemu_configure(std::string("fail ") + step.op + " 1 EIO path=" + kFile + "\n");
			// Clears the code of the previous round, which could otherwise pass for the expected
			// one.
			VLIBCErrSet(0);
			const int r = s.call();
			// The code is saved at once, before other calls can change it.
			const int code = VLIBCErrGet();
			testkit::kemu_configure("");
			EXPECT_EQ(r, -1);
			EXPECT_EQ(code, step.code);
			if (s.before) {
				EXPECT_EQ(testkit::read_file(kFile), s.before);
				struct stat st {};
				ASSERT_EQ(::stat(kFile, &st), 0);
				EXPECT_EQ(st.st_uid, 12u);
				EXPECT_EQ(st.st_mode & 07777, 0640u);
				// The single name shows that no temporary stayed behind.
				EXPECT_EQ(entries(), std::vector<std::string>{"conf"});
			} else {
				// For a row that starts without a file, the failed call must leave neither the
				// file nor a temporary.
				EXPECT_EQ(entries(), std::vector<std::string>{});
			}
		}
		// Without a fault the same call changes the file.
		::unlink(kFile);
		if (s.before)
			testkit::write_file(kFile, s.before);
		EXPECT_EQ(s.call(), s.ok) << s.what;
		// A missing file counts as empty text on both sides. Without this check, an edit that does
		// nothing would also pass the part with faults.
		EXPECT_NE(testkit::exists(kFile) ? testkit::read_file(kFile) : "", s.before ? s.before : "") << s.what;
	}
}

// A failed open must not be taken for a missing file. Some setters create a file that is missing,
// and doing so here would replace "x=1" with nothing but the new entry.
TEST(FileFaults, ASetterThatCannotReadTheFileNeverReplacesIt)
{
	::mkdir(kDir, 0755);
	const std::function<int()> setters[] = {
		[] { return VLIBCFileSetKeyValue(kFile, "x", "2", nullptr); },
		[] {
			Hash set({{"x", "2"}});
			return VLIBCFileSetKeys(kFile, set.ptr, nullptr, nullptr);
		},
		[] { return VLIBCFileSetLine(kFile, "x", "x=2", 0); },
		[] { return VLIBCFileAddLine(kFile, "x", "y=2", 0); },
		[] { return VLIBCFileAddLine(kFile, nullptr, "y=2", VLIBC_FILE_ADD_AFTER); },
		[] {
			Hash h({{"k", "1"}});
			return VLIBCFileAddSection(kFile, "b", h.ptr, nullptr);
		},
	};
	int i = 0;
	for (auto &set : setters) {
		// The setters have no names, so a failure is traced by its index in the array, counted
		// from 0.
		SCOPED_TRACE(i++);
		testkit::write_file(kFile, "x=1\n");
		// Only the first open fails, so a setter that ignored the error and opened the file again
		// would get through and be caught by the checks below.
		testkit::kemu_configure(std::string("fail open 1 EACCES path=") + kFile + "\n");
		EXPECT_EQ(set(), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
		testkit::kemu_configure("");
		EXPECT_EQ(testkit::read_file(kFile), "x=1\n");
		EXPECT_EQ(entries(), std::vector<std::string>{"conf"});
	}
}

// Expects one message "<file>:<line> <text>" where text is a regular expression.
void expect_logged(const std::vector<std::string> &messages, const std::string &file, const std::string &text)
{
	// The dots of the file name are escaped so that they match only dots, turning "file_touch.cpp"
	// into "file_touch\.cpp". The text is used unescaped, so callers escape it themselves. A
	// newline at the end is optional.
	const std::regex re(std::regex_replace(file, std::regex("\\."), "\\.") + ":[0-9]+ " + text + "\n?");
	for (auto &m : messages)
		if (std::regex_match(m, re))
			return;
	// Records the failure without ending the test, so one run reports every message that is
	// absent.
	ADD_FAILURE() << "no message " << file << ": " << text;
}

TEST(FileLog, FailuresAreLoggedWithTheirFileAndLine)
{
	// The capture has to exist before the first call that logs.
	testkit::SyslogCapture log("/dev/log");
	::mkdir(kDir, 0755);
	testkit::write_file(kFile, "x=1\n");
	char buf[8];
	struct timespec ts;
	VEXOSTAT st;

	EXPECT_EQ(VLIBCFileCheckKeyValue("/etc/t/none", "x", "1", 5), 0);
	EXPECT_EQ(VLIBCFileCheckDir("/"), 0);
	EXPECT_EQ(VLIBCFileTouch(nullptr), -1);
	EXPECT_EQ(VLIBCFileTouch(kDir), -1);
	// The size of 0 is what gets refused here; the buffer itself is valid.
	EXPECT_EQ(VLIBCFileGetSectionValue(kFile, "a", "k", buf, 0), -1);
	EXPECT_EQ(VLIBCFileSetSectionValue(kFile, "a", "k", "v", nullptr), -1);
	EXPECT_EQ(VLIBCFileCrtimeGet(nullptr, nullptr, 0, &ts), -1);
	EXPECT_EQ(VLIBCFileCrtimeGet(kFile, nullptr, 0, nullptr), -1);
	EXPECT_EQ(VLIBCFileStat(kFile, VEXOST_IS_CASELESS, &st), -1);
	EXPECT_EQ(VLIBCFileLStat(kFile, VEXOST_IS_CASELESS, &st), -1);
	// The rename is the last step of replacing the file, so this call fails after the new content
	// has been written.
	testkit::kemu_configure(std::string("fail rename 1 EIO path=") + kFile + "\n");
	Hash set({{"x", "2"}});
	EXPECT_EQ(VLIBCFileSetKeys(kFile, set.ptr, nullptr, nullptr), -1);
	testkit::kemu_configure("");

	// The messages are fetched once, after all the calls, and each expectation searches the whole
	// set, so their order does not matter.
	const auto m = log.messages();
	// The message names two places: the file that logged it and, in brackets, the code with the
	// file where the error was set.
	expect_logged(m, "file_check_key_value.cpp",
		      "VLIBCFileGetKeyValue\\(/etc/t/none\\) failed \\[0x0900 file_internal\\.cpp:[0-9]+\\]");
	expect_logged(m, "file_check_dir.cpp", "Parameters error\\. \\[0x0D00 file_check_dir\\.cpp:[0-9]+\\]");
	expect_logged(m, "file_touch.cpp", "Bad parameters");
	expect_logged(m, "file_touch.cpp", "file exist: /etc/t, errno=Is a directory");
	// The spelling "Invaild" is part of the logged text and has to stay as it is for the match.
	expect_logged(m, "file_get_section_value.cpp", "Invaild Argument \\(0 < cbValue\\)=\\[0\\]");
	expect_logged(m, "file_set_section_value.cpp", "Invaild Argument \\(NULL != szFormat\\)=\\[0\\]");
	// The null check is logged here as "((void *)0)" and in the next line as "NULL", so the two
	// patterns are not interchangeable.
	expect_logged(m, "file_crtime_get.cpp", "Invaild Argument \\(\\(\\(void \\*\\)0\\) != szFilePath\\)=\\[0\\]");
	expect_logged(m, "file_crtime_get.cpp", "Invaild Argument \\(NULL != pTimeSpec\\)=\\[0\\]");
	expect_logged(m, "file_stat.cpp", "Invaild Argument \\(!\\(flags & VEXOST_IS_CASELESS\\)\\)=\\[0\\]");
	expect_logged(m, "file_lstat.cpp", "Invaild Argument \\(!\\(flags & VEXOST_IS_CASELESS\\)\\)=\\[0\\]");
	// The text in brackets is the system's message for the injected EIO.
	expect_logged(m, "file_set_keys.cpp", "file set keys rename fail -1 \\[Input/output error\\]");
}

} // namespace

} // namespace vexo::test::core
