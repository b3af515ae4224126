// The call journal on a scratch folder: every call leaves its line, whatever became of the
// journal between calls of one process, and the faults still number the calls of a function.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "call_journal/call_journal.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::platform {

namespace {

using vexo::platform::journal_enter;

TEST(CallJournal, EveryCallLandsInTheJournalTheFolderHoldsThen)
{
	testkit::TempDir dir;
	const std::string journal = dir / "journal";
	const char *folder = dir.path().c_str();
	struct Step {
		const char *what;
		void (*before)(const std::string &journal);
		const char *expected; // the journal after the call of "f"
	} steps[] = {
		{"a new journal", [](const std::string &) {}, "f\t1\n"},
		{"the same journal", [](const std::string &) {}, "f\t1\nf\t1\n"},
		{"emptied in place", [](const std::string &j) { testkit::write_file(j, ""); }, "f\t1\n"},
		{"removed", [](const std::string &j) { std::filesystem::remove(j); }, "f\t1\n"},
		{"replaced by another file",
		 [](const std::string &j) {
			 testkit::write_file(j + ".new", "g\n");
			 std::filesystem::rename(j + ".new", j);
		 },
		 "g\nf\t1\n"},
	};
	for (auto &s : steps) {
		SCOPED_TRACE(s.what);
		s.before(journal);
		EXPECT_EQ(journal_enter(folder, "f", {"1"}), 0);
		EXPECT_EQ(testkit::read_file(journal), s.expected);
	}

	// A folder at the journal's name: nothing is written and nothing fails.
	std::filesystem::remove(journal);
	ASSERT_EQ(::mkdir(journal.c_str(), 0755), 0);
	EXPECT_EQ(journal_enter(folder, "f", {"1"}), 0);
	EXPECT_TRUE(std::filesystem::is_empty(journal));
}

// Calls in a folder that has not changed for a while know its faults file missing and its
// journal held from the folder's stamp alone; a faults file, a removed journal or a folder at
// the journal's name made after that is still seen by the very next call.
TEST(CallJournal, ASettledFolderStillShowsWhatIsMadeInIt)
{
	testkit::TempDir dir;
	const std::string journal = dir / "journal";
	const std::string folder = dir.path();
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"1"}), 0);
	ASSERT_TRUE(testkit::settle(folder));
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"2"}), 0);
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"3"}), 0);
	EXPECT_EQ(testkit::read_file(journal), "f\t1\nf\t2\nf\t3\n");

	testkit::write_file(dir / "faults", "f 5 0x1D00\n");
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"4"}), 0);
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"5"}), 0x1D00);
	std::filesystem::remove(dir / "faults");
	ASSERT_TRUE(testkit::settle(folder));
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"6"}), 0);
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"7"}), 0);
	EXPECT_EQ(testkit::read_file(journal), "f\t1\nf\t2\nf\t3\nf\t4\nf\t5\nf\t6\nf\t7\n");

	std::filesystem::remove(journal);
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"8"}), 0);
	EXPECT_EQ(testkit::read_file(journal), "f\t8\n");

	std::filesystem::remove(journal);
	ASSERT_EQ(::mkdir(journal.c_str(), 0755), 0);
	ASSERT_TRUE(testkit::settle(folder));
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"9"}), 0);
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"10"}), 0);
	EXPECT_TRUE(std::filesystem::is_empty(journal));
	std::filesystem::remove(journal);
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"11"}), 0);
	EXPECT_EQ(testkit::read_file(journal), "f\t11\n");

	// Without the folder nothing is written and nothing fails, and a folder made again is used.
	std::filesystem::remove_all(folder);
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"12"}), 0);
	ASSERT_TRUE(std::filesystem::create_directory(folder));
	EXPECT_EQ(journal_enter(folder.c_str(), "f", {"13"}), 0);
	EXPECT_EQ(testkit::read_file(journal), "f\t13\n");
}

TEST(CallJournal, FaultsFailTheNthCallOfTheirFunctionAmongOthers)
{
	testkit::TempDir dir;
	const char *folder = dir.path().c_str();
	testkit::write_file(dir / "faults", "f 2 0x1D00\n");
	EXPECT_EQ(journal_enter(folder, "f", {"a"}), 0);
	EXPECT_EQ(journal_enter(folder, "g", {}), 0);
	EXPECT_EQ(journal_enter(folder, "f", {"b\tc"}), 0x1D00);
	EXPECT_EQ(journal_enter(folder, "f", {}), 0);
	EXPECT_EQ(testkit::read_file(dir / "journal"), "f\ta\ng\nf\tb\\tc\nf\n");
}

} // namespace

} // namespace vexo::test::platform
