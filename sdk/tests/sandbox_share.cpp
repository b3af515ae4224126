// The share record and share database: the stored value byte for byte, keys, enumeration masks,
// the share lock across processes, and the share name rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "account_fixture.hpp"
#include "disk_fixture.hpp"
#include "testkit/kemu.hpp"
#include "testkit/run.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/bdb.h"
#include "vexocore/error.h"
#include "vexocore/lock.h"
#include "vexocore/szlist.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexosdk/share.h"
#include "vexosdk/wins.h"

namespace vexo::test::sdk {

namespace {

using namespace std::string_literals;

struct Rec {
	const char *name;
	const char *path;
	const char *comment = "";
	const char *deny = "";
	const char *rw = "";
	const char *ro = "";
	int status = 0;
	int browseable = 1;
	int ftp = 0;
	int keyLength = 32;
};

VEXOSHARE templ(const Rec &r)
{
	VEXOSHARE t{};
	t.name = const_cast<char *>(r.name);
	t.path = const_cast<char *>(r.path);
	t.comment = const_cast<char *>(r.comment);
	t.denyList = const_cast<char *>(r.deny);
	t.rwList = const_cast<char *>(r.rw);
	t.roList = const_cast<char *>(r.ro);
	t.status = r.status;
	t.browseable = r.browseable;
	t.ftpFlags = r.ftp;
	t.keyLength = r.keyLength;
	return t;
}

// Stores records in a fresh share database.
void store(const std::vector<Rec> &recs)
{
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc"})
		::mkdir(d, 0755);
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(nullptr, db);
	for (auto &r : recs) {
		VEXOSHARE t = templ(r);
		ASSERT_EQ(0, VEXOShareDBSet(db, nullptr, &t)) << r.name << std::hex << " 0x" << VLIBCErrGet();
	}
	VEXOShareDBClose(db);
}

std::string packed(const Rec &r)
{
	VEXOSHARE t = templ(r);
	VEXOSHARE *s = VEXOShareAlloc(&t);
	EXPECT_NE(nullptr, s);
	if (!s)
		return {};
	char *v = VEXOShareDBPack(s);
	std::string out(v, s->size);
	free(v);
	VEXOShareFree(s);
	return out;
}

std::vector<std::string> names_of(unsigned mask)
{
	VLIBSZLIST *l = VLIBCSzListAlloc(512);
	std::vector<std::string> out;
	int n = VEXOShareEnum(&l, mask);
	for (int i = 0; i < n; i++)
		out.push_back(VLIBCSzListGet(l, i));
	VLIBCSzListFree(l);
	if (n < 0)
		out.push_back("<-1>");
	return out;
}

TEST(ShareValue, BytesWithTheTotalCountingItsOwnDigits)
{
	// name, tag, comment, path, three lists, version, browseable, ftp, status, total, key length.
	EXPECT_EQ("a\0v1\0\0/v\0\0\0\0" "2\0" "1\0" "0\0" "0\0" "26\0" "32\0"s, packed({"a", "/v"}));
	EXPECT_EQ("Music\0v1\0Songs\0/volume1/music\0bob\0@admins,Alice\0carl\0" "2\0" "0\0" "5\0" "1064\0" "70\0" "16\0"s,
		  packed({"Music", "/volume1/music", "Songs", "bob", "@admins,Alice", "carl", 1064, 0, 5, 16}));
	// Totals that cross 99 to 100 and 999 to 1000: the digit count of the total is in the total.
	for (std::size_t cb : {95u, 96u, 97u, 98u, 99u, 100u, 101u, 995u, 996u, 997u, 998u, 999u, 1000u}) {
		for (std::size_t pad = 0; pad < 1000; pad++) {
			std::string comment(pad, 'c');
			std::string v = packed({"a", "/v", comment.c_str()});
			if (v.size() != cb)
				continue;
			const char *total = v.data() + v.size() - 3 - std::to_string(cb).size() - 1;
			EXPECT_EQ(std::to_string(cb), total) << cb;
			EXPECT_EQ("32", std::string(v.data() + v.size() - 3)) << cb;
		}
	}
}

TEST(ShareValue, UnpacksEmptyTextsAsEmptyAndRoundTrips)
{
	std::string v = packed({"a", "/v"});
	VEXOSHARE *s = nullptr;
	ASSERT_EQ(0, VEXOShareDBUnPack(v.data(), &s));
	for (char *t : {s->comment, s->denyList, s->rwList, s->roList}) {
		ASSERT_NE(nullptr, t);
		EXPECT_STREQ("", t);
	}
	EXPECT_EQ(v.size(), s->size);
	VEXOSHARE t = templ({"Big", "/volume1/big", "c", "d", "e", "f", 0x3, 0, 7, 16});
	VEXOSHARE *big = VEXOShareAlloc(&t);
	char *bv = VEXOShareDBPack(big);
	ASSERT_EQ(0, VEXOShareDBUnPack(bv, &s)); // reuses and grows the record
	EXPECT_EQ(1, VEXOShareRecordEqual(big, s));
	EXPECT_EQ(2, s->version);
	free(bv);
	VEXOShareFree(big);
	VEXOShareFree(s);
}

TEST(ShareValue, AllocRefusesBadTemplates)
{
	struct Case {
		Rec rec;
		int code;
	} cases[] = {
		{{"a/b", "/volume1/x"}, 0x1200},
		{{"docs", "volume1/docs"}, 0x9A00},
		{{"docs", "/volume1/docs", "line\n[x]\npath = /etc"}, 0x0D00},
		{{"docs", "/volume1/do\rcs"}, 0x0D00},
		{{"docs", "/volume1/docs", "", "a\nb"}, 0x0D00},
		{{"docs", "/volume1/docs", "", "", "a\tb"}, 0x0D00},
		{{"docs", "/volume1/docs", "", "", "", "a\x7f"}, 0x0D00},
		{{"docs", "/volume1/docs", "", "", "", "", 0, -1}, 0x0D00},
	};
	for (auto &c : cases) {
		VEXOSHARE t = templ(c.rec);
		VLIBCErrSet(0);
		EXPECT_EQ(nullptr, VEXOShareAlloc(&t)) << c.rec.name << c.rec.path << c.rec.comment;
		EXPECT_EQ(c.code, VLIBCErrGet()) << c.rec.name << c.rec.path << c.rec.comment;
	}
}

TEST(ShareDatabase, KeysUpperCasedWithTheirNulAndCaseClashRefused)
{
	store({{"music", "/volume1/music", "old"}});
	EXPECT_EQ(k("music") + "v1"s + '\0' + "old"s + '\0', value_of(VEXO_SHARE_DB_PATH, k("MUSIC")).substr(0, 13));
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(nullptr, db);
	VEXOSHARE t = templ({"Music", "/volume1/music", "new"});
	VLIBCErrSet(0);
	EXPECT_EQ(-1, VEXOShareDBSet(db, nullptr, &t));
	EXPECT_EQ(0x1300, VLIBCErrGet());
	EXPECT_EQ(0, VEXOShareDBSet(db, "music", &t));
	t.name = const_cast<char *>("Tunes"); // a rename
	EXPECT_EQ(0, VEXOShareDBSet(db, "MUSIC", &t));
	EXPECT_EQ(0, VEXOShareDBCheckExists(db, "MUSIC", 6, nullptr, 0));
	char v[8];
	EXPECT_EQ(1, VEXOShareDBCheckExists(db, "TUNES", 6, v, sizeof v));
	EXPECT_STREQ("Tunes", v);
	VEXOShareDBClose(db);
	VEXOSHARE *s = nullptr;
	ASSERT_EQ(0, VEXOShareGet("tunes", &s));
	EXPECT_STREQ("Tunes", s->name);
	EXPECT_STREQ("new", s->comment);
	VLIBCErrSet(0);
	EXPECT_EQ(-1, VEXOShareGet("music", &s));
	EXPECT_EQ(0x1400, VLIBCErrGet());
	VEXOShareFree(s);
	char path[15];
	EXPECT_EQ(0, VEXOSharePathGet("TUNES", path, sizeof path));
	EXPECT_STREQ("/volume1/music", path);
	EXPECT_EQ(-1, VEXOSharePathGet("TUNES", path, 14));
}

// A change is made whole or not at all: a rename onto another share's key is refused, and a
// record that cannot be built leaves the old entry, in place and across a rename.
TEST(ShareDatabase, AFailedSetLeavesEveryEntryAsItWas)
{
	store({{"music", "/volume1/music", "songs"}, {"video", "/volume1/video", "films"}});
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(nullptr, db);
	const std::string music = value_of(VEXO_SHARE_DB_PATH, k("MUSIC")), video = value_of(VEXO_SHARE_DB_PATH, k("VIDEO"));
	const struct {
		const char *oldName;
		Rec rec;
		int code;
	} cases[] = {
		{"music", {"Video", "/volume1/music", "taken"}, 0x1300},
		{"ghost", {"video", "/volume1/ghost", "taken"}, 0x1300},
		{"music", {"music", "/volume1/music", "a\tb"}, 0x0D00},
		{"music", {"tunes", "/volume1/music", "", "", "", "", 0, 1, -1}, 0x0D00},
		{"music", {"tu/nes", "/volume1/music"}, 0x1200},
	};
	for (auto &c : cases) {
		VEXOSHARE t = templ(c.rec);
		VLIBCErrSet(0);
		EXPECT_EQ(-1, VEXOShareDBSet(db, c.oldName, &t)) << c.rec.name;
		EXPECT_EQ(c.code, VLIBCErrGet()) << std::hex << c.rec.name;
	}
	VEXOShareDBClose(db);
	EXPECT_EQ(music, value_of(VEXO_SHARE_DB_PATH, k("MUSIC")));
	EXPECT_EQ(video, value_of(VEXO_SHARE_DB_PATH, k("VIDEO")));
	EXPECT_EQ("<missing>", value_of(VEXO_SHARE_DB_PATH, k("TUNES")));
}

TEST(ShareDatabase, EnumerationMasks)
{
	store({{"docs", "/volume1/docs"},
	       {"usbshare1", "/volumeUSB1/usbshare"},
	       {"deep", "/volumeUSB1/usbshare/deep"},
	       {"satashare1", "/volumeSATA1/satashare"},
	       {"cluster", "/volumeGluster1/cluster"},
	       {"locked", "/volume1/locked", "", "", "", "", 0x3},
	       {"open", "/volume1/open", "", "", "", "", 0x2}});
	using V = std::vector<std::string>;
	EXPECT_EQ((V{"deep", "docs"}), names_of(0x1)); // the deep folder is none of the three kinds
	EXPECT_EQ((V{"usbshare1"}), names_of(0x2));
	EXPECT_EQ((V{"satashare1"}), names_of(0x4));
	EXPECT_EQ((V{"cluster"}), names_of(0x8));
	EXPECT_EQ((V{"deep", "docs", "locked"}), names_of(0x101));
	EXPECT_EQ((V{"open"}), names_of(0x200));
	EXPECT_EQ((V{"satashare1", "usbshare1"}), names_of(0x6));
	for (unsigned bad : {0u, 784u}) {
		VLIBCErrSet(0);
		EXPECT_EQ((V{"<-1>"}), names_of(bad));
		EXPECT_EQ(0x0D00, VLIBCErrGet());
	}
	VLIBSZLIST *none = nullptr;
	EXPECT_EQ(-1, VEXOShareEnum(&none, 1));
	// A record that no bit of the mask matches answers -1, and that is no error.
	VEXOSHARE docs = templ({"docs", "/volume1/docs"});
	VLIBCErrSet(0);
	EXPECT_EQ(0, VEXOShareDBEnumTypeMatched(&docs, 0x3));
	EXPECT_EQ(-1, VEXOShareDBEnumTypeMatched(&docs, 0x6));
	EXPECT_EQ(0, VLIBCErrGet());
}

int stop_at_second(const VEXOSHARE *s, void *seen)
{
	int &n = *static_cast<int *>(seen);
	return ++n == 2 ? 2 : (std::strcmp(s->name, "a") == 0 ? 0 : 1);
}

int fail_at_once(const VEXOSHARE *, void *)
{
	return 3;
}

TEST(ShareDatabase, CallbackAnswers)
{
	store({{"a", "/volume1/a"}, {"b", "/volume1/b"}, {"c", "/volume1/c"}});
	VLIBSZLIST *l = VLIBCSzListAlloc(512);
	int seen = 0;
	EXPECT_EQ(1, VEXOShareEnumByCallback(&l, stop_at_second, &seen));
	EXPECT_EQ(2, seen);
	EXPECT_EQ(-1, VEXOShareEnumByCallback(&l, fail_at_once, nullptr));
	VLIBCSzListFree(l);
}

// A child that holds the share lock exclusively until told to let go.
TEST(ShareDatabase, ReadersWaitForTheWriterFiveSeconds)
{
	store({{"docs", "/volume1/docs"}});
	int ready[2], go[2];
	ASSERT_EQ(0, pipe(ready));
	ASSERT_EQ(0, pipe(go));
	pid_t pid = fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		VLIBCFileLockCloseAll();
		char c = VLIBCFileLock(VLIBC_LOCK_SMB | VLIBC_LOCK_EX_NB, 5) == 0 ? 'y' : 'n';
		(void)!write(ready[1], &c, 1);
		(void)!read(go[0], &c, 1);
		_exit(0);
	}
	char c = 0;
	ASSERT_EQ(1, read(ready[0], &c, 1));
	ASSERT_EQ('y', c);
	// The readers' pauses pass on this process's virtual clock.
	testkit::kemu_configure("sleep virtual\n");
	VEXOSHARE *s = nullptr;
	const time_t t0 = time(nullptr);
	VLIBCErrSet(0);
	EXPECT_EQ(-1, VEXOShareGet("docs", &s));
	EXPECT_EQ(0x0400, VLIBCErrGet());
	EXPECT_GE(time(nullptr) - t0, 5);
	VLIBSZLIST *l = VLIBCSzListAlloc(512);
	EXPECT_EQ(-1, VEXOShareEnum(&l, 1));
	EXPECT_EQ(0x0400, VLIBCErrGet());
	(void)!write(go[1], "x", 1);
	int st = 0;
	waitpid(pid, &st, 0);
	EXPECT_EQ(1, VEXOShareEnum(&l, 1)); // the lock is free again, and readers share it
	ASSERT_EQ(0, VEXOShareGet("docs", &s));
	VLIBCSzListFree(l);
	VEXOShareFree(s);
}

TEST(ShareRecord, FlagAccessorsAndEncryptionWords)
{
	VEXOSHARE t = templ({"a", "/v"});
	int v = -1;
	t.status = 0x1;
	EXPECT_EQ(0, VLIBShareIsEncryptedGet(&t, &v));
	EXPECT_EQ(0, v);
	t.status = 0x3;
	EXPECT_EQ(0, VLIBShareIsEncryptedGet(&t, &v));
	EXPECT_EQ(1, v);
	EXPECT_EQ(0, VLIBShareRecycleStatusSet(&t, 1));
	EXPECT_EQ(0, VLIBShareRecycleAdminOnlyStatusSet(&t, 1));
	EXPECT_EQ(0, VLIBShareRecycleAdminOnlyStatusSet(&t, 2)); // any other value clears
	EXPECT_EQ(0x103, t.status);
	EXPECT_EQ(-1, VLIBShareRecycleStatusSet(nullptr, 1));
	EXPECT_EQ(-1, VLIBShareACLStatusGet(&t, nullptr));
	struct {
		int status;
		const char *word;
	} words[] = {{0, "normal"}, {0x40, "normal"}, {0x3, "encrypt"}, {0x2, "decrypt"}, {0x6, "decrypt"}, {0x8, "other"}, {0x1, "other"}};
	char buf[16];
	for (auto &w : words) {
		t.status = w.status;
		EXPECT_EQ(0, VEXOShareEncStatusName(&t, buf, sizeof buf));
		EXPECT_STREQ(w.word, buf) << w.status;
	}
	t.path = const_cast<char *>("");
	EXPECT_EQ(nullptr, VLIBSharePathGet(&t));
	EXPECT_STREQ("a", VLIBShareNameGet(&t));
}

TEST(ShareNames, RulesAndClasses)
{
	struct {
		const char *name;
		int valid, check, type;
	} cases[] = {
		{"Music Box", 1, 1, 0},
		{"my_share-2.old", 1, 1, 0},
		{" lead", 0, 0, 0},
		{"-lead", 0, 0, 0},
		{"trail ", 0, 0, 0},
		{"a/b", 0, 0, 0},
		{"Lost+Found", 0, 0, 0},
		{"abcdefghijklmnopqrstuvwxyzabcdef", 1, 1, 0},
		{"abcdefghijklmnopqrstuvwxyzabcdefg", 0, 0, 0},
		{"\xc3\xa9t\xc3\xa9", 1, 1, 0},
		{"..", 1, 0, 0x2},
		{"Global", 1, 0, 0},
		{"global", 1, 0, 0x2},
		{"usbshare1", 1, 1, 0xA},
		{"satashare1-2", 1, 1, 0x12},
		{"photo", 1, 1, 0x1},
		{"a@b", 0, 0, 0x2},
		{"@docs@", 0, 0, 0},
		{"", 0, 0, 0},
	};
	for (auto &c : cases) {
		EXPECT_EQ(c.valid, VEXOShareNameIsValid(c.name)) << c.name;
		EXPECT_EQ(c.check, VEXOShareNameCheck(c.name)) << c.name;
		EXPECT_EQ(c.type, VEXOShareNameTypeGet(c.name)) << c.name;
	}
	std::string longUtf8;
	for (int i = 0; i < 32; i++)
		longUtf8 += "\xc3\xa9";
	EXPECT_EQ(1, VEXOShareNameIsValid(longUtf8.c_str()));
	EXPECT_EQ(0, VEXOShareNameIsValid((longUtf8 + "a").c_str()));
	EXPECT_EQ(-1, VEXOShareNameTypeGet(nullptr));
	for (const char *n : {"@", "@docs@", "@a@b@"})
		EXPECT_EQ(1, IsEncryptionShareName(n)) << n;
	for (const char *n : {"docs@", "@docs", "a@b", ""})
		EXPECT_EQ(0, IsEncryptionShareName(n)) << n;
	EXPECT_EQ(1, VEXOShareIsDefaultShareName("NETBACKUP"));
	EXPECT_EQ(0, VEXOShareIsDefaultShareName("netbackups"));
	EXPECT_EQ(0x20, VEXOShareIsDefaultMediaShare("Homes"));
	EXPECT_EQ(0, VEXOShareIsDefaultMediaShare("home"));
	EXPECT_EQ(0, VEXOShareIsDefaultMediaShare("web"));
	EXPECT_EQ(1, VEXOShareSectionTypeGet("PRINTERS"));
	EXPECT_EQ(0, VEXOShareSectionTypeGet("homes"));
	EXPECT_EQ(-1, VEXOShareSectionTypeGet(nullptr));
}

TEST(ShareNames, BytesAboveAsciiMustFormUtf8Characters)
{
	const struct {
		const char *what, *name;
		int valid;
	} cases[] = {
		{"two-byte", "caf\xc3\xa9", 1},
		{"three-byte", "\xe5\x85\xb1\xe6\x9c\x89", 1},
		{"four-byte", "pics \xf0\x9f\x98\x80", 1},
		{"no UTF-8 at all", "\xff\xfe", 0},
		{"overlong dots", "\xc0\xae\xc0\xae", 0},
		{"overlong three-byte slash", "a\xe0\x80\xaf" "b", 0},
		{"surrogate", "x\xed\xa0\x80", 0},
		{"above U+10FFFF", "\xf4\x90\x80\x80", 0},
		{"five-byte form", "\xf8\x88\x80\x80\x80", 0},
		{"cut at the end", "caf\xc3", 0},
		{"stray continuation", "\x80" "abc", 0},
		{"continuation missing", "a\xc3(b", 0},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.valid, VEXOShareNameIsValid(c.name)) << c.what;
		EXPECT_EQ(c.valid, VEXOShareNameCheck(c.name)) << c.what;
	}
}

