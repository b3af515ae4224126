/*
 * Exercises the VLIBCBdb* wrapper over Berkeley DB 1.85 btree files: round trips, the stored form,
 * sync, deletion, cursor walks, sync-time records, refused opens and argument checks. A typical
 * test makes a file in a fresh temporary directory, works on it through the Db helper, which
 * closes its handle at scope end, and compares the results with the recorded error code. Tests
 * that look at what reached the disk close or sync the writing handle before they open the file
 * again or read it raw with dbopen. The error code is shared state that a later call may replace,
 * so it is read straight after the call it belongs to.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <db_185.h>
#include <fcntl.h>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>
#include <vector>

#include "child_process.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/bdb.h"
#include "vexocore/error.h"

namespace vexo::test::core {

namespace {

// Owns a handle of the wrapper.
struct Db {
	// A failed open leaves h null and throws nothing, so a test asserts on h where a clear failure
	// matters. A nonzero dup asks for a file that accepts duplicate keys.
	explicit Db(const std::string &path, int flags = O_RDWR | O_CREAT, int dup = 0)
		: h(VLIBCBdbOpen(path.c_str(), flags, dup))
	{
	}
	~Db()
	{
		// Closing a null handle is itself an error that returns -1, so a failed open is skipped
		// here.
		if (h)
			VLIBCBdbClose(h);
	}
	// free_buf holds the address of this object's own buf, and a copy would close the same handle
	// a second time.
	Db(const Db &) = delete;
	Db &operator=(const Db &) = delete;

	int set(const std::string &k, const std::string &v)
	{
		return VLIBCBdbSet(h, k.data(), static_cast<int>(k.size()), v.data(), static_cast<int>(v.size()));
	}
	// The value, or "<missing>" with the error state set.
	std::string get(const std::string &k)
	{
		if (VLIBCBdbGet(h, k.data(), static_cast<int>(k.size()), &buf, &cb) != 0)
			return "<missing>";
		// The bytes are copied out because the next get writes into the same buffer.
		return std::string(static_cast<char *>(buf), static_cast<size_t>(cb));
	}
	// Every key a cursor walk from the first (2) or last (3) record returns until it fails; the
	// failure code in *code. A walk that does not skip sets the next step kind itself.
	std::vector<std::string> walk(int type, int skip, int *code)
	{
		std::vector<std::string> keys;
		EXPECT_EQ(VLIBCBdbCursorSetType(h, type), 0);
		void *k = nullptr, *v = nullptr;
		int ck = 0, cv = 0;
		// The cap of 100 keys stops a cursor that fails to advance from looping for ever. k and v
		// go back in on each turn, so the caller's buffers are handed over again and need freeing
		// only once, at the end.
		while (keys.size() < 100 && VLIBCBdbCursorGet(h, skip, &k, &ck, &v, &cv) == 0) {
			keys.emplace_back(static_cast<char *>(k), static_cast<size_t>(ck));
			// With skip 0 the kind set above stays in force and would return the same end record
			// again. So after the first key the walk switches once: a start at 2 goes on with 4, a
			// start at 3 with 5.
			if (!skip && keys.size() == 1) {
				EXPECT_EQ(VLIBCBdbCursorSetType(h, type == 3 ? 5 : 4), 0);
			}
		}
		*code = VLIBCErrGet();
		// Freed only after the error code was taken, so nothing done here can change what the
		// caller sees in *code.
		VLIBCBdbFree(k);
		VLIBCBdbFree(v);
		return keys;
	}

	VLIBBDB *h;
	void *buf = nullptr; // one growable buffer reused by every get
	int cb = 0;

	// Members are destroyed after the body of ~Db has run, so the buffer goes after the handle is
	// closed. It is held by address because get may put another pointer into buf.
	struct FreeBuf {
		void **p;
		~FreeBuf() { VLIBCBdbFree(*p); }
	} free_buf{&buf};
};

// Takes the generator by reference, so successive calls go on with its sequence instead of
// repeating it. The callers' fixed seeds make the data the same in every run. Zero bytes can
// occur, so results must be handled by length.
std::string random_bytes(std::mt19937 &rng, size_t n)
{
	std::string s(n, '\0');
	for (auto &c : s)
		c = static_cast<char>(rng());
	return s;
}

// The value as the file holds it, read without the wrapper.
std::string raw_value(const std::string &path, const std::string &key)
{
	// A zeroed BTREEINFO selects the library's defaults.
	BTREEINFO info{};
	DB *db = dbopen(path.c_str(), O_RDONLY, 0, DB_BTREE, &info);
	if (!db)
		return "<no db>";
	DBT k{const_cast<char *>(key.data()), key.size()}, d{};
	// d.data points to memory the library owns, so the value is copied before the close below.
	std::string out = db->get(db, &k, &d, 0) == 0 ? std::string(static_cast<char *>(d.data), d.size) : "<missing>";
	db->close(db);
	return out;
}

std::string hex(const std::string &s)
{
	static const char digits[] = "0123456789abcdef";
	std::string out;
	// The unsigned type matters: a negative char shifted right would index before the table. Byte
	// 0xdf gives indexes 13 and 15, so "df".
	for (unsigned char c : s) {
		out += digits[c >> 4];
		out += digits[c & 15];
	}
	return out;
}

TEST(Bdb, ValuesOfEverySizeRoundTripAndPersist)
{
	testkit::TempDir dir;
	const std::string path = dir / "index.db";
	std::mt19937 rng(3);
	std::vector<std::pair<std::string, std::string>> records;
	// The sizes straddle 256, and empty values stand between others, so the shared buffer goes
	// from 7 bytes to 0 to 255, and from 70000 to 0 to 3. The position in the list names the key,
	// "key0" to "key12".
	for (size_t n : {0, 1, 2, 7, 0, 255, 256, 257, 511, 4000, 70000, 0, 3})
		records.emplace_back("key" + std::to_string(records.size()), random_bytes(rng, n));
	{
		Db db(path);
		ASSERT_NE(db.h, nullptr);
		for (const auto &[k, v] : records)
			ASSERT_EQ(db.set(k, v), 0) << k;
		// One buffer, reused: it grows, shrinks in use, and survives empty values.
		for (const auto &[k, v] : records)
			ASSERT_EQ(db.get(k), v) << k;
	}
	// The first handle is closed by now, so these values come from the file. Reading backwards
	// gives the buffer the sizes in the opposite order, with 70000 following small ones.
	Db db(path, O_RDONLY);
	ASSERT_NE(db.h, nullptr);
	for (auto it = records.rbegin(); it != records.rend(); ++it)
		ASSERT_EQ(db.get(it->first), it->second) << it->first;
}

TEST(Bdb, ValuesAreStoredScrambledInAFixedForm)
{
	testkit::TempDir dir;
	const std::string path = dir / "index.db";
	const std::string secret = "user-visible value 0123456789 ABCDEFGHIJ";
	{
		Db db(path);
		ASSERT_EQ(db.set("plain", secret), 0);
		ASSERT_EQ(db.set("short", "admin"), 0);
		// Equal bytes throughout mean that differences in the stored form come from the position
		// alone. The length takes it past byte 65536, which is 256 * 256.
		ASSERT_EQ(db.set("long", std::string(70000, 'A')), 0);
	}
	EXPECT_EQ(testkit::read_file(path).find(secret), std::string::npos);
	const std::string stored = raw_value(path, "plain");
	// Scrambling adds no header and no padding: the stored value is as long as the plain one.
	EXPECT_EQ(stored.size(), secret.size());
	EXPECT_NE(stored, secret);
	// The stored format: written once, to be read the same for ever.
	EXPECT_EQ(hex(raw_value(path, "short")), "df849fbaf7");
	// Across the first wrap of the byte counter, its eighth, and the wrap of the wrap counter.
	const std::string along = raw_value(path, "long");
	// The pieces start two bytes before a boundary: 254 to 259 spans 256, 2046 to 2049 spans 2048
	// (8 * 256), and 65534 to 65537 spans 65536.
	EXPECT_EQ(hex(along.substr(254, 6)), "8124d12ddc83");
	EXPECT_EQ(hex(along.substr(2046, 4)), "d93b8367");
	EXPECT_EQ(hex(along.substr(65534, 4)), "c1f99b7b");

	// The cursor's stored form is the record as the file holds it; the walk goes on as usual.
	Db db(path);
	// The key buffer serves both ways: it carries "plain" in and "short" out. It comes from malloc
	// because it is handed to the wrapper as one of its own buffers and ends in VLIBCBdbFree.
	void *k = std::malloc(5), *v = nullptr;
	int ck = 5, cv = 0;
	std::memcpy(k, "plain", 5);
	// Kind 1 starts at the key given. With skip 1 the following calls move on without a new kind
	// being set. Keys are in byte order, long, plain, short, so the second call gives "short" and
	// the third finds the end.
	ASSERT_EQ(VLIBCBdbCursorSetType(db.h, 1), 0);
	ASSERT_EQ(VLIBCBdbCursorGetStored(db.h, 1, &k, &ck, &v, &cv), 0);
	EXPECT_EQ(std::string(static_cast<char *>(v), cv), stored);
	ASSERT_EQ(VLIBCBdbCursorGetStored(db.h, 1, &k, &ck, &v, &cv), 0);
	EXPECT_EQ(std::string(static_cast<char *>(k), ck), "short");
	EXPECT_EQ(hex(std::string(static_cast<char *>(v), cv)), "df849fbaf7");
	EXPECT_EQ(VLIBCBdbCursorGetStored(db.h, 1, &k, &ck, &v, &cv), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_DB_NO_RECORD);
	VLIBCBdbFree(k);
	VLIBCBdbFree(v);
}

// What a handle stored reaches its file with a sync, while the handle stays open: a second,
// read-only handle of the file reads it all.
TEST(Bdb, SyncLetsAnotherHandleReadTheChanges)
{
	testkit::TempDir dir;
	const std::string path = dir / "index.db";
	Db writer(path);
	ASSERT_NE(writer.h, nullptr);
	const std::string big(5000, 'b'); // kept on pages of its own
	for (int i = 0; i < 300; i++)
		ASSERT_EQ(writer.set("key" + std::to_string(i), i % 50 == 0 ? big : "value" + std::to_string(i)), 0);
	// Replaces a value that has not been synced yet, so the sync must carry the later of the two.
	ASSERT_EQ(writer.set("key7", "changed"), 0);
	ASSERT_EQ(VLIBCBdbSync(writer.h), 0);

	// Opened only after the sync, while the writer still holds the file open; closing the writer
	// first would write the data out and prove nothing about the sync.
	Db reader(path, O_RDONLY);
	ASSERT_NE(reader.h, nullptr);
	for (int i = 0; i < 300; i++)
		EXPECT_EQ(reader.get("key" + std::to_string(i)),
			  i == 7 ? "changed" : i % 50 == 0 ? big : "value" + std::to_string(i))
			<< i;
	EXPECT_EQ(VLIBCBdbSync(reader.h), 0); // nothing to write

	EXPECT_EQ(VLIBCBdbSync(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(Bdb, MissingKeysAndDelete)
{
	testkit::TempDir dir;
	Db db(dir / "index.db");
	ASSERT_NE(db.h, nullptr);
	EXPECT_EQ(db.get("none"), "<missing>");
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);
	EXPECT_EQ(VLIBCBdbDelete(db.h, "none", 4), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);

	ASSERT_EQ(db.set("k", "v1"), 0);
	// Without duplicate keys a second set replaces the value. The get after the delete then shows
	// that "v1" does not come back.
	ASSERT_EQ(db.set("k", "v2"), 0);
	EXPECT_EQ(db.get("k"), "v2");
	EXPECT_EQ(VLIBCBdbDelete(db.h, "k", 1), 0);
	EXPECT_EQ(db.get("k"), "<missing>");
	// Keys are bytes with the length the caller gives.
	ASSERT_EQ(VLIBCBdbSet(db.h, "ab\0c", 4, "x", 1), 0);
	// The explicit length keeps the bytes after the zero. If the wrapper measured keys as C
	// strings, this record would be stored under "ab" and the next lookup would find it.
	EXPECT_EQ(db.get(std::string("ab\0c", 4)), "x");
	EXPECT_EQ(db.get("ab"), "<missing>");
}

TEST(Bdb, CursorWalksSkipBookkeepingRecords)
{
	testkit::TempDir dir;
	testkit::write_file(dir / "src", "x");
	Db db(dir / "index.db");
	ASSERT_NE(db.h, nullptr);
	// Set out of order, so that the walks below prove key order and not insertion order.
	for (const char *k : {"b", "a", "c"})
		ASSERT_EQ(db.set(k, std::string("value of ") + k), 0);
	// These two calls write bookkeeping records into the same btree as the data, one for the whole
	// database and one for the file src.
	ASSERT_EQ(VLIBCBdbConfSyncTimeSet(db.h, 1000), 0);
	ASSERT_EQ(VLIBCBdbFileSyncTimeSet(db.h, (dir / "src").c_str()), 0);

	int code = 0;
	EXPECT_EQ(db.walk(2, 1, &code), (std::vector<std::string>{"a", "b", "c"}));
	EXPECT_EQ(code, VLIBC_ERR_DB_NO_RECORD);
	EXPECT_EQ(db.walk(3, 1, &code), (std::vector<std::string>{"c", "b", "a"}));
	EXPECT_EQ(code, VLIBC_ERR_DB_NO_RECORD);
	// The closing zero byte is part of the key. Both bookkeeping keys start with '#', which sorts
	// before the letters, so they lead a forward walk, and the shorter one comes first as a prefix
	// of the other.
	const std::string file_key = "#VEXO@SYNC@TIME@" + dir / "src" + std::string(1, '\0');
	EXPECT_EQ(db.walk(2, 0, &code), (std::vector<std::string>{"#VEXO@SYNC@TIME", file_key, "a", "b", "c"}));
	// Without skipping, a first step stays a first step.
	void *k = nullptr, *v = nullptr;
	int ck = 0, cv = 0;
	ASSERT_EQ(VLIBCBdbCursorSetType(db.h, 2), 0);
	ASSERT_EQ(VLIBCBdbCursorGet(db.h, 0, &k, &ck, &v, &cv), 0);
	ASSERT_EQ(VLIBCBdbCursorGet(db.h, 0, &k, &ck, &v, &cv), 0);
	EXPECT_EQ(std::string(static_cast<char *>(k), ck), "#VEXO@SYNC@TIME");
	EXPECT_EQ(cv, 4);

	// A step at a key, then on from there; values come back unscrambled.
	ASSERT_EQ(VLIBCBdbCursorSetType(db.h, 1), 0);
	// k still holds the 15 bytes of the last key, so there is room to overwrite the first, and ck
	// = 1 makes that byte the whole key.
	std::memcpy(k, "b", 1);
	ck = 1;
	ASSERT_EQ(VLIBCBdbCursorGet(db.h, 1, &k, &ck, &v, &cv), 0);
	EXPECT_EQ(std::string(static_cast<char *>(v), cv), "value of b");
	ASSERT_EQ(VLIBCBdbCursorGet(db.h, 1, &k, &ck, &v, &cv), 0);
	EXPECT_EQ(std::string(static_cast<char *>(k), ck), "c");
	VLIBCBdbFree(k);
	VLIBCBdbFree(v);

	// The kinds in use are 1 to 5, so 0 and 6 are the nearest values outside. The error is cleared
	// on each turn so that a code left by the turn before cannot pass for a new one.
	for (int bad : {0, 6, -1}) {
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCBdbCursorSetType(db.h, bad), -1);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	}
}

TEST(Bdb, SkippingWalkEndsWithoutBookkeepingRecords)
{
	testkit::TempDir dir;
	Db db(dir / "index.db");
	// '!' sorts before '#', so this key lies on the other side of the place where bookkeeping
	// records would stand. The walk must pass that empty place and still reach "z".
	ASSERT_EQ(db.set("!first", "1"), 0);
	ASSERT_EQ(db.set("z", "2"), 0);
	int code = 0;
	EXPECT_EQ(db.walk(2, 1, &code), (std::vector<std::string>{"!first", "z"}));
	EXPECT_EQ(code, VLIBC_ERR_DB_NO_RECORD);
	Db empty(dir / "empty.db");
	EXPECT_EQ(empty.walk(2, 1, &code).size(), 0u);
	EXPECT_EQ(code, VLIBC_ERR_DB_NO_RECORD);
}

TEST(Bdb, DuplicateKeysKeepOneBookkeepingRecord)
{
	testkit::TempDir dir;
	Db db(dir / "dup.db", O_RDWR | O_CREAT, 1);
	ASSERT_NE(db.h, nullptr);
	ASSERT_EQ(db.set("k", "1"), 0);
	ASSERT_EQ(db.set("k", "2"), 0);
	ASSERT_EQ(VLIBCBdbConfSyncTimeSet(db.h, 1), 0);
	// In a file with duplicate keys a plain set adds a record, as "k" shows. The sync time must
	// replace its old record instead: one is left, and it holds the later value, 2.
	ASSERT_EQ(VLIBCBdbConfSyncTimeSet(db.h, 2), 0);
	int code = 0;
	EXPECT_EQ(db.walk(2, 0, &code), (std::vector<std::string>{"#VEXO@SYNC@TIME", "k", "k"}));
	EXPECT_EQ(VLIBCBdbIsNeedToRebuild(db.h, 2), 0);
}

TEST(Bdb, SyncTimes)
{
	testkit::TempDir dir;
	const std::string src = dir / "passwd";
	testkit::write_file(src, "root:x:0:0\n");
	// Sets a known modification time, so the value recorded for the file can be compared exactly
	// further down.
	struct timeval tv[2] = {{1234567890, 0}, {1234567890, 0}};
	ASSERT_EQ(::utimes(src.c_str(), tv), 0);

	Db db(dir / "index.db");
	ASSERT_NE(db.h, nullptr);
	// Three answers are told apart: -1 when no time was recorded, 1 when the recorded time differs
	// (76 against 77), and 0 when it is the same.
	EXPECT_EQ(VLIBCBdbIsNeedToRebuild(db.h, 77), -1); // never recorded
	void *p = nullptr;
	EXPECT_EQ(VLIBCBdbConfSyncTimeGet(db.h, &p), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);

	ASSERT_EQ(VLIBCBdbConfSyncTimeSet(db.h, 76), 0);
	EXPECT_EQ(VLIBCBdbIsNeedToRebuild(db.h, 77), 1);
	ASSERT_EQ(VLIBCBdbConfSyncTimeSet(db.h, 77), 0);
	EXPECT_EQ(VLIBCBdbIsNeedToRebuild(db.h, 77), 0);
	ASSERT_EQ(VLIBCBdbConfSyncTimeGet(db.h, &p), 0);
	int32_t got;
	std::memcpy(&got, p, 4);
	VLIBCBdbFree(p);
	EXPECT_EQ(got, 77);
	// 77 is 0x4d, stored as a four-byte integer with the low byte first. The length argument keeps
	// the three zero bytes.
	EXPECT_EQ(db.get("#VEXO@SYNC@TIME"), std::string("\x4d\0\0\0", 4));

	ASSERT_EQ(VLIBCBdbFileSyncTimeSet(db.h, src.c_str()), 0);
	const int32_t mtime = 1234567890;
	EXPECT_EQ(db.get("#VEXO@SYNC@TIME@" + src + std::string(1, '\0')),
		  std::string(reinterpret_cast<const char *>(&mtime), 4));

	EXPECT_EQ(VLIBCBdbFileSyncTimeSet(db.h, (dir / "missing").c_str()), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_STAT);
	// The key holds 17 bytes besides the path and must fit 256.
	const std::string longest = dir.path() + "/" + std::string(239 - dir.path().size() - 1, 'n');
	// This path has 239 bytes, and 239 + 17 = 256 just fits. One more byte makes 257, which is
	// refused with the buffer code although no such file exists, so the length error comes ahead
	// of the stat error.
	testkit::write_file(longest, "");
	EXPECT_EQ(VLIBCBdbFileSyncTimeSet(db.h, longest.c_str()), 0);
	EXPECT_EQ(VLIBCBdbFileSyncTimeSet(db.h, (longest + "x").c_str()), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BUF_TOO_SMALL);
}

TEST(BdbOpen, MissingFilesAndFilesThatAreNotDatabases)
{
	testkit::TempDir dir;
	EXPECT_EQ(VLIBCBdbOpen((dir / "missing.db").c_str(), O_RDWR, 0), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_FILE);
	// O_CREAT creates the file but not the directory it should lie in.
	EXPECT_EQ(VLIBCBdbOpen((dir / "no/dir.db").c_str(), O_RDWR | O_CREAT, 0), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_FILE);

	// Text, an empty file and a block of zeros all fail as databases. The open also deletes such a
	// file, which the last check in the loop pins down.
	for (const std::string &content : {std::string("share1=\"x\"\n"), std::string(), std::string(8192, '\0')}) {
		testkit::write_file(dir / "text.db", content);
		EXPECT_EQ(VLIBCBdbOpen((dir / "text.db").c_str(), O_RDWR, 0), nullptr);
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_DB_FORMAT);
		EXPECT_FALSE(testkit::exists(dir / "text.db"));
	}

	// A directory gets the plain open error, not the format error, and so is left in place.
	ASSERT_EQ(::mkdir((dir / "dir.db").c_str(), 0755), 0);
	EXPECT_EQ(VLIBCBdbOpen((dir / "dir.db").c_str(), O_RDWR, 0), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_OPEN);
	EXPECT_TRUE(testkit::exists(dir / "dir.db"));

	EXPECT_EQ(VLIBCBdbOpen(nullptr, O_RDWR, 0), nullptr);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VLIBCBdbClose(nullptr), -1);
}

TEST(BdbOpen, RefusedFlagsLeaveAValidDatabaseAlone)
{
	testkit::TempDir dir;
	const std::string path = dir / "index.db";
	{
		Db db(path);
		ASSERT_EQ(db.set("k", "v"), 0);
	}
	const std::string before = testkit::read_file(path);
	// A refusal must come before the file is touched. O_TRUNC could empty it, and a mismatch over
	// duplicate keys must not be mistaken for a bad format, since a file of bad format is deleted.
	struct {
		int flags, dup;
	} refused[] = {
		{O_RDONLY | O_CREAT, 0},
		{O_RDONLY | O_TRUNC, 0},
		{O_RDONLY | O_CREAT | O_EXCL, 0},
		{O_ACCMODE, 0},
		{O_RDWR | O_DIRECTORY, 0},
		{-1, 0},
		{O_RDWR, 1}, // duplicate keys asked of a database made without them
	};
	for (const auto &r : refused) {
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCBdbOpen(path.c_str(), r.flags, r.dup), nullptr) << r.flags;
		EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM) << r.flags;
		ASSERT_TRUE(testkit::exists(path)) << r.flags;
		EXPECT_EQ(testkit::read_file(path), before) << r.flags;
	}
	Db db(path, O_RDONLY);
	EXPECT_EQ(db.get("k"), "v");
}

// Runs fn as the unprivileged user nobody in a child; returns the code it recorded.
int as_nobody(const std::function<int()> &fn)
{
	const int rc = core::in_child([&] {
		// The group goes first: once the user is changed, the process has lost the right to change
		// its group. Both calls need the test to run as root.
		if (::setgid(65534) != 0 || ::setuid(65534) != 0)
			return 255;
		return fn() >> 8;
	});
	// Shifting down by 8 and back up lets a code pass through a small child result: 0x2000 travels
	// as 0x20. It only works for codes whose low byte is zero. A negative result means the child
	// run itself failed and is passed on unchanged.
	return rc < 0 ? rc : rc << 8;
}

TEST(BdbOpen, UnreadableAndUnwritableFiles)
{
	testkit::TempDir dir;
	// Other users need search permission on the directory; without it the refusals below would
	// come from the path and not from the mode of the file.
	ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
	const std::string path = dir / "index.db";
	{
		Db db(path);
		ASSERT_EQ(db.set("k", "v"), 0);
	}
	ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
	auto open_code = [&](int flags) {
		// flags is captured by value because the outer call has returned by the time this runs.
		// path belongs to the test and outlives it.
		return [&, flags] {
			VLIBBDB *h = VLIBCBdbOpen(path.c_str(), flags, 0);
			return h ? 0 : VLIBCErrGet();
		};
	};
	EXPECT_EQ(as_nobody(open_code(O_RDONLY)), VLIBC_ERR_PERMISSION);
	ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
	EXPECT_EQ(as_nobody(open_code(O_RDWR)), VLIBC_ERR_PERMISSION);
	EXPECT_EQ(as_nobody(open_code(O_RDONLY)), 0);
	// A refusal for lack of permission must not delete the file as a format error does.
	EXPECT_TRUE(testkit::exists(path));
}

TEST(Bdb, ArgumentChecks)
{
	testkit::TempDir dir;
	Db db(dir / "index.db");
	void *p = nullptr;
	int cb = 0;
	EXPECT_EQ(VLIBCBdbGet(nullptr, "k", 1, &p, &cb), -1);
	EXPECT_EQ(VLIBCBdbGet(db.h, "k", 1, nullptr, &cb), -1);
	// A null value is refused when its length is not zero. With length 0 it is accepted further
	// down and reads back as an empty value.
	EXPECT_EQ(VLIBCBdbSet(db.h, "k", 1, nullptr, 3), -1);
	EXPECT_EQ(VLIBCBdbSet(db.h, "k", -1, "v", 1), -1);
	EXPECT_EQ(VLIBCBdbDelete(db.h, nullptr, 1), -1);
	// The two cursor steps share their checks; each failure is recorded in its own source's name.
	EXPECT_EQ(VLIBCBdbCursorGet(db.h, 0, nullptr, &cb, &p, &cb), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_STREQ(VLIBCErrorGetFile(), "bdb_cursor_get.cpp");
	EXPECT_EQ(VLIBCBdbCursorGetStored(db.h, 0, &p, &cb, &p, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_STREQ(VLIBCErrorGetFile(), "bdb_cursor_get_stored.cpp");
	EXPECT_EQ(VLIBCBdbSet(db.h, "k", 1, nullptr, 0), 0);
	EXPECT_EQ(db.get("k"), "");

	DBT d;
	EXPECT_EQ(VLIBCBdbDbtSet(&d, p, 5), 0);
	EXPECT_EQ(d.size, 5u);
	EXPECT_EQ(VLIBCBdbDbtSet(nullptr, p, 5), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

} // namespace

} // namespace vexo::test::core
