// The legacy raw backup file in an appliance root: its head, the record walk, the item readers
// against damaged records, and the user and group records restored by name and by uid.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "confbkp_fixture.hpp"
#include "legacy_writer.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/syslog_sink.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp_legacy.h"
#include "vexoos/quota.h"

namespace vexo::test::backup {

namespace {

namespace fs = std::filesystem;

class Legacy : public ::testing::Test {
protected:
	const std::string dir = "/tmp/legacy";
	// This socket carries the engine's log messages, the next one the event texts. Both are
	// members, so they are set up before SetUp runs and before the first engine call.
	testkit::SyslogCapture log{"/dev/log"};
	testkit::SyslogSink events{"/var/run/syslog"};
	VEXO_CONFBKP *ctx = nullptr;

	void SetUp() override
	{
		fs::create_directories(dir);
		for (const char *d : {"/usr/vexo/vexosdk/texts/enu", "/var/lib/vexoos", "/etc.defaults"})
			fs::create_directories(d);
		// The @ marks take the arguments of an event: "limit @1" turns into "limit cat" in the
		// user limit test, so a test can compare the whole text.
		testkit::write_file("/usr/vexo/vexosdk/texts/enu/events",
				    "[12100000]\n12100052=\"limit @1\"\n12100053=\"group limit @1\"\n"
				    "12100014=\"groups failed\"\n12100057=\"@1 @2 to @3\"\n"
				    "12100116=\"quotas failed\"\n");
		testkit::write_file("/etc.defaults/vexoinfo.conf", "maxgroups=\"512\"\n");
	}
	void TearDown() override { close(); }
	// VEXOConfbkpClose leaves the struct itself to its caller, hence the free. ctx is null
	// afterwards, so a test may close early and TearDown can still close again.
	void close()
	{
		if (ctx) {
			EXPECT_EQ(VEXOConfbkpClose(ctx), 0);
			std::free(ctx);
		}
		ctx = nullptr;
	}
	// Writes the raw file and opens the folder.
	VEXO_CONFBKP *open(const std::string &raw, int overwrite = 1)
	{
		testkit::write_file(dir + "/" CONFBKP_V1_FILE_NAME, raw);
		// The context belongs to the fixture. A second open while one is held would lose the
		// first, so a test opens once, or again after a null result.
		return ctx = ConfBkpAllocV1V2(dir.c_str(), overwrite);
	}
	// The files of the folder but the raw file and the user database.
	int others() const
	{
		// What is left to count is the temporary record file: 1 while a context is open, 0 after a
		// failed open or a close.
		int n = 0;
		for (const auto &e : fs::directory_iterator(dir))
			n += e.path().filename() != CONFBKP_V1_FILE_NAME && e.path().filename() != CONFBKP_V1_USER_DB;
		return n;
	}
	// Walks to the next record, expecting its command.
	void next(long want)
	{
		// The ASSERT lines end this helper but not the test that calls it, which goes on with
		// whatever record is current.
		long cmd = 0;
		ASSERT_EQ(ConfBkpGetNextFd(ctx, &cmd), 0);
		ASSERT_EQ(cmd, want);
	}
	// Everything the engine logged so far, one message a line.
	std::string logged()
	{
		std::string out;
		for (const std::string &m : log.messages())
			out += m + "\n";
		return out;
	}
};

TEST_F(Legacy, TheHeadIsCheckedWhenTheFolderOpens)
{
	// The head is a magic of four bytes, a category word and an option word, and the cases break
	// one of them at a time. "VE" stops after 2 bytes of the magic; the third case ends where the
	// option starts, so 0 bytes of it are read.
	const struct {
		std::string raw, line;
	} cases[] = {
		{raw::head(2), "wrong category [2]"},
		{"VEXA" + raw::word(1) + raw::word(0), "wrong magic [VEXA]"},
		{"VEXO" + raw::word(1), "fail to read option 0"},
		{"VE", "fail to read magic 2"},
		{std::string("\x1f\x8b\x08\x00", 4) + "truncated gzip", "wrong magic [?"},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(open(c.raw), nullptr) << c.line;
		EXPECT_NE(logged().find(c.line), std::string::npos) << c.line << "\n" << logged();
		EXPECT_EQ(others(), 0) << "the record file stays behind for " << c.line;
	}
}

TEST_F(Legacy, AHeadOnlyFileEndsTheWalkAtOnceAndCloseRemovesTheRecordFile)
{
	ASSERT_NE(open(raw::head()), nullptr);
	EXPECT_EQ(ctx->pDb, nullptr); // no user database: version 1
	EXPECT_EQ(others(), 1);
	long cmd = 0;
	EXPECT_EQ(ConfBkpGetNextFd(ctx, &cmd), -1);
	close();
	EXPECT_EQ(others(), 0);
}

TEST_F(Legacy, RecordsArriveWholeAndAShorterRecordNeverReadsTheOlderOne)
{
	const std::string big(2488, 'q'); // 2500 payload bytes with the string's 12 bytes of head
	// Four records: a long string, a number, an empty payload, and one that announces 40 bytes but
	// is cut at 30, which leaves 12 of head and 18 of payload.
	const std::string raw = raw::head() + raw::record(0x20, 1, raw::items({big.substr(0, 2487)})) +
				raw::record(0x100, 7, raw::items({5})) + raw::record(0x200, 1, "") +
				raw::record(0x20, 1, std::string(40, 'x')).substr(0, 30);
	ASSERT_NE(open(raw), nullptr);
	next(0x20);
	// 4 bytes of type, 4 of size, 2487 letters and a zero byte make 2496: the record file holds
	// the payload without the record's own head.
	EXPECT_EQ(fs::file_size(ctx->szV1TmpPath), 2496u);
	char *text = nullptr;
	ASSERT_EQ(VEXOSysbkpIReadString(ConfBkpV1fdGet(ctx), &text), 0);
	EXPECT_EQ(std::string(text), big.substr(0, 2487));
	std::free(text);

	next(0x100);
	EXPECT_EQ(ConfBkpV1VersionGet(ctx), 7);
	long value = 0;
	ASSERT_EQ(VEXOSysbkpIReadLong(ConfBkpV1fdGet(ctx), &value), 0);
	EXPECT_EQ(value, 5);
	// The record file held 2496 bytes for the record before. If the shorter record were written
	// over them without cutting the file, this read would find old bytes and not fail.
	EXPECT_EQ(VEXOSysbkpIReadLong(ConfBkpV1fdGet(ctx), &value), -1); // nothing beyond this record

	next(0x200);
	EXPECT_EQ(VEXOSysbkpIReadLong(ConfBkpV1fdGet(ctx), &value), -1);
	// A record cut inside its payload ends the walk.
	long cmd = 0;
	EXPECT_EQ(ConfBkpGetNextFd(ctx, &cmd), -1);
}

TEST_F(Legacy, ItemReadersKeepToTheRecord)
{
	// An item is a type word (1 for a string, 2 for a number), a size word and the content. The
	// size comes from the file, so the readers have to check it: 0x7fffffff and -4 both fail, a
	// size of 0 is an empty string, and a string without its zero byte still comes back
	// terminated.
	const struct {
		std::string payload;
		bool longItem;
		bool ok;
		long value;
		std::string text;
	} cases[] = {
		{raw::items({-1}), true, true, -1, ""},
		{raw::items({std::string("abc")}), true, false, 0, ""}, // a string where a long belongs
		{raw::word(2) + raw::word(4), true, false, 0, ""},     // cut inside the item
		{raw::items({std::string("abc")}), false, true, 0, "abc"},
		{raw::word(1) + raw::word(3) + "abc", false, true, 0, "abc"}, // no zero byte in the item
		{raw::word(1) + raw::word(0), false, true, 0, ""},
		{raw::word(1) + raw::word(0x7fffffff) + "abc", false, false, 0, ""}, // larger than the record
		{raw::word(1) + raw::word(-4) + "abcd", false, false, 0, ""},
	};
	std::string raw = raw::head();
	for (const auto &c : cases)
		raw += raw::record(0x20, 1, c.payload);
	ASSERT_NE(open(raw), nullptr);
	for (const auto &c : cases) {
		next(0x20);
		const int fd = ConfBkpV1fdGet(ctx);
		if (c.longItem) {
			long v = 0;
			EXPECT_EQ(VEXOSysbkpIReadLong(fd, &v), c.ok ? 0 : -1);
			if (c.ok) {
				EXPECT_EQ(v, c.value);
			}
		} else {
			// Null at the start, so the free below is valid also when the read fails and hands out
			// nothing.
			char *t = nullptr;
			EXPECT_EQ(VEXOSysbkpIReadString(fd, &t), c.ok ? 0 : -1) << c.text;
			if (c.ok) {
				EXPECT_EQ(std::string(t), c.text);
			}
			std::free(t);
		}
	}
}

TEST_F(Legacy, ShareRecordsByVersion)
{
	// Version 1 has no FTP word and gives 0. In versions 2 and 3 a word other than zero gives 7
	// (both 3 and 1 do); from version 4 on the word is kept, so 5 stays 5. Version 8 adds the
	// share status.
	const struct {
		int version;
		int ftpWord;
		int ftp;
		int status;
	} cases[] = {{1, 0, 0, 0}, {2, 3, 7, 0}, {3, 1, 7, 0}, {3, 0, 0, 0}, {4, 1, 1, 0}, {7, 5, 5, 0}, {8, 5, 5, 2}};
	std::string raw = raw::head();
	for (const auto &c : cases) {
		std::string p = raw::items({std::string("music"), std::string("/volume1/music"), std::string("songs"),
					    std::string("bob"), std::string("@staff"), std::string(""), 1, 1});
		if (c.version >= 2)
			p += raw::items({c.ftpWord});
		if (c.version > 7)
			p += raw::items({2});
		raw += raw::record(0x20, c.version, p);
	}
	raw += raw::record(0x20, 8, raw::items({std::string("cut"), std::string("/volume1/cut")}));
	ASSERT_NE(open(raw), nullptr);
	// One struct serves all rounds: {3, 0} comes right after {3, 1}, so a 7 left over from the
	// round before would show.
	ConfBkpShareInfo share{};
	for (const auto &c : cases) {
		next(0x20);
		ASSERT_EQ(VEXOSysbkpIReadShare(ConfBkpV1fdGet(ctx), c.version, &share), 0) << c.version;
		EXPECT_EQ(std::string(share.name) + "|" + share.path + "|" + share.description + "|" + share.rwList + "|" +
				  share.roList + "|" + share.denyList,
			  "music|/volume1/music|songs|bob|@staff|");
		EXPECT_EQ(share.FTPPrivilege, c.ftp) << c.version;
		EXPECT_EQ(share.ShareStatus, c.status) << c.version;
	}
	next(0x20);
	// The record stops after the path, so the comment is the first field missing, and the log
	// names it. The struct is destroyed even so, to release what was read before the failure.
	EXPECT_EQ(VEXOSysbkpIReadShare(ConfBkpV1fdGet(ctx), 8, &share), -1);
	EXPECT_NE(logged().find("fail to read share comment"), std::string::npos);
	VEXOConfbkpShareDestory(&share);
}

TEST_F(Legacy, TheShareRecordAnswersEnumAndQueryAndStaysRewound)
{
	lay_accounts({{"admin", 1024}, {"bob", 1030}}, {"users:100:admin,bob", "staff:102:bob"});
	auto share = [](const std::string &name, const std::string &rw) {
		return raw::items({name, "/volume1/" + name, std::string("c"), rw, std::string("@staff"), std::string(""), 1, 1,
				   1, 0});
	};
	// Both records begin with their number of shares. The second announces 3 and holds 1, which
	// the enumeration must report as a failure and not as a short list.
	ASSERT_NE(open(raw::head() + raw::record(0x20, 8, raw::items({2}) + share("music", "bob") + share("video", "bob,ghost")) +
		       raw::record(0x20, 8, raw::items({3}) + share("cut", ""))),
		  nullptr);
	next(0x20);
	VLIBSZLIST *names = VLIBCSzListAlloc(64);
	ASSERT_EQ(VEXOConfbkpShareEnum(ctx, &names), 0);
	EXPECT_EQ(joined(names), "music,video");
	VLIBCSzListFree(names);
	ConfBkpShareInfo info{};
	ASSERT_EQ(VEXOConfbkpShareQuery(ctx, "video", &info), 0) << logged();
	EXPECT_EQ(std::string(info.path), "/volume1/video");
	EXPECT_EQ(std::string(info.roList), "@staff");
	EXPECT_EQ(info.FTPPrivilege, 1);
	VEXOConfbkpShareDestory(&info);
	EXPECT_EQ(VEXOConfbkpShareQuery(ctx, "VIDEO", &info), -1); // names match exactly
	EXPECT_EQ(info.name, nullptr);
	ASSERT_EQ(VEXOConfbkpShareQuery(ctx, "music", &info), 0); // the record was rewound
	VEXOConfbkpShareDestory(&info);
	next(0x20);
	names = VLIBCSzListAlloc(64);
	EXPECT_EQ(VEXOConfbkpShareEnum(ctx, &names), -1); // three announced, one there
	VLIBCSzListFree(names);
}

// Queries in any order answer as a walk from the start of the record would: the first share of
// a name, a damaged share reported by every query that comes to it, and after moving on, the
// next record's shares only.
TEST_F(Legacy, QueriesInAnyOrderAnswerAsAWalkFromTheRecordsStart)
{
	lay_accounts({{"admin", 1024}, {"bob", 1030}}, {"users:100:admin,bob"});
	auto share = [](const std::string &name, const std::string &path) {
		return raw::items({name, path, std::string("c"), std::string("bob"), std::string(""), std::string(""), 1, 1,
				   1, 0});
	};
	// Five shares: "music" twice with different paths, "photo" in fourth place, and a last one cut
	// after its path. A query that finds its name among the first four does not meet the damage.
	const std::string first = raw::items({5}) + share("music", "/volume1/music") + share("video", "/volume1/video") +
				  share("music", "/volume1/again") + share("photo", "/volume1/photo") +
				  raw::items({std::string("cut"), std::string("/volume1/cut")});
	ASSERT_NE(open(raw::head() + raw::record(0x20, 8, first) +
		       raw::record(0x20, 8, raw::items({1}) + share("music", "/volume1/other"))),
		  nullptr);
	next(0x20);
	// Taken once and still used after the second next(), so the test relies on the record file
	// keeping its descriptor from one record to the next.
	const int fd = ConfBkpV1fdGet(ctx);
	auto path_of = [&](const char *name) {
		ConfBkpShareInfo info{};
		const int rc = VEXOConfbkpShareQuery(ctx, name, &info);
		const std::string path = rc == 0 ? std::string(info.path) : "-1";
		VEXOConfbkpShareDestory(&info);
		EXPECT_EQ(::lseek(fd, 0, SEEK_CUR), 0) << name; // rewound for the next reader
		return path;
	};
	auto reported = [&] {
		const std::string text = logged();
		int n = 0;
		for (std::size_t at = text.find("Fail to read share parameters"); at != std::string::npos;
		     at = text.find("Fail to read share parameters", at + 1))
			n++;
		return n;
	};
	EXPECT_EQ(path_of("photo"), "/volume1/photo");
	EXPECT_EQ(path_of("music"), "/volume1/music");
	EXPECT_EQ(path_of("video"), "/volume1/video");
	EXPECT_EQ(reported(), 0);
	// "ghost" is none of the first four, so the search runs into the damaged fifth share and
	// reports it. Asking again must report again: a failure found once may not turn into a silent
	// one.
	EXPECT_EQ(path_of("ghost"), "-1");
	EXPECT_EQ(reported(), 1);
	EXPECT_EQ(path_of("ghost"), "-1");
	EXPECT_EQ(reported(), 2);
	EXPECT_EQ(path_of("music"), "/volume1/music");
	next(0x20);
	EXPECT_EQ(path_of("music"), "/volume1/other");
	// The current record is one whole share, so a missing name ends without a damage report, and
	// "photo" from the record before is no longer found.
	EXPECT_EQ(path_of("photo"), "-1");
	EXPECT_EQ(reported(), 2);
}

TEST_F(Legacy, TheRoutineTable)
{
	EXPECT_EQ(VEXOSysbkpIGetIdx(0x100), 0);
	EXPECT_EQ(VEXOSysbkpIGetIdx(0x200), 1);
	EXPECT_EQ(VEXOSysbkpIGetIdx(0x20), 2);
	EXPECT_EQ(VEXOSysbkpIGetIdx(0x1000000), 3);
	EXPECT_EQ(grgSysRoutine[2].importFn, nullptr);
	EXPECT_EQ(VEXOSysbkpIGetIdx(0x400), -1);
	EXPECT_NE(logged().find("VEXOSysbkpIGetIdx: unknown id [1024]"), std::string::npos);
	// Entries 0 to 3 are the routines; the null description after them marks the end of the table.
	EXPECT_EQ(grgSysRoutine[4].szDesc, nullptr);
}

TEST_F(Legacy, GroupRecordsAndTheAdministratorsCheck)
{
	lay_accounts({{"admin", 1024}, {"bob", 1030}}, {"users:100:admin,bob", "administrators:101:admin"});
	const std::string groups = raw::groups({{"staff", 102, "the staff", {"bob", "carol"}},
						{"administrators", 101, "", {"carol"}}});
	// A member count far beyond the record: the reader fails without sizing anything by it.
	const std::string huge = raw::record(
		0x200, 1, raw::items({1, 1, std::string("g"), 103, std::string(""), 0x7ffffff0}));
	ASSERT_NE(open(raw::head() + groups + groups + huge), nullptr);
	next(0x200);
	ConfBkpGroupInfo **list = nullptr;
	int count = 0;
	ASSERT_EQ(ConfGroupAllocV1(ctx, &list, &count), 0);
	ASSERT_EQ(count, 2);
	EXPECT_EQ(std::string(list[0]->name) + ":" + std::to_string(list[0]->gid) + ":" + list[0]->description + ":" +
			  joined(list[0]->pMembers),
		  "staff:102:the staff:bob,carol");
	ConfGroupFreeV1(list, count);
	next(0x200);
	// With overwrite on, the backup's administrators, carol alone, would take the place of the
	// local ones, so bob would not be among them and the answer is 1.
	EXPECT_EQ(VEXOConfbkpGroupNotAdminV2(ctx, "bob"), 1);
	next(0x200);
	EXPECT_EQ(ConfGroupAllocV1(ctx, &list, &count), -1);
	EXPECT_NE(logged().find("Fail to read group member total namelen"), std::string::npos);
	ctx->isOverwrite = 0;
	EXPECT_EQ(VEXOConfbkpGroupNotAdminV2(ctx, "bob"), 0); // the local group stays
}

TEST_F(Legacy, VersionOneUsersRestoreByName)
{
	// root has uid 0 and daemon2 900, both below the 1024 that a new account's uid must reach; the
	// restore has to leave them alone although the backup holds their names.
	lay_accounts({{"root", 0, "$6$keep$root"},
		      {"admin", 1024, "$6$keep$admin", "admin@here"},
		      {"daemon2", 900, "$6$keep$daemon"},
		      {"carol", 1031, "$6$old$carol"}},
		     {"users:100:admin,carol", "administrators:101:admin"});
	ASSERT_NE(open(raw::head() + raw::users(7, {{.name = "root", .hash = "$6$evil$root"},
						     {.name = "daemon2", .hash = "$6$evil$daemon"},
						     {.name = "admin", .hash = "$6$bkp$admin", .mail = "admin@bkp"},
						     {.name = "bob", .hash = "$6$bkp$bob", .priv = 3},
						     {.name = "carol", .hash = "$6$bkp$carol", .priv = -1},
						     {.name = ""}})),
		  nullptr);
	// In capitals while the account is "admin". The hash of admin must survive the restore, so the
	// operator has to be matched without regard to case.
	ctx->szOpUser = ::strdup("ADMIN");
	next(0x100);
	ASSERT_EQ(VEXOSysbkpUserImport(ctx), 0) << logged();
	// The system's own accounts are never rewritten by name.
	EXPECT_EQ(line_of("/etc/shadow", "root").substr(0, 18), "root:$6$keep$root:");
	EXPECT_EQ(line_of("/etc/shadow", "daemon2").substr(0, 23), "daemon2:$6$keep$daemon:");
	EXPECT_NE(logged().find("skip restoring system account [root]"), std::string::npos);
	// The operating account keeps its password; admin keeps its mail.
	EXPECT_EQ(line_of("/etc/shadow", "admin").substr(0, 20), "admin:$6$keep$admin:");
	EXPECT_EQ(line_of("/etc/vexouser.conf", "admin"), "admin::admin@here");
	// A new account gets a uid of its own and the login hash; its SMB line carries the LAN
	// Manager marker and the second hash.
	EXPECT_EQ(line_of("/etc/shadow", "bob").substr(0, 14), "bob:$6$bkp$bob");
	const std::string bobPasswd = line_of("/etc/passwd", "bob");
	ASSERT_NE(bobPasswd, "");
	EXPECT_GE(std::stoul(bobPasswd.substr(6, bobPasswd.find(':', 6) - 6)), 1024u);
	EXPECT_NE(line_of("/usr/vexo/etc/private/smbpasswd", "bob").find(std::string(kX) + ":0123456789ABCDEF0123456789ABCDEF"),
		  std::string::npos);
	EXPECT_EQ(line_of("/etc/shadow", "carol").substr(0, 18), "carol:$6$bkp$carol");
	// The names in record order with their privilege words.
	VLIBSZLIST *names = nullptr;
	int *priv = nullptr;
	ASSERT_EQ(ConfBkpUserOldAppPrivListGet(ctx, &names, &priv), 0);
	// root and daemon2 were skipped and the empty name was dropped, so they have no place here.
	// priv[i] goes with the i-th name of this list, not with the i-th account of the record.
	EXPECT_EQ(joined(names), "admin,bob,carol");
	EXPECT_EQ(priv[0], 0);
	EXPECT_EQ(priv[1], 3);
	EXPECT_EQ(priv[2], -1);
}

TEST_F(Legacy, UserRecordsWithoutOverwriteAndAtTheLimit)
{
	lay_accounts({{"admin", 1024}, {"carol", 1031, "$6$old$carol"}}, {"users:100:"});
	// Version 6: no privilege word; a record cut inside the second account fails the importer.
	const std::string v6 = raw::users(6, {{.name = "carol", .hash = "$6$bkp$carol"}, {.name = "dan"}});
	// Puts a new head with a size of 60 in front of the first 60 payload bytes; the 12 skips the
	// old head. The walk thus accepts the record, and the damage comes up in the importer.
	const std::string cut = raw::word(0x100) + raw::word(7) + raw::word(60) +
				raw::users(7, {{.name = "eve"}, {.name = "fay"}}).substr(12, 60);
	const std::string limit = raw::users(7, {{.name = "amy"}, {.name = "ben"}, {.name = "cat"}});
	ASSERT_NE(open(raw::head() + v6 + cut + limit, 0), nullptr);
	next(0x100);
	ASSERT_EQ(VEXOSysbkpUserImport(ctx), 0);
	EXPECT_EQ(line_of("/etc/shadow", "carol").substr(0, 18), "carol:$6$old$carol");
	EXPECT_NE(line_of("/etc/passwd", "dan"), "");
	int *priv = nullptr;
	VLIBSZLIST *names = nullptr;
	ASSERT_EQ(ConfBkpUserOldAppPrivListGet(ctx, &names, &priv), 0);
	// carol exists and overwrite is off, so she was not restored and is not listed. dan gets -1,
	// since a version 6 record has no privilege word.
	EXPECT_EQ(joined(names), "dan");
	EXPECT_EQ(priv[0], -1);

	next(0x100);
	EXPECT_EQ(VEXOSysbkpUserImport(ctx), -1);
	// eve stands before the cut and is still not created: the record is read to its end before the
	// first account is written.
	EXPECT_EQ(line_of("/etc/passwd", "eve"), "");

	testkit::write_file("/var/lib/vexoos/accounts", "max_users=5\n"); // admin, carol and dan hold three places
	next(0x100);
	EXPECT_EQ(VEXOSysbkpUserImport(ctx), -1);
	// Three accounts with amy and ben make 5, and cat would be the sixth. The limit is checked
	// before accounts are written, so not even amy, who would fit, is created.
	EXPECT_EQ(line_of("/etc/passwd", "amy"), "");
	EXPECT_NE(logged().find("Unable to restore user[cat] due to user capacity limit"), std::string::npos);
	EXPECT_EQ(event_texts_of(events, 1)[0], "limit cat");
}

TEST_F(Legacy, VersionOneGroupsRestoreByNameWithRenamedMembers)
{
	lay_accounts({{"admin", 1024}, {"bob", 1030}}, {"users:100:admin,bob", "administrators:101:admin", "staff:102:"});
	ASSERT_NE(open(raw::head() + raw::groups({{"staff", 900, "the staff", {"bob"}},
						  {"newgrp", 901, "new", {"admin", "bob"}},
						  {"users", 100, "all", {"zed"}}})),
		  nullptr);
	next(0x200);
	ASSERT_EQ(VEXOSysbkpGroupImport(ctx), 0) << logged();
	// Matched by name: the local gid 102 stays and the backup's 900 is not taken.
	EXPECT_EQ(line_of("/etc/group", "staff"), "staff:x:102:bob");
	const std::string added = line_of("/etc/group", "newgrp");
	EXPECT_NE(added, "");
	EXPECT_EQ(added.substr(added.rfind(':')), ":admin,bob");
	EXPECT_EQ(line_of("/etc/group", "users"), "users:x:100:admin,bob"); // members of "users" stay
	EXPECT_EQ(line_of("/etc/group_desc", "staff"), "staff:the staff");
}

TEST_F(Legacy, VersionTwoUsersTakeTheirUidsFromTheUserDatabase)
{
	lay_accounts({{"admin", 1024}}, {"users:100:admin", "administrators:101:admin"});
	const std::string udb = dir + "/" CONFBKP_V1_USER_DB;
	// The database must lie beside the raw file before open(), since its presence is what sets pDb
	// and makes this a version 2 restore. It maps bob to 1040, the uid that his new account must
	// get.
	sqlite3_tool(udb, "create table user_id_tb(name text, uid int); insert into user_id_tb values('bob', 1040);"
			  "create table group_id_tb(name text, gid int);");
	ASSERT_NE(open(raw::head() + raw::users(7, {{.name = "bob", .hash = "$6$bkp$bob"}})), nullptr);
	ASSERT_NE(ctx->pDb, nullptr);
	ctx->szOpUser = ::strdup("admin");
	ctx->opUid = 1024;
	next(0x100);
	ASSERT_EQ(VEXOSysbkpUserImport(ctx), 0) << logged();
	EXPECT_EQ(line_of("/etc/passwd", "bob").substr(0, 15), "bob:x:1040:100:");
	EXPECT_EQ(line_of("/etc/shadow", "bob").substr(0, 14), "bob:$6$bkp$bob");
	EXPECT_NE(line_of("/usr/vexo/etc/private/smbpasswd", "bob").find(std::string(kX) + ":0123456789ABCDEF"), std::string::npos);
}

TEST_F(Legacy, VersionOneRenamesOnlyTheRestoredAccountThatMustYield)
{
	lay_accounts({{"admin", 1024}, {"carol", 1031, "$6$old$carol"}},
		     {"users:100:admin,carol", "administrators:101:admin"});
	ASSERT_NE(open(raw::head() +
		       raw::users(7, {{.name = "VexolithCMS", .hash = "$6$bkp$cms"}, {.name = "carol", .hash = "$6$bkp$carol"}}) +
		       raw::groups({{"cms", 950, "", {"VexolithCMS", "carol"}}})),
		  nullptr);
	next(0x100);
	ASSERT_EQ(VEXOSysbkpUserImport(ctx), 0) << logged();
	// The backed-up central-management account never takes the reserved name.
	EXPECT_EQ(line_of("/etc/passwd", "VexolithCMS"), "");
	EXPECT_EQ(line_of("/etc/shadow", "VexolithCMS_1").substr(0, 24), "VexolithCMS_1:$6$bkp$cms");
	// The context keeps the new name and the group import below goes by it, so the users have to
	// be restored before the groups. That is how the member VexolithCMS becomes VexolithCMS_1.
	EXPECT_STREQ(ConfBkpRestoreUserRenameGet(ctx, "VexolithCMS"), "VexolithCMS_1");
	EXPECT_EQ(event_texts_of(events, 1)[0], "User VexolithCMS to VexolithCMS_1");
	// An account of the same name is restored onto, by name: it keeps its uid and is not moved aside.
	EXPECT_EQ(line_of("/etc/passwd", "carol").substr(0, 16), "carol:x:1031:100");
	EXPECT_EQ(line_of("/etc/shadow", "carol").substr(0, 18), "carol:$6$bkp$carol");
	EXPECT_EQ(line_of("/etc/passwd", "carol_1"), "");
	next(0x200);
	ASSERT_EQ(VEXOSysbkpGroupImport(ctx), 0) << logged();
	const std::string cms = line_of("/etc/group", "cms");
	EXPECT_EQ(cms.substr(cms.rfind(':')), ":VexolithCMS_1,carol");
}

TEST_F(Legacy, VersionTwoGroupsRestoreByGidWithMembersByUid)
{
	lay_accounts({{"admin", 1024}, {"bobby", 1040}}, {"users:100:admin,bobby", "administrators:101:admin", "devs:103:"});
	// Uid 1040 is "bobby" here and "bob" in the backup; gid 103 is "devs" here and "dev" in the
	// backup. The numbers decide: bobby becomes the member, devs is renamed to dev, and staff is
	// created with the unused gid 102.
	sqlite3_tool(dir + "/" CONFBKP_V1_USER_DB,
		     "create table user_id_tb(name text, uid int); insert into user_id_tb values('bob', 1040);"
		     "create table group_id_tb(name text, gid int); insert into group_id_tb values('staff', 102);"
		     "insert into group_id_tb values('dev', 103);");
	ASSERT_NE(open(raw::head() + raw::groups({{"staff", 102, "the staff", {"bob"}}, {"dev", 103, "developers", {"bob"}}})),
		  nullptr);
	ASSERT_NE(ctx->pDb, nullptr);
	next(0x200);
	ASSERT_EQ(VEXOSysbkpGroupImport(ctx), 0) << logged();
	// The member is the account that holds the backed-up uid now; the group of the backed-up
	// gid takes the backed-up name.
	EXPECT_EQ(line_of("/etc/group", "staff"), "staff:x:102:bobby");
	EXPECT_EQ(line_of("/etc/group", "dev"), "dev:x:103:bobby");
	EXPECT_EQ(line_of("/etc/group", "devs"), "");
	EXPECT_EQ(line_of("/etc/group_desc", "dev"), "dev:developers");
}

// Internal volumes 1 of 4 MiB (device "tmpfs") and 2 of 16 MiB ("tmpfs2") and a restore that
// brings back amy, bob, admin and the central-management account (as VexolithCMS_1).
class LegacyQuota : public Legacy {
protected:
	void SetUp() override
	{
		Legacy::SetUp();
		mount_volume("/volume1", "tmpfs", "4m");
		mount_volume("/volume2", "tmpfs2", "16m");
		lay_accounts({{"admin", 1024}}, {"users:100:admin", "administrators:101:admin"});
	}
	// Opens the raw file of the users and then the quota record, restores the users and walks
	// onto the quota record.
	void restore_then(const std::string &quotaRecord)
	{
		ASSERT_NE(open(raw::head() +
			       raw::users(7, {{.name = "amy"}, {.name = "bob"}, {.name = "admin"}, {.name = "VexolithCMS"}}) +
			       quotaRecord),
			  nullptr);
		next(0x100);
		// The users must come first: the quota import gives quotas to accounts that this restore
		// brought back and needs the new name of VexolithCMS.
		ASSERT_EQ(VEXOSysbkpUserImport(ctx), 0) << logged();
		// Emptied after the users are in, so that the file later holds nothing but what the quota
		// import wrote.
		testkit::write_file("/var/lib/vexoos/quota", "");
		next(0x1000000);
	}
	static std::string quota_file() { return testkit::read_file("/var/lib/vexoos/quota"); }
};

TEST_F(LegacyQuota, RaidEntriesNameTheVolumeAndSkipRaidMembers)
{
	// An entry is a device, a volume number and a quota. The "/dev/md0" entry is passed over,
	// volume 3 does not exist, and "BOB" finds bob in spite of the case. A quota of 0 is written
	// like the others.
	restore_then(raw::quotas(5, 0, {{"amy", {{"/dev/md0", 1, 100}, {"/dev/sdb3", 2, 16}}},
					{"VexolithCMS", {{"/dev/sda3", 1, 3}, {"/dev/sdb3", 2, 0}}},
					{"admin", {{"/dev/sda3", 1, 2}, {"/dev/sdb3", 2, 2}}},
					{"ghost", {{"/dev/sda3", 1, 2}, {"/dev/sdb3", 2, 2}}},
					{"BOB", {{"/dev/sda3", 3, 1}, {"/dev/sdb3", 2, 5}}}}));
	ASSERT_EQ(VEXOSysbkpUserQuotaImport(ctx), 0) << logged();
	// amy's quota of the whole volume is lowered by one; admin and the account the restore did
	// not bring back get none.
	EXPECT_EQ(quota_file(), "amy\ttmpfs2\t15\nVexolithCMS_1\ttmpfs\t3\nVexolithCMS_1\ttmpfs2\t0\nbob\ttmpfs2\t5\n");
	EXPECT_NE(logged().find("user[amy] quota[16] equals or exceeds volume[2]'s total size[16], set quota as[15]"),
		  std::string::npos);
	EXPECT_NE(logged().find("skip restore user[bob] volume[3] quota"), std::string::npos);
}

TEST_F(LegacyQuota, PlainEntriesCountTwoAheadAndFailuresAreReportedAtTheEnd)
{
	// The volume numbers are two ahead here: 4 means volume 2 and 3 means volume 1. The -5 of bob
	// is invalid, but the entry after it is still applied, and the -1 comes at the end.
	restore_then(raw::quotas(4, 0, {{"amy", {{"/dev/sdb", 4, 9}}},
					{"bob", {{"/dev/sda", 3, -5}}},
					{"VexolithCMS", {{"/dev/md1", 3, 2}}}}));
	EXPECT_EQ(VEXOSysbkpUserQuotaImport(ctx), -1);
	EXPECT_EQ(quota_file(), "amy\ttmpfs2\t9\nVexolithCMS_1\ttmpfs\t2\n") << "the failure stops no other entry";
	EXPECT_NE(logged().find("invalid quota[-5] of user[bob] volume[1]"), std::string::npos);
	EXPECT_EQ(event_texts_of(events, 2).back(), "quotas failed");
}

TEST_F(LegacyQuota, AnUnsupportedSystemReadsTheRecordAndACutRecordFails)
{
	const std::string entries = raw::quotas(5, 1, {{"amy", {{"/dev/sda3", 1, 2}}}});
	// Three quota records, one for each import below: a whole one, one that ends after the first
	// user's name, and a whole one again.
	restore_then(entries + raw::record(0x1000000, 5, raw::items({2, 1, 1, std::string("amy")})) +
		     raw::record(0x1000000, 5, raw::items({1, 1, 1, std::string("amy"), std::string("/dev/sda3"), 1, 2})));
	testkit::write_file("/var/lib/vexoos/quota_support", "0\n");
	// Without quota support the record is still read through although nothing is set, so the whole
	// one gives 0 and the cut one gives -1.
	EXPECT_EQ(VEXOSysbkpUserQuotaImport(ctx), 0);
	next(0x1000000);
	EXPECT_EQ(VEXOSysbkpUserQuotaImport(ctx), -1) << "cut inside the first user's entry";
	EXPECT_NE(logged().find("fail to get quota device"), std::string::npos);
	EXPECT_EQ(quota_file(), "");
	// A supported system without a volume.
	testkit::write_file("/var/lib/vexoos/quota_support", "1\n");
	testkit::write_file("/run/vexostorage/volumetab", "");
	// This record is whole and quota support is on again, so the failure comes from the empty
	// volume table.
	next(0x1000000);
	EXPECT_EQ(VEXOSysbkpUserQuotaImport(ctx), -1);
	EXPECT_NE(logged().find("No volume exists"), std::string::npos);
}

} // namespace

} // namespace vexo::test::backup