TEST(ShareNames, EveryNameExternalOnAUsbStation)
{
	platform("plugarium=\"yes\"\n");
	EXPECT_EQ(0x8, VEXOShareNameTypeGet("docs"));
	EXPECT_EQ(0x9, VEXOShareNameTypeGet("photo"));
}

constexpr const char *kConf = "/usr/vexo/etc/smb.conf";

// The fixed lines of a share with no flags, from the comment line on.
std::string plain_tail(const std::string &ro, const std::string &rw)
{
	return "\tfileindex=no\n\tmediaindex=no\n\tedit vexoacl=no\n\twin share=no\n\tskip smb perm=no\n"
	       "\tenable recycle bin=no\n\trecycle bin admin only=no\n\thide unreadable=no\n"
	       "\tftp disable list=no\n\tftp disable modify=no\n\tftp disable download=no\n"
	       "\tread list=nobody," + ro + "nobody\n\twrite list=nobody," + rw + "nobody\n\twriteable=yes\n";
}

int dump()
{
	VEXOSHAREDB *db = VEXOShareDBOpen();
	EXPECT_NE(nullptr, db);
	int ret = VEXOShareDBDump(db);
	VEXOShareDBClose(db);
	return ret;
}

// A share whose comment and deny list hold line breaks, stored straight into the database, past
// the checks of the record allocation.
void store_raw_line_breaks()
{
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc"})
		::mkdir(d, 0755);
	VLIBBDB *raw = VLIBCBdbOpen(VEXO_SHARE_DB_PATH, O_RDWR | O_CREAT, 0);
	ASSERT_NE(nullptr, raw);
	const std::string v = "x\0v1\0\n[x]\npath = /etc\0/volume1/x\0a\nb\0\0\0" "2\0" "1\0" "0\0" "0\0" "53\0" "32\0"s;
	EXPECT_EQ(0, VLIBCBdbSet(raw, "X", 2, v.data(), static_cast<int>(v.size())));
	VLIBCBdbClose(raw);
}

// The names of a comma-separated list, sorted.
std::vector<std::string> sorted_names(const std::string &list)
{
	std::vector<std::string> names;
	for (std::size_t at = 0; at <= list.size();) {
		std::size_t c = list.find(',', at);
		c = c == std::string::npos ? list.size() : c;
		names.push_back(list.substr(at, c - at));
		at = c + 1;
	}
	std::sort(names.begin(), names.end());
	return names;
}

TEST(SmbConf, ReservedSectionsFirstThenSharesInKeyOrder)
{
	store({{"zeta", "/volume1/zeta", "last one"},
	       {"Alpha", "/volume1/alpha", "first", "eve", "b,c", "a,b", 0x8 | 0x40 | 0x100, 0, 0x5}});
	testkit::write_file(kConf, "[global]\n\tworkgroup = HOUSE\n[old]\n\tpath = /volume1/old\n[printers]\n\tpath = /var/spool\n");
	ASSERT_EQ(0, dump());
	const std::string conf = testkit::read_file(kConf);
	const std::string alpha = "[Alpha]\n\tforbidden=nobody,eve,nobody\n\tinvalid users=nobody,@users,nobody\n";
	const std::string expected =
		"\n[global]\n\tworkgroup = HOUSE\n[printers]\n\tpath = /var/spool\n" + alpha;
	ASSERT_EQ(expected, conf.substr(0, expected.size()));
	// The valid users are a, b and c once each, in the hash's order.
	std::string rest = conf.substr(expected.size());
	ASSERT_EQ(0u, rest.find("\tvalid users=nobody,"));
	std::string valid = rest.substr(20, rest.find('\n') - 20);
	ASSERT_EQ(",nobody", valid.substr(valid.size() - 7));
	valid.resize(valid.size() - 7);
	EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), sorted_names(valid));
	rest = rest.substr(rest.find('\n') + 1);
	EXPECT_EQ("\tcomment=\"first\"\n\tpath=/volume1/alpha\n\tguest ok=yes\n\tbrowseable=no\n"
		  "\tfileindex=yes\n\tmediaindex=no\n\tedit vexoacl=no\n\twin share=no\n\tskip smb perm=no\n"
		  "\tenable recycle bin=yes\n\trecycle bin admin only=no\n\thide unreadable=no\n"
		  "\tftp disable list=yes\n\tftp disable modify=no\n\tftp disable download=yes\n"
		  "\tread list=nobody,a,b,nobody\n\twrite list=nobody,b,c,nobody\n\twriteable=yes\n"
		  "[zeta]\n\tinvalid users=nobody,nobody\n\tvalid users=nobody,nobody\n\tcomment=\"last one\"\n"
		  "\tpath=/volume1/zeta\n\tguest ok=yes\n\tbrowseable=yes\n" + plain_tail("", ""),
		  rest);
	EXPECT_FALSE(testkit::exists("/usr/vexo/etc/smb.conf.tmp"));

	// A reserved section named twice is copied once, from its first header; one without pairs
	// keeps its header.
	testkit::write_file(kConf, "[global]\n\ta = 1\n[printers]\n[global]\n\ta = 2\n");
	ASSERT_EQ(0, dump());
	EXPECT_EQ(0u, testkit::read_file(kConf).find("\n[global]\n\ta = 1\n[printers]\n[Alpha]\n"));

	// A commented-out setting is copied; a key that would read as a header fails the run and
	// leaves the file as it was.
	testkit::write_file(kConf, "[global]\n#security = share\n");
	ASSERT_EQ(0, dump());
	EXPECT_EQ(0u, testkit::read_file(kConf).find("\n[global]\n\t#security = share\n[Alpha]\n"));
	const std::string odd = "[global]\n  [x = y\n";
	testkit::write_file(kConf, odd);
	EXPECT_EQ(-1, dump());
	EXPECT_EQ(odd, testkit::read_file(kConf));
	EXPECT_FALSE(testkit::exists("/usr/vexo/etc/smb.conf.tmp"));
}

// Every regeneration in one process follows the records as they stand: a changed record gets its
// new section, the others stay as they were, a removed one is gone and a new one appears.
TEST(SmbConf, RegenerationsFollowChangedAddedAndRemovedRecords)
{
	::unlink(VEXO_SHARE_DB_PATH);
	store({{"alpha", "/volume1/alpha", "one"}, {"beta", "/volume1/beta", "two"}});
	testkit::write_file(kConf, "[global]\n\tworkgroup = HOUSE\n");
	ASSERT_EQ(0, dump());
	const std::string before = testkit::read_file(kConf);
	ASSERT_NE(std::string::npos, before.find("\tcomment=\"one\"\n"));

	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(nullptr, db);
	VEXOSHARE changed = templ({"alpha", "/volume1/alpha", "uno"});
	ASSERT_EQ(0, VEXOShareDBSet(db, "alpha", &changed));
	VEXOShareDBClose(db);
	ASSERT_EQ(0, dump());
	const std::string one = "\tcomment=\"one\"\n";
	std::string expected = before;
	expected.replace(expected.find(one), one.size(), "\tcomment=\"uno\"\n");
	EXPECT_EQ(expected, testkit::read_file(kConf));
	// The reserved sections follow smb.conf as another writer leaves it, at the same size too.
	std::string edited = expected;
	edited.replace(edited.find("HOUSE"), 5, "GARDN");
	testkit::write_file(kConf, edited);
	ASSERT_EQ(0, dump());
	EXPECT_EQ(edited, testkit::read_file(kConf));

	db = VEXOShareDBOpen();
	ASSERT_NE(nullptr, db);
	ASSERT_EQ(0, VEXOShareDBDelete(db, "beta"));
	VEXOShareDBClose(db);
	store({{"gamma", "/volume1/gamma", "three"}});
	ASSERT_EQ(0, dump());
	const std::string after = testkit::read_file(kConf);
	EXPECT_EQ(std::string::npos, after.find("[beta]"));
	EXPECT_NE(std::string::npos, after.find("\tcomment=\"uno\"\n"));
	EXPECT_NE(std::string::npos, after.find("[gamma]\n"));
}

// Another writer's edit of the reserved sections, made right after a regeneration at the same
// size, is in the next one whichever way it reaches smb.conf: written in place, through a shared
// map (no write call at all), or in a file whose time lies in the past moved over it.
TEST(SmbConf, AnEditRightAfterARegenerationIsKeptHoweverItIsWritten)
{
	::unlink(VEXO_SHARE_DB_PATH);
	store({{"alpha", "/volume1/alpha", "one"}});
	testkit::write_file(kConf, "[global]\n\tworkgroup = HOUSE\n");
	const struct {
		const char *how, *workgroup;
		std::function<void(const std::string &)> write;
	} ways[] = {
		{"in place", "GARDN", [](const std::string &text) { testkit::write_file(kConf, text); }},
		{"through a map", "FIELD",
		 [](const std::string &text) {
			 const int fd = ::open(kConf, O_RDWR | O_CLOEXEC);
			 ASSERT_LE(0, fd);
			 void *map = ::mmap(nullptr, text.size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
			 ASSERT_NE(MAP_FAILED, map);
			 std::memcpy(map, text.data(), text.size());
			 ::munmap(map, text.size());
			 ::close(fd);
		 }},
		{"moved over it", "WOODS",
		 [](const std::string &text) {
			 const std::string other = std::string(kConf) + ".other";
			 testkit::write_file(other, text);
			 const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
			 ASSERT_EQ(0, ::utimensat(AT_FDCWD, other.c_str(), past, 0));
			 ASSERT_EQ(0, ::rename(other.c_str(), kConf));
		 }},
	};
	std::string workgroup = "HOUSE";
	for (const auto &way : ways) {
		ASSERT_EQ(0, dump()) << way.how;
		std::string edited = testkit::read_file(kConf);
		const std::size_t at = edited.find(workgroup);
		ASSERT_NE(std::string::npos, at) << way.how;
		edited.replace(at, workgroup.size(), way.workgroup);
		workgroup = way.workgroup;
		way.write(edited);
		ASSERT_EQ(0, dump()) << way.how;
		EXPECT_EQ(edited, testkit::read_file(kConf)) << way.how;
	}
}

// What a process that has made no regeneration before writes: every section formatted anew.
std::string fresh_dump()
{
	const pid_t pid = ::fork();
	if (pid == 0)
		::_exit(dump() == 0 ? 0 : 1);
	int status = 0;
	EXPECT_EQ(pid, ::waitpid(pid, &status, 0));
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
	return testkit::read_file(kConf);
}

void set_comment(const char *name, const char *comment)
{
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(nullptr, db);
	const std::string path = std::string("/volume1/") + name;
	VEXOSHARE changed = templ({name, path.c_str(), comment});
	EXPECT_EQ(0, VEXOShareDBSet(db, name, &changed)) << name;
	VEXOShareDBClose(db);
}

void raw_record(const char *key, const std::string *value)
{
	VLIBBDB *raw = VLIBCBdbOpen(VEXO_SHARE_DB_PATH, O_RDWR, 0);
	ASSERT_NE(nullptr, raw);
	if (value)
		EXPECT_EQ(0, VLIBCBdbSet(raw, key, static_cast<int>(std::strlen(key) + 1), value->data(),
					 static_cast<int>(value->size())));
	else
		EXPECT_EQ(0, VLIBCBdbDelete(raw, key, static_cast<int>(std::strlen(key) + 1)));
	VLIBCBdbClose(raw);
}

// A regeneration after any change writes what a fresh process writes: sections that grow or
// shrink, come or go, reserved sections of another length, and a walk that stopped half way.
TEST(SmbConf, EveryRegenerationIsWhatAFreshProcessWrites)
{
	::unlink(VEXO_SHARE_DB_PATH);
	store({{"alpha", "/volume1/alpha", "a"}, {"beta", "/volume1/beta", "b"}, {"gamma", "/volume1/gamma", "c"},
	       {"delta", "/volume1/delta", "d"}, {"eps", "/volume1/eps", "e"}, {"zeta", "/volume1/zeta", "f"}});
	testkit::write_file(kConf, "[global]\n\tworkgroup = HOUSE\n");
	ASSERT_EQ(0, dump());
	const std::string bad = "not a share record";
	const struct {
		const char *what;
		std::function<void()> change;
		bool fails = false;
	} steps[] = {
		{"a longer section", [] { set_comment("gamma", "a much longer comment than before"); }},
		{"a shorter one and a longer one",
		 [] {
			 set_comment("gamma", "c");
			 set_comment("alpha", "longer");
		 }},
		{"a removed one",
		 [] {
			 VEXOSHAREDB *db = VEXOShareDBOpen();
			 EXPECT_EQ(0, VEXOShareDBDelete(db, "beta"));
			 VEXOShareDBClose(db);
		 }},
		{"an added one", [] { store({{"theta", "/volume1/theta", "t"}}); }},
		{"longer reserved sections",
		 [] { testkit::write_file(kConf, "\n[printers]\n\tpath = /var/spool\n" + testkit::read_file(kConf)); }},
		{"a record that cannot be read", [&] { raw_record("broken", &bad); }, true},
		{"the walk after it",
		 [&] {
			 raw_record("broken", nullptr);
			 set_comment("eps", "after the stop");
		 }},
	};
	for (const auto &step : steps) {
		step.change();
		if (step.fails) {
			EXPECT_EQ(-1, dump()) << step.what;
			continue;
		}
		ASSERT_EQ(0, dump()) << step.what;
		const std::string made = testkit::read_file(kConf);
		EXPECT_EQ(fresh_dump(), made) << step.what;
	}
}

TEST(SmbConf, EncryptionRows)
{
	struct {
		int status, browseable, keyLength;
		const char *lines;
	} rows[] = {
		{0x2, 1, 32, "\tbrowseable=yes\n\tencryption=yes\n\tlenEncKey=32\n"},
		{0x2, 0, 16, "\tbrowseable=no\n\tencryption=hide\n\tlenEncKey=16\n"},
		{0x3, 1, 32, "\tbrowseable=no\n\tencryption=show\n\tlenEncKey=32\n"},
		{0x7, 0, 16, "\tbrowseable=no\n\tencryption=no\n\tautodecrypt=yes\n\tlenEncKey=16\n"},
		{0x4, 0, 16, "\tbrowseable=no\n"},
	};
	for (auto &r : rows) {
		::unlink(VEXO_SHARE_DB_PATH);
		store({{"s", "/volume1/s", "", "", "", "", r.status, r.browseable, 0, r.keyLength}});
		testkit::write_file(kConf, "[global]\n\tworkgroup = HOUSE\n");
		ASSERT_EQ(0, dump());
		EXPECT_EQ("\n[global]\n\tworkgroup = HOUSE\n[s]\n\tinvalid users=nobody,nobody\n\tvalid users=nobody,nobody\n"
			  "\tcomment=\"\"\n\tpath=/volume1/s\n\tguest ok=yes\n" + std::string(r.lines) + plain_tail("", ""),
			  testkit::read_file(kConf))
			<< r.status;
	}
}

TEST(SmbConf, StoredLineBreaksNeverReachTheFile)
{
	store_raw_line_breaks();
	testkit::write_file(kConf, "[global]\n\tworkgroup = HOUSE\n");
	ASSERT_EQ(0, dump());
	const std::string conf = testkit::read_file(kConf);
	EXPECT_NE(std::string::npos, conf.find("\tcomment=\" [x] path = /etc\"\n"));
	EXPECT_NE(std::string::npos, conf.find("\tinvalid users=nobody,a b,nobody\n"));
	int sections = 0, lines = 0;
	for (std::size_t at = 0; at < conf.size(); at = conf.find('\n', at) + 1) {
		sections += conf[at] == '[';
		lines++;
	}
	EXPECT_EQ(2, sections);
	EXPECT_EQ(24, lines) << conf; // the blank line, the reserved section and its pair, and 21 share lines
}

// What the caller stored through the handle it still holds is in the new file: the database is
// read through another handle once the caller's is synced, or through the caller's where the sync
// or the second open fails.
TEST(SmbConf, WhatTheOpenHandleStoredIsInTheFile)
{
	::unlink(VEXO_SHARE_DB_PATH);
	store({{"alpha", "/volume1/alpha", "one"}, {"beta", "/volume1/beta", "two"}});
	for (const std::string rule : {"", "fail open 1 EACCES path=vexoshare.db", "fail write 1 EIO count=0 path=vexoshare.db"}) {
		testkit::write_file(kConf, "[global]\n\tworkgroup = HOUSE\n");
		VEXOSHAREDB *db = VEXOShareDBOpen();
		ASSERT_NE(nullptr, db);
		const std::string comment = "stored before " + (rule.empty() ? std::string("no failure") : rule);
		VEXOSHARE changed = templ({"alpha", "/volume1/alpha", comment.c_str()});
		ASSERT_EQ(0, VEXOShareDBSet(db, "alpha", &changed));
		testkit::kemu_configure(rule + "\n");
		EXPECT_EQ(0, VEXOShareDBDump(db)) << rule;
		testkit::kemu_configure("");
		VEXOShareDBClose(db);
		const std::string conf = testkit::read_file(kConf);
		EXPECT_NE(std::string::npos, conf.find("[alpha]\n")) << rule;
		EXPECT_NE(std::string::npos, conf.find("\tcomment=\"" + comment + "\"\n")) << rule;
		EXPECT_NE(std::string::npos, conf.find("\tcomment=\"two\"\n")) << rule;
	}
}

TEST(SmbConf, AFailedDumpLeavesTheFileAsItWas)
{
	store({{"docs", "/volume1/docs"}});
	// No reserved section to read: the run fails before the walk.
	testkit::write_file(kConf, "");
	EXPECT_EQ(-1, dump());
	EXPECT_EQ("", testkit::read_file(kConf));
	EXPECT_FALSE(testkit::exists("/usr/vexo/etc/smb.conf.tmp"));
	// A stale temporary survives once, as the backup.
	testkit::write_file(kConf, "[global]\n\ta = b\n");
	testkit::write_file("/usr/vexo/etc/smb.conf.tmp", "stale");
	EXPECT_EQ(0, dump());
	EXPECT_EQ("stale", testkit::read_file("/usr/vexo/etc/smb.conf.tmp.bak"));
	VLIBCErrSet(0);
	EXPECT_EQ(-1, VEXOShareDBDump(nullptr));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
}

TEST(SmbConf, AnInjectedFailureLeavesTheFileAsItWas)
{
	store({{"docs", "/volume1/docs"}});
	const std::string before = "[global]\n\ta = b\n[old]\n\tpath = /volume1/old\n";
	for (const char *rule : {"fail open 1 EACCES path=smb.conf.tmp", "fail write 1 ENOSPC path=smb.conf.tmp",
				 "fail fsync 1 EIO path=smb.conf.tmp", "fail rename 1 EIO path=smb.conf.tmp"}) {
		testkit::write_file(kConf, before);
		testkit::kemu_configure(std::string(rule) + "\n");
		EXPECT_EQ(-1, dump()) << rule;
		testkit::kemu_configure("");
		EXPECT_EQ(before, testkit::read_file(kConf)) << rule;
		EXPECT_FALSE(testkit::exists("/usr/vexo/etc/smb.conf.tmp")) << rule;
	}
}

// A file of many pieces is written as the walk makes it: the file that takes smb.conf's name
// holds every section, and a failure of a later piece leaves smb.conf as it was.
TEST(SmbConf, ALargeFileComesWholeOrNotAtAll)
{
	std::string users;
	for (int i = 0; i < 2000; i++)
		users += (i ? ",user" : "user") + std::to_string(i);
	std::vector<std::string> names, paths;
	for (int i = 0; i < 64; i++) {
		names.push_back("share" + std::to_string(i));
		paths.push_back("/volume1/" + names.back());
	}
	std::vector<Rec> recs;
	for (std::size_t i = 0; i < names.size(); i++)
		recs.push_back({.name = names[i].c_str(), .path = paths[i].c_str(), .ro = users.c_str()});
	store(recs);
	const std::string before = "[global]\n\ta = b\n";
	testkit::write_file(kConf, before);
	testkit::kemu_configure("fail write 3 ENOSPC path=smb.conf.tmp\n");
	EXPECT_EQ(-1, dump());
	testkit::kemu_configure("");
	EXPECT_EQ(before, testkit::read_file(kConf));
	EXPECT_FALSE(testkit::exists("/usr/vexo/etc/smb.conf.tmp"));

	testkit::kemu_configure("trace write\n");
	std::filesystem::remove("/.testkit/kemu.trace");
	ASSERT_EQ(0, dump());
	testkit::kemu_configure("");
	int writes = 0;
	for (const std::string &l : testkit::read_lines("/.testkit/kemu.trace"))
		writes += l.find("/usr/vexo/etc/smb.conf.tmp") != std::string::npos;
	EXPECT_GE(writes, 3);
	const std::string conf = testkit::read_file(kConf);
	for (const std::string &n : names) { // each once, in the database's order
		const std::size_t at = conf.find("\n[" + n + "]\n");
		ASSERT_NE(std::string::npos, at) << n;
		EXPECT_EQ(std::string::npos, conf.find("\n[" + n + "]\n", at + 1)) << n;
	}
	EXPECT_EQ(0u, conf.rfind("\n[global]\n\ta = b\n", 0));
	EXPECT_EQ(conf.size() - std::strlen("\twriteable=yes\n"), conf.rfind("\twriteable=yes\n"));
}

// The whole new file is on disk before it takes the old one's name: a power cut leaves the old
// file or the new one, never a short one.
TEST(SmbConf, TheNewFileIsSyncedWholeBeforeTheRename)
{
	store({{"docs", "/volume1/docs"}, {"music", "/volume1/music"}});
	testkit::write_file(kConf, "[global]\n\ta = b\n[homes]\n\tpath = /var/services/homes\n");
	testkit::kemu_configure("trace write\ntrace fsync\ntrace rename\n");
	std::filesystem::remove("/.testkit/kemu.trace");
	ASSERT_EQ(0, dump());
	testkit::kemu_configure("");
	std::vector<std::string> tmp; // what happened to the temporary file, in order
	for (const std::string &l : testkit::read_lines("/.testkit/kemu.trace"))
		if (l.find("/usr/vexo/etc/smb.conf.tmp") != std::string::npos)
			tmp.push_back(l.substr(0, l.find(' ')));
	ASSERT_FALSE(tmp.empty());
	EXPECT_EQ("rename", tmp.back());
	ASSERT_GE(tmp.size(), 3u);
	EXPECT_EQ("fsync", tmp[tmp.size() - 2]);
	EXPECT_EQ("write", tmp[tmp.size() - 3]);
}

TEST(SmbConf, RemoveSameUsers)
{
	char list[] = "b,a,,b,c,a,";
	EXPECT_EQ(1, RemoveSameUsers(list));
	EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), sorted_names(list));
	char empty[] = ",,";
	EXPECT_EQ(0, RemoveSameUsers(empty));
	EXPECT_STREQ("", empty);
	char cased[] = "A,a";
	EXPECT_EQ(1, RemoveSameUsers(cased));
	EXPECT_EQ(3u, std::strlen(cased));
	EXPECT_EQ(-1, RemoveSameUsers(nullptr));
}

TEST(SharePaths, LocationsVolumesAndEncryptedStores)
{
	struct {
		const char *path;
		int loc;
		const char *vol;
	} cases[] = {
		{"/volume1/docs", 1, "/volume1"},
		{"/volumeX1/docs", 1, "/volumeX1"},
		{"/volumeUSB1/usbshare/a", 2, "/volumeUSB1/usbshare"},
		{"/volumeUSB1/usbshare/@sharebin/a", 3, "/volumeUSB1/usbshare"},
		{"/volumeGluster1/c", 4, "/volumeGluster1"},
		{"/srv/x", 0, nullptr},
	};
	char vol[64];
	for (auto &c : cases) {
		EXPECT_EQ(c.loc, VEXOShareLocTypeGet(c.path)) << c.path;
		VLIBCErrSet(0);
		if (c.vol) {
			EXPECT_EQ(0, VEXOShareVolPathGet(c.path, vol, sizeof vol)) << c.path;
			EXPECT_STREQ(c.vol, vol);
		} else {
			EXPECT_EQ(-1, VEXOShareVolPathGet(c.path, vol, sizeof vol));
			EXPECT_EQ(0xBE00, VLIBCErrGet());
		}
	}
	EXPECT_EQ(-1, VEXOShareVolPathGet("/volume1/x", vol, 0));
	char enc[16];
	VLIBCErrSet(0);
	EXPECT_EQ(-1, VLIBShareEncryptPathGet("/volume1/docs", enc, 15));
	EXPECT_EQ(0x0100, VLIBCErrGet());
	EXPECT_EQ(0, VLIBShareEncryptPathGet("/volume1/docs", enc, 16));
	EXPECT_STREQ("/volume1/@docs@", enc);
	EXPECT_EQ(-1, VLIBShareEncryptPathGet("docs", enc, 16));
	EXPECT_EQ(0xBE00, VLIBCErrGet());
	char name[16];
	EXPECT_EQ(0, VEXOShareParseSectionName("  [a]b] x", name, sizeof name));
	EXPECT_STREQ("a]b", name);
	EXPECT_EQ(0, VEXOShareParseSectionName("plain", name, sizeof name));
	EXPECT_STREQ("plain", name);
	::mkdir("/volume1", 0755);
	testkit::write_file("/volume1/file", "");
	EXPECT_EQ(1, VEXOShareCheckFolderState("/volume1"));
	EXPECT_EQ(0, VEXOShareCheckFolderState("/volume1/file"));
	EXPECT_EQ(0, VEXOShareCheckFolderState("/volume1/none"));
	EXPECT_EQ(-1, VEXOShareCheckFolderState("/"));
	EXPECT_EQ(-1, VEXOShareCheckFolderState("volume1"));
}

TEST(SharePaths, ShareBinOnAUsbStation)
{
	for (const char *d : {"/volume1", "/volumeUSB1", "/volumeUSB1/usbshare"})
		::mkdir(d, 0755);
	char bin[64];
	platform("plugarium=\"yes\"\n"); // read once per process
	EXPECT_EQ(0, VEXOShareBinPathGet("/volume1/a", bin, sizeof bin));
	EXPECT_STREQ("/volume1", bin);
	EXPECT_EQ(0, VEXOShareBinPathGet("/volumeUSB1/usbshare/a", bin, sizeof bin));
	EXPECT_STREQ("/volumeUSB1/usbshare/@sharebin", bin);
	struct stat st;
	ASSERT_EQ(0, ::stat(bin, &st));
	EXPECT_TRUE(S_ISDIR(st.st_mode));
	EXPECT_EQ(0777u, st.st_mode & 07777);
	VLIBCErrSet(0);
	EXPECT_EQ(-1, VEXOShareBinPathGet("/volume2/a", bin, sizeof bin));
	EXPECT_EQ(0x8300, VLIBCErrGet());
}

TEST(SharePaths, NoShareBinElsewhere)
{
	for (const char *d : {"/volumeUSB1", "/volumeUSB1/usbshare"})
		::mkdir(d, 0755);
	char bin[64];
	EXPECT_EQ(0, VEXOShareBinPathGet("/volumeUSB1/usbshare/a", bin, sizeof bin));
	EXPECT_STREQ("/volumeUSB1/usbshare", bin);
	EXPECT_FALSE(testkit::exists("/volumeUSB1/usbshare/@sharebin"));
}

TEST(SharePaths, LookupByPathAtComponentBoundaries)
{
	store({{"mus", "/volume1/mus"}, {"music", "/volume1/music"}, {"bin", "/volumeUSB1/usbshare/@sharebin/x"},
	       {"usb", "/volumeUSB1/usbshare"}});
	struct {
		const char *path;
		const char *share;
	} cases[] = {
		{"/volume1/music/a.mp3", "music"},
		{"/volume1/music", "music"},
		{"/volume1/mus/a", "mus"},
		{"/volume1/musicals", nullptr},
		{"/volumeUSB1/usbshare/@sharebin/x/y", "bin"},
		{"/volumeUSB1/usbshare/y", "usb"},
		{"/volumeUSB1/usbshare/@sharebin/z", nullptr},
	};
	for (auto &c : cases) {
		VEXOSHARE *s = nullptr;
		VLIBCErrSet(0);
		if (c.share) {
			ASSERT_EQ(0, VEXOShareGetByAttrStr(c.path, 1, &s)) << c.path;
			EXPECT_STREQ(c.share, s->name) << c.path;
		} else {
			EXPECT_EQ(-1, VEXOShareGetByAttrStr(c.path, 1, &s)) << c.path;
			EXPECT_EQ(0x1400, VLIBCErrGet()) << c.path;
		}
		VEXOShareFree(s);
	}
	VEXOSHARE *s = nullptr;
	EXPECT_EQ(-1, VEXOShareGetByAttrStr("/volume1/music", 2, &s));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
}

// Samba's own parser on a generated file: the sections it holds in order, each as key = value
// lines, and the parameters it did not know.
struct Parsed {
	int status = -1;
	std::vector<std::pair<std::string, std::map<std::string, std::string>>> sections;
	std::set<std::string> unknown;
};

Parsed testparm()
{
	for (const char *d : {"/tmp/samba", "/tmp/samba/lock", "/tmp/samba/state", "/tmp/samba/cache", "/tmp/samba/run",
			      "/tmp/samba/private"})
		::mkdir(d, 0755);
	testkit::RunResult r = testkit::run_program({"testparm", "-s", kConf});
	Parsed p;
	p.status = r.status;
	std::istringstream out(r.out);
	for (std::string line; std::getline(out, line);) {
		if (line.size() > 2 && line[0] == '[') {
			p.sections.push_back({line.substr(1, line.size() - 2), {}});
		} else if (line.size() > 1 && line[0] == '\t' && !p.sections.empty()) {
			const std::size_t eq = line.find(" = ");
			p.sections.back().second[line.substr(1, eq - 1)] = eq == std::string::npos ? "" : line.substr(eq + 3);
		}
	}
	std::istringstream err(r.err);
	for (std::string line; std::getline(err, line);)
		if (line.rfind("Unknown parameter encountered: \"", 0) == 0)
			p.unknown.insert(line.substr(32, line.size() - 33));
	return p;
}

const std::string kGlobal = "[global]\n\tworkgroup = HOUSE\n\tlock directory = /tmp/samba/lock\n"
			    "\tstate directory = /tmp/samba/state\n\tcache directory = /tmp/samba/cache\n"
			    "\tpid directory = /tmp/samba/run\n\tprivate dir = /tmp/samba/private\n";

TEST(SmbConfParsed, SambaReadsTheSharesWithTheirStockValues)
{
	store({{"zeta", "/volume1/zeta", "last one", "", "", "", 0x400},
	       {"Alpha", "/volume1/alpha", "first", "eve", "c", "a", 0x8 | 0x40 | 0x100 | 0x7 | 0x80 | 0x800 | 0x1000 | 0x200, 1, 0x7, 16},
	       {"mid", "/volume1/mid", "", "", "", "", 0x2, 0}});
	testkit::write_file(kConf, kGlobal + "[printers]\n\tpath = /tmp\n");
	ASSERT_EQ(0, dump());
	Parsed p = testparm();
	ASSERT_EQ(0, p.status);
	const std::set<std::string> ours = {"forbidden", "fileindex", "mediaindex", "edit vexoacl", "win share",
					    "skip smb perm", "enable recycle bin", "recycle bin admin only",
					    "ftp disable list", "ftp disable modify", "ftp disable download",
					    "encryption", "autodecrypt", "lenEncKey"};
	for (auto &u : p.unknown)
		EXPECT_TRUE(ours.count(u)) << u;
	EXPECT_TRUE(p.unknown.count("forbidden"));
	std::vector<std::string> names;
	for (auto &sec : p.sections)
		names.push_back(sec.first);
	ASSERT_EQ((std::vector<std::string>{"global", "printers", "Alpha", "mid", "zeta"}), names);
	auto &alpha = p.sections[2].second;
	EXPECT_EQ("nobody @users nobody", alpha["invalid users"]);
	// The valid users come in the hash's order.
	const std::string valid = alpha["valid users"];
	EXPECT_TRUE(valid == "nobody a c nobody" || valid == "nobody c a nobody") << valid;
	EXPECT_EQ("nobody a nobody", alpha["read list"]);
	EXPECT_EQ("nobody c nobody", alpha["write list"]);
	EXPECT_EQ("/volume1/alpha", alpha["path"]);
	EXPECT_EQ("\"first\"", alpha["comment"]);
	EXPECT_EQ("No", alpha["browseable"]);
	EXPECT_EQ("Yes", alpha["guest ok"]);
	EXPECT_EQ("No", alpha["read only"]);
	auto &zeta = p.sections[4].second;
	EXPECT_EQ("Yes", zeta["hide unreadable"]);
	EXPECT_EQ("nobody nobody", zeta["valid users"]);
	EXPECT_EQ(0u, zeta.count("browseable")); // the default
	EXPECT_EQ("No", p.sections[3].second["browseable"]);
}

TEST(SmbConfParsed, AStoredLineBreakAddsNoSectionOrParameter)
{
	store_raw_line_breaks();
	testkit::write_file(kConf, kGlobal);
	ASSERT_EQ(0, dump());
	Parsed p = testparm();
	ASSERT_EQ(0, p.status);
	ASSERT_EQ(2u, p.sections.size());
	EXPECT_EQ("x", p.sections[1].first);
	EXPECT_EQ("/volume1/x", p.sections[1].second["path"]);
	EXPECT_EQ("\" [x] path = /etc\"", p.sections[1].second["comment"]);
}

void lay_users_and_groups(const std::string &global)
{
	lay_accounts(index_accounts()
			     .group("root", 0)
			     .group("users", 100, "bob")
			     .group("admins", 1100, "bob")
			     .with(testkit::AccountFile::GroupDesc));
	testkit::write_file(kConf, global);
}

TEST(ShareUserLists, ReducedToExistingAccounts)
{
	struct {
		const char *global;
		const char *in;
		const char *out;
	} cases[] = {
		{"[global]\n\tsecurity = user\n\tworkgroup = HOUSE\n", "nobody,alice,ALICE,@admins,ghost", "Alice,@admins"},
		{"[global]\n\tsecurity = user\n\tworkgroup = HOUSE\n", "NoBody,,bob,@ADMINS,@nogroup,bob", "bob,@admins"},
		// A domain name stays only for a domain member whose winbind runs.
		{"[global]\n\tsecurity = ads\n\trealm = CORP.EXAMPLE\n", "CORP\\dave,bob", "bob"},
		{"[global]\n\tsecurity = user\n\tworkgroup = HOUSE\n", "CORP\\dave", ""},
		{"[global]\n\tsecurity = user\n\tworkgroup = HOUSE\n", "", ""},
	};
	for (auto &c : cases) {
		lay_users_and_groups(c.global);
		char *out = VLIBShareGetValidUGList(c.in);
		ASSERT_NE(nullptr, out) << c.in << std::hex << " 0x" << VLIBCErrGet();
		EXPECT_STREQ(c.out, out) << c.in;
		free(out);
	}
	EXPECT_EQ(nullptr, VLIBShareGetValidUGList(nullptr));
	char name[64];
	int domain = -1, winbind = -1;
	lay_users_and_groups("[global]\n\tsecurity = ads\n\trealm = CORP.EXAMPLE\n\tworkgroup = CORP\n");
	ASSERT_EQ(0, WINIQuery1(name, sizeof name, &domain, &winbind));
	EXPECT_STREQ("CORP.EXAMPLE", name);
	EXPECT_EQ(1, domain);
	EXPECT_EQ(0, winbind);
	// With both flags set, domain names stay, repeats without case dropped.
	::mkdir("/usr/vexo/etc/vexoservice.d", 0755);
	testkit::write_file("/usr/vexo/etc/vexoservice.d/winbindd.cfg",
			    R"({"auto_start": "yes", "init_job_map": {"upstart": ["winbindd"]}})");
	ASSERT_EQ(0, WINIQuery1(name, sizeof name, &domain, &winbind));
	EXPECT_EQ(1, domain);
	EXPECT_EQ(1, winbind);
	char *both = VLIBShareGetValidUGList("CORP\\dave,bob,corp\\DAVE,nobody");
	ASSERT_NE(nullptr, both) << std::hex << VLIBCErrGet();
	EXPECT_STREQ("CORP\\dave,bob", both);
	free(both);
	::unlink("/usr/vexo/etc/vexoservice.d/winbindd.cfg");
	testkit::write_file(kConf, "[global]\n\tworkgroup = HOUSE\n");
	EXPECT_EQ(-1, WINIQuery1(name, sizeof name, &domain, nullptr));
}

TEST(ShareUserLists, RecordFromASectionReadsBackWhatTheDumpWrote)
{
	lay_users_and_groups("[global]\n\tsecurity = user\n\tworkgroup = HOUSE\n");
	const std::vector<Rec> recs = {
		{"Alpha", "/volume1/alpha", "first", "bob", "Alice", "@admins", 0x8 | 0x40 | 0x100 | 0x80 | 0x800 | 0x1000 | 0x200 | 0x400 | 0x20, 1, 0x7},
		{"e1", "/volume1/e1", "", "", "", "", 0x2, 1, 0, 32},
		{"e2", "/volume1/e2", "", "", "", "", 0x2 | 0x4, 0, 0, 16},
		{"e3", "/volume1/e3", "", "", "", "", 0x3, 1, 0, 16},
		{"e4", "/volume1/e4", "", "", "", "", 0x3 | 0x4, 0, 0, 32},
		{"plain", "/volume1/plain", "", "", "", "", 0, 0, 0x2, 32},
	};
	store(recs);
	testkit::write_file(kConf, "[global]\n\tsecurity = user\n\tworkgroup = HOUSE\n");
	ASSERT_EQ(0, dump());
	for (int validate : {0, 1}) {
		for (auto &r : recs) {
			VLIBSZHASH *h = VLIBCSzHashAlloc(1024);
			ASSERT_GT(VLIBCFileGetSection(kConf, r.name, &h), 0) << r.name;
			// The comment is written quoted; the reader takes the section's text as it is.
			VLIBCSzHashSetValue(&h, "comment", r.comment);
			VEXOSHARE *back = VLIBShareAllocFromConf(r.name, h, validate);
			ASSERT_NE(nullptr, back) << r.name;
			VEXOSHARE t = templ(r);
			int status = r.status & ~0x8; // the forbidden bit is not read back
			t.status = status;
			EXPECT_EQ(1, VEXOShareRecordEqual(&t, back)) << r.name << " status " << std::hex << back->status
								      << " browse " << back->browseable << " key "
								      << std::dec << back->keyLength << " deny " << back->denyList;
			VEXOShareFree(back);
			VLIBCSzHashFree(h);
		}
	}
	VLIBSZHASH *h = VLIBCSzHashAlloc(512);
	VLIBCSzHashSetValue(&h, "path", "/volume1/photo");
	VLIBCSzHashSetValue(&h, "encryption", "show");
	VLIBCSzHashSetValue(&h, "invalid users", "nobody,nobody");
	VEXOSHARE *photo = VLIBShareAllocFromConf("photo", h, 0);
	ASSERT_NE(nullptr, photo);
	EXPECT_EQ(0x20, photo->status); // a default share ignores the encryption words
	EXPECT_STREQ("", photo->denyList);
	VEXOShareFree(photo);
	VLIBCSzHashSetValue(&h, "lenEncKey", "16");
	VEXOSHARE *show = VLIBShareAllocFromConf("docs", h, 0);
	ASSERT_NE(nullptr, show);
	EXPECT_EQ(0x3, show->status);
	EXPECT_EQ(1, show->browseable);
	EXPECT_EQ(16, show->keyLength);
	VEXOShareFree(show);
	VLIBCSzHashFree(h);
}

TEST(ShareNames, ExternalNamesAndReservedSectionRemoval)
{
	int bits = -1;
	EXPECT_EQ(1, VEXOShareNameIsExternal("usbshare1", &bits));
	EXPECT_EQ(0xA, bits);
	EXPECT_EQ(1, VEXOShareNameIsExternal("satashare2", nullptr));
	EXPECT_EQ(0, VEXOShareNameIsExternal("docs", &bits));
	EXPECT_EQ(0, bits);
	EXPECT_EQ(0, VEXOShareNameIsExternal(nullptr, &bits));
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc"})
		::mkdir(d, 0755);
	testkit::write_file(kConf, "[global]\n\ta = b\n[home]\n\tpath = /h\n[docs]\n\tpath = /d\n");
	const char *names[] = {"home", "docs", "printers"};
	EXPECT_EQ(1, VEXOShareRSectionRemove(names, 3));
	const std::string conf = testkit::read_file(kConf);
	EXPECT_EQ(std::string::npos, conf.find("[home]"));
	EXPECT_NE(std::string::npos, conf.find("[docs]"));
	EXPECT_NE(std::string::npos, conf.find("[global]"));
	EXPECT_EQ(-1, VEXOShareRSectionRemove(names, 0));
}

// The map's sections as name -> key -> value.
std::map<std::string, std::map<std::string, std::string>> map_sections()
{
	std::map<std::string, std::map<std::string, std::string>> out;
	std::istringstream in(testkit::read_file("/usr/vexo/etc/share_right.map"));
	std::string line, at;
	while (std::getline(in, line)) {
		if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
			at = line.substr(1, line.size() - 2);
			out[at];
		} else if (auto eq = line.find('='); eq != std::string::npos && !at.empty()) {
			out[at][line.substr(1, eq - 1)] = line.substr(eq + 1);
		}
	}
	return out;
}

void section_conf(const char *name, const char *path)
{
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc"})
		::mkdir(d, 0755);
	testkit::write_file(kConf, "[global]\n\ta = b\n["s + name + "]\n\tpath = " + path + "\n\tcomment = c\n");
}

TEST(ShareMap, InternalSharesNeedNoEntry)
{
	section_conf("docs", "/volume1/docs");
	VEXOSHARE t = templ({"docs", "/volume1/docs"});
	EXPECT_EQ(0, VEXOShareMapSet("docs", &t, nullptr));
	EXPECT_NE(0, ::access("/usr/vexo/etc/share_right.map", F_OK));
	EXPECT_EQ(-1, VEXOShareMapSet(nullptr, &t, nullptr));
	EXPECT_EQ(0x0D00, VLIBCErrGet());
	// A share smb.conf does not hold.
	VEXOSHARE u = templ({"nosuch", "/volumeUSB1/usbshare"});
	EXPECT_EQ(-1, VEXOShareMapSet("nosuch", &u, nullptr));
}

TEST(ShareMap, NameSectionFollowsRenamesAndKeepsIndexed)
{
	::unlink("/usr/vexo/etc/share_right.map");
	section_conf("usbshare1", "/volumeUSB1/usbshare");
	VEXOSHARE t = templ({"usbshare1", "/volumeUSB1/usbshare", "", "", "", "", 0x20});
	ASSERT_EQ(0, VEXOShareMapSet("usbshare1", &t, nullptr)) << std::hex << VLIBCErrGet();
	auto m = map_sections();
	ASSERT_EQ(1u, m.size());
	EXPECT_EQ("usbshare1", m["usbshare1"]["display name"]);
	EXPECT_EQ("/volumeUSB1/usbshare", m["usbshare1"]["path"]);
	EXPECT_EQ("yes", m["usbshare1"]["indexed"]);

	section_conf("photos", "/volumeUSB1/usbshare");
	VEXOSHARE r = templ({"photos", "/volumeUSB1/usbshare"});
	ASSERT_EQ(0, VEXOShareMapSet("usbshare1", &r, nullptr)) << std::hex << VLIBCErrGet();
	m = map_sections();
	ASSERT_EQ(1u, m.size());
	EXPECT_EQ("photos", m["photos"]["display name"]);
	EXPECT_EQ("c", m["photos"]["comment"]);
	EXPECT_EQ("yes", m["photos"]["indexed"]);
}

TEST(ShareMap, GuidSectionWithOnePointerAcrossRenames)
{
	::unlink("/usr/vexo/etc/share_right.map");
	section_conf("satashare1", "/volumeSATA1/satashare");
	VEXOSHARE t = templ({"satashare1", "/volumeSATA1/satashare"});
	ASSERT_EQ(0, VEXOShareMapSet("satashare1", &t, "G-1")) << std::hex << VLIBCErrGet();
	auto m = map_sections();
	ASSERT_EQ(2u, m.size());
	EXPECT_EQ("satashare1", m["G-1"]["display name"]);
	EXPECT_EQ((std::map<std::string, std::string>{{"guid", "G-1"}}), m["satashare1"]);
	EXPECT_EQ(0u, m["G-1"].count("indexed"));

	section_conf("backup", "/volumeSATA1/satashare");
	VEXOSHARE r = templ({"backup", "/volumeSATA1/satashare", "", "", "", "", 0x20});
	ASSERT_EQ(0, VEXOShareMapSet("satashare1", &r, nullptr)) << std::hex << VLIBCErrGet();
	m = map_sections();
	ASSERT_EQ(2u, m.size()) << testkit::read_file("/usr/vexo/etc/share_right.map");
	EXPECT_EQ("backup", m["G-1"]["display name"]);
	EXPECT_EQ("yes", m["G-1"]["indexed"]);
	EXPECT_EQ((std::map<std::string, std::string>{{"guid", "G-1"}}), m["backup"]);

	// Set again without the bit: "indexed" stays.
	r.status = 0;
	ASSERT_EQ(0, VEXOShareMapSet("backup", &r, nullptr));
	m = map_sections();
	ASSERT_EQ(2u, m.size());
	EXPECT_EQ("yes", m["G-1"]["indexed"]);
}

} // namespace

} // namespace vexo::test::sdk
