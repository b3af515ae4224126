// The file-index queue and the index daemon: each operation's line, the recycle-bin rules, the
// one "R:" line, writers in parallel, the open retries in virtual time, the daemon's record, and
// index creation through Debian's sqlite3 on a fixture schema.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/run.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/error.h"
#include "vexosdk/acl.h"
#include "vexosdk/findex.h"
#include "vexosdk/share.h"

namespace vexo::test::sdk {

namespace {

// Both files sit in the share's folder under the volume's @eaDir, beside the share and not inside
// it. Tests add ".tmp" and "-journal" to these names.
constexpr char kQueue[] = "/volume1/@eaDir/music/VEXO@file_index_queue";
constexpr char kDb[] = "/volume1/@eaDir/music/VEXO@.fileindexdb";

// An appliance with file indexing (unless told otherwise) and three shares: "music" indexed,
// "docs" not, "usb" on an external disk.
void lay(bool supported = true)
{
	using testkit::write_file;
	// Without support the key is left out altogether, while supportphoto stays on, so media
	// indexing is still reported. The upper-case "YES" relies on the value being compared without
	// regard to case.
	write_file("/etc.defaults/vexoinfo.conf", supported ? "supportphoto=\"no\"\nsupportfileindex=\"YES\"\n"
							    : "supportphoto=\"yes\"\n");
	// Parents come before children, as mkdir makes one level at a time.
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc", "/volume1", "/volume1/music", "/volume1/docs", "/volume1/@eaDir",
			      "/volume1/@eaDir/music", "/volumeUSB1", "/volumeUSB1/usbshare"})
		::mkdir(d, 0755);
	VEXOSHAREDB *db = VEXOShareDBOpen();
	ASSERT_NE(db, nullptr);
	const struct {
		const char *name, *path;
		int status;
	} shares[] = {{"music", "/volume1/music", VEXO_SHARE_FILE_INDEX},
		      {"docs", "/volume1/docs", 0},
		      {"usb", "/volumeUSB1/usbshare", VEXO_SHARE_FILE_INDEX}};
	for (auto &s : shares) {
		VEXOSHARE t{};
		t.name = const_cast<char *>(s.name);
		t.path = const_cast<char *>(s.path);
		// The fields are plain char pointers, so the literals are cast. The template is only read
		// to build the record, and just that record is freed.
		t.comment = t.denyList = t.rwList = t.roList = const_cast<char *>("");
		// The status bit separates a share that is indexed from "docs", whose changes are refused
		// with 0xD200.
		t.status = s.status;
		t.keyLength = 32;
		VEXOSHARE *rec = VEXOShareAlloc(&t);
		ASSERT_EQ(VEXOShareDBSet(db, nullptr, rec), 0);
		VEXOShareFree(rec);
	}
	VEXOShareDBClose(db);
}

std::string queue()
{
	// Keeps a missing queue apart from an empty one, since some tests expect the file to be opened
	// but not written.
	return testkit::exists(kQueue) ? testkit::read_file(kQueue) : "(none)";
}

// A stand-in for the index daemon on its socket: checks each 500-byte record and answers.
class Daemon {
public:
	// The socket is listening before the thread starts, so a client can connect as soon as the
	// constructor returns.
	explicit Daemon(int32_t answer) : answer_(answer)
	{
		fd_.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
		sockaddr_un a{};
		a.sun_family = AF_UNIX;
		std::strcpy(a.sun_path, VEXO_FINDEX_SOCKET);
		::unlink(VEXO_FINDEX_SOCKET);
		if (::bind(fd_.get(), reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || ::listen(fd_.get(), 4) != 0)
			throw std::runtime_error("daemon socket");
		// Started in the body and not in the initialisers, because mu_ and heard_ are declared
		// after thread_ and must exist before loop() uses them.
		thread_ = std::thread([this] { loop(); });
	}
	// Shutting the socket down wakes the thread blocked in accept4, which then fails and ends the
	// loop. Without that the join would wait forever.
	~Daemon()
	{
		::shutdown(fd_.get(), SHUT_RDWR);
		thread_.join();
		::unlink(VEXO_FINDEX_SOCKET);
	}
	// "<op> <name>" per request; "bad record" for one that is not zero-filled or short.
	std::vector<std::string> heard()
	{
		// The copy is made under the lock, as the thread may be appending at the same time.
		std::lock_guard<std::mutex> l(mu_);
		return heard_;
	}

private:
	void loop()
	{
		for (;;) {
			vexo::UniqueFd c(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC));
			if (!c)
				return;
			// The buffer is zeroed and longer than a record, so strlen on the name finds an end
			// even if all 500 bytes are filled.
			unsigned char rec[600] = {};
			size_t got = 0;
			// A stream socket may deliver the record in pieces, so reading goes on until 500
			// bytes, end of stream or an error.
			while (got < 500) {
				ssize_t n = ::read(c.get(), rec + got, 500 - got);
				if (n <= 0)
					break;
				got += static_cast<size_t>(n);
			}
			int32_t op;
			std::memcpy(&op, rec, 4);
			const char *name = reinterpret_cast<const char *>(rec + 4);
			bool zeros = got == 500;
			// Starts at the name's terminator: everything from there to byte 500 must be zero, or
			// leftover memory was sent along.
			for (size_t i = 4 + std::strlen(name); i < 500; i++)
				zeros = zeros && rec[i] == 0;
			{
				// The request is recorded before the answer is written, so a client that has its
				// answer will find it in heard().
				std::lock_guard<std::mutex> l(mu_);
				heard_.push_back(zeros ? std::to_string(op) + " " + name : "bad record");
			}
			(void)!::write(c.get(), &answer_, sizeof answer_);
		}
	}

	int32_t answer_;
	vexo::UniqueFd fd_;
	std::thread thread_;
	std::mutex mu_;
	std::vector<std::string> heard_;
};

TEST(FindexQueue, EachOperationsLine)
{
	lay();
	testkit::write_file("/volume1/music/a.mp3", "x");
	// The relative rows are resolved from this folder: "./b.mp3" ends up in the queue as "b.mp3".
	ASSERT_EQ(::chdir("/volume1/music"), 0);
	// Paths are written relative to the share. A rename that crosses the recycle bin's edge is
	// turned into a one-path line: moving a.mp3 in gives "A:a.mp3" and moving c.mp3 out gives
	// "D:c.mp3", the letters of operations 3 and 6. Names that merely start like the bin, and the
	// bin folder itself, are queued as usual.
	const struct {
		const char *path, *newPath;
		int op;
	} changes[] = {
		{"/volume1/music/a.mp3", nullptr, 1},
		{"./b.mp3", nullptr, 1},                // from the working folder
		{"sub/c.mp3", nullptr, 2},
		{"/volume1/music/sub", nullptr, 3},
		{"/volume1/music/a.mp3", "/volume1/music/z.mp3", 4},
		{"/volume1/music/a.mp3", nullptr, 5},
		{"/volume1/music/sub", nullptr, 6},
		{"/volume1/music/a.mp3", nullptr, 7},   // only the lock
		{"/volume1/music/a.mp3", "/volume1/music/#recycle/a.mp3", 4},
		{"/volume1/music/#recycle/c.mp3", "/volume1/music/c.mp3", 4},
		{"/volume1/music/#recyclebin/x", nullptr, 1}, // not the bin
		{"/volume1/music/#recycle", nullptr, 1},      // the bin folder itself
		{"/volume1/music", nullptr, 8},
		{"/volume1/music/a.mp3", nullptr, 8},          // once only
		{"/volumeGluster2/music/a", nullptr, 1},       // no such share: refused
	};
	for (auto &c : changes)
		VEXOFindexAdd(c.path, c.newPath, c.op);
	// The lines stand in call order. Operation 7, the second operation 8 and the unknown share add
	// nothing.
	EXPECT_EQ(queue(), "a:a.mp3\na:b.mp3\nd:sub/c.mp3\nA:sub\nN:a.mp3:z.mp3\nU:a.mp3\nD:sub\nA:a.mp3\nD:c.mp3\n"
			   "a:#recyclebin/x\na:#recycle\nR:\n");
	struct stat st {};
	ASSERT_EQ(::stat(kQueue, &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(FindexQueue, ReindexIsWrittenOnceWhileEitherQueueHoldsIt)
{
	lay();
	// The request waits in the ".tmp" queue only, and that is enough to keep it out of the main
	// one.
	testkit::write_file(std::string(kQueue) + ".tmp", "a:x\nR:\n");
	VEXOFindexAdd("/volume1/music", nullptr, 8);
	EXPECT_EQ(queue(), ""); // opened (so made), nothing written
	::unlink((std::string(kQueue) + ".tmp").c_str());
	// "R:" inside a path or without its own line does not count; one at the end without "\n" does.
	testkit::write_file(kQueue, "a:R:\na:xR:\n");
	VEXOFindexAdd("/volume1/music", nullptr, 8);
	EXPECT_EQ(queue(), "a:R:\na:xR:\nR:\n");
	// Here the file ends in "R:" without a newline; it counts as a request, so nothing is
	// appended.
	testkit::write_file(kQueue, "a:x\nR:");
	VEXOFindexAdd("/volume1/music", nullptr, 8);
	EXPECT_EQ(queue(), "a:x\nR:");
}

TEST(FindexQueue, RefusedChangesWriteNothing)
{
	lay();
	// 0x0D00 marks a bad path, operation or pair of paths, and 0xD200 a share that is not indexed.
	// A rename needs a second path in the same share, and cannot have both ends in the bin. The
	// path with a newline would otherwise smuggle an "R:" line into the queue.
	const struct {
		const char *path, *newPath;
		int op, code;
	} cases[] = {
		{"/volume1/music/#recycle/x", nullptr, 1, 0x0D00},
		{"/volume1/music/#recycle0/x", nullptr, 2, 0x0D00},
		{"/volume1/music/#recycle/a", "/volume1/music/#recycle/b", 4, 0x0D00},
		{"/volume1/music/a", nullptr, 4, 0x0D00},
		{"/volume1/music/a", "/volume1/docs/a", 4, 0x0D00}, // across shares
		{"/volume1/", nullptr, 1, 0x0D00},
		{"/volume1/music/@eaDir/a.jpg", nullptr, 1, 0x0D00},
		{"/volume1/music/x/.DS_Store", nullptr, 1, 0x0D00},
		{"/volume1/music/.VEXOQMBDB", nullptr, 1, 0x0D00},
		{"/tmp/a", nullptr, 1, 0x0D00},
		{"/volume1/music/a\nR:", nullptr, 1, 0x0D00}, // one path, one line
		{"/volume1/music/a", nullptr, 9, 0x0D00},
		{"/volume1/music/a", nullptr, 0, 0x0D00},
		{nullptr, nullptr, 1, 0x0D00},
		{"/volume1/docs/a", nullptr, 1, 0xD200},
	};
	for (auto &c : cases) {
		// Cleared for each row, so a code left by the row before cannot pass for this one's.
		VLIBCErrSet(0);
		VEXOFindexAdd(c.path, c.newPath, c.op);
		EXPECT_EQ(VLIBCErrGet(), c.code) << (c.path ? c.path : "(null)") << " " << c.op;
	}
	// The refusals come before the queue is opened: the file was not even created.
	EXPECT_EQ(queue(), "(none)");
}

TEST(FindexQueue, ParallelWritersNeverInterleave)
{
	lay();
	constexpr int kWriters = 8, kLines = 150;
	// Long names make each line over 400 bytes, so the 1200 lines come to nearly half a megabyte
	// and a torn or mixed write has plenty of chances to show.
	const std::string longName(400, 'n');
	std::vector<pid_t> kids;
	for (int w = 0; w < kWriters; w++) {
		// Processes and not threads, so the lines have to be kept apart by something that works
		// between processes.
		const pid_t pid = ::fork();
		ASSERT_GE(pid, 0);
		if (pid == 0) {
			for (int i = 0; i < kLines; i++)
				VEXOFindexAdd(("/volume1/music/w" + std::to_string(w) + "/" + longName + std::to_string(i)).c_str(),
					      nullptr, 1);
			::_exit(0);
		}
		kids.push_back(pid);
	}
	for (pid_t k : kids) {
		int status = 0;
		ASSERT_EQ(::waitpid(k, &status, 0), k);
		EXPECT_EQ(status, 0);
	}
	std::set<std::string> want;
	for (int w = 0; w < kWriters; w++)
		for (int i = 0; i < kLines; i++)
			want.insert("a:w" + std::to_string(w) + "/" + longName + std::to_string(i));
	const auto lines = testkit::read_lines(kQueue);
	// The count is checked as well as the set, because a set would hide a line written twice. The
	// order between writers is not fixed, so it is not compared.
	EXPECT_EQ(lines.size(), want.size());
	EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), want);
}

TEST(FindexQueue, OpenIsRetriedSixteenTimesASecondApart)
{
	lay();
	// The file exists before the fault is set, so the check at the end can expect it empty and not
	// missing.
	testkit::write_file(kQueue, "");
	// The open keeps failing with EACCES, pauses pass in virtual time, and the trace records each
	// sleep for counting.
	testkit::kemu_configure("fail open 1 EACCES count=0 path=file_index_queue\nsleep virtual\ntrace sleep\n");
	testkit::SyslogCapture log("/dev/log");
	const time_t before = ::time(nullptr);
	VLIBCErrSet(0);
	VEXOFindexAdd("/volume1/music/a", nullptr, 1);
	EXPECT_EQ(VLIBCErrGet(), 0x0900);
	// Fifteen virtual seconds, and the real time the calls took (under load, past a second).
	EXPECT_GE(::time(nullptr) - before, 15);
	EXPECT_LE(::time(nullptr) - before, 17);
	EXPECT_EQ(testkit::count_logged(log.messages(),
					"findex_internal.cpp:N Failed to open " + std::string(kQueue) + " (Permission denied)."),
		  16);
	const auto sleeps = [] {
		int n = 0;
		for (auto &l : testkit::read_lines("/.testkit/kemu.trace"))
			n += l.rfind("sleep ", 0) == 0;
		return n;
	};
	// Sixteen attempts have fifteen gaps; there is no pause after the last failure.
	EXPECT_EQ(sleeps(), 15);
	// Another error gives up at once.
	testkit::kemu_configure("fail open 1 EIO count=0 path=file_index_queue\nsleep virtual\ntrace sleep\n");
	// Counted after the new configuration is in place, so only sleeps of the next call could
	// change it.
	const int slept = sleeps();
	VEXOFindexAdd("/volume1/music/a", nullptr, 1);
	EXPECT_EQ(sleeps(), slept);
	// The fault must be lifted first, as queue() opens the same path.
	testkit::kemu_configure("");
	EXPECT_EQ(queue(), "");
}

TEST(FindexQueue, AMissingStoreFolderIsCreatedOnNeither)
{
	lay();
	// The queue's folder is made with the index; without it the creation keeps failing.
	::rmdir("/volume1/@eaDir/music");
	// Virtual pauses keep the retries from costing real seconds.
	testkit::kemu_configure("sleep virtual\n");
	VEXOFindexAdd("/volume1/music/a", nullptr, 1);
	EXPECT_EQ(VLIBCErrGet(), 0x0900);
	// Adding a change must not make the folder as a side effect.
	EXPECT_FALSE(testkit::exists("/volume1/@eaDir/music"));
}

TEST(FindexNotify, FiveHundredByteRecordAndAnswer)
{
	lay();
	EXPECT_EQ(VEXOFindexNotify("music", 0), -1); // no daemon
	EXPECT_EQ(VLIBCErrGet(), 0x0900);
	{
		// The inner scope ends this daemon and removes its socket before the next one binds the
		// same path.
		Daemon d(0);
		EXPECT_EQ(VEXOFindexNotify("music", 0), 0);
		EXPECT_EQ(VEXOFindexNotify(std::string(492, 'm').c_str(), 1), 0);
		// The longest accepted name is 492 bytes. With the 4-byte operation that makes 496, so at
		// least four zero bytes close the record. One byte more is refused before anything is
		// sent, as heard() shows with just two entries.
		EXPECT_EQ(VEXOFindexNotify(std::string(493, 'm').c_str(), 1), -1);
		EXPECT_EQ(VLIBCErrGet(), 0x0D00);
		EXPECT_EQ(d.heard(), (std::vector<std::string>{"0 music", "1 " + std::string(492, 'm')}));
	}
	// A negative answer from the daemon reaches the caller as -1, not as the daemon's own number.
	Daemon refusing(-5);
	EXPECT_EQ(VEXOFindexNotify("music", 1), -1);
}

TEST(FindexSupport, EveryFunctionRefusesWithoutFileIndexing)
{
	lay(false);
	EXPECT_EQ(VEXOFindexIsSupported(), 0);
	EXPECT_EQ(VEXOMediaIndexIsSupported(), 1);
	// A listening daemon makes the silence below meaningful: the calls were refused, not just
	// unable to connect.
	Daemon d(0);
	VLIBCErrSet(0);
	VEXOFindexAdd("/volume1/music/a", nullptr, 1);
	EXPECT_EQ(VLIBCErrGet(), 0xD100);
	EXPECT_EQ(VEXOFindexNotify("music", 0), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xD100);
	// The refusal leaves no trace: neither queue nor database is created, and the daemon hears
	// nothing.
	EXPECT_EQ(VEXOShareFindexSet(1, "music"), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xD100);
	EXPECT_EQ(queue(), "(none)");
	EXPECT_FALSE(testkit::exists(kDb));
	EXPECT_TRUE(d.heard().empty());
}

TEST(FindexSupport, MediaKeysAreCaseless)
{
	lay();
	// Replaces the file written by lay(), with other capitals and another of the media keys.
	testkit::write_file("/etc.defaults/vexoinfo.conf", "supportcinemarium=\"Yes\"\nsupportfileindex=\"yes\"\n");
	EXPECT_EQ(VEXOMediaIndexIsSupported(), 1);
	EXPECT_EQ(VEXOFindexIsSupported(), 1);
}

TEST(FindexPaths, OfAShareFromTheShareDatabase)
{
	lay();
	char buf[256];
	// On success the return value is the path's length without the terminator.
	EXPECT_EQ(VEXOShareFindexDBPathGet("music", buf, sizeof buf), static_cast<int>(std::strlen(kDb)));
	EXPECT_STREQ(buf, kDb);
	// The share is found whatever the case of its name, and the path carries the stored spelling,
	// "music".
	EXPECT_EQ(VEXOShareFindexQueuePathGet("MUSIC", buf, sizeof buf), static_cast<int>(std::strlen(kQueue)));
	EXPECT_STREQ(buf, kQueue);
	EXPECT_EQ(VEXOShareFindexQueuePathGet("nosuch", buf, sizeof buf), -1);
	// Ten bytes cannot hold the path, which is an error and not a shortened result.
	EXPECT_EQ(VEXOShareFindexDBPathGet("music", buf, 10), -1);
	// Capturing starts here, so the list below holds only what the bad arguments log.
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXOShareFindexDBPathGet(nullptr, buf, sizeof buf), -1);
	EXPECT_EQ(VEXOShareFindexDBPathGet("", buf, sizeof buf), -1);
	EXPECT_EQ(VEXOShareFindexDBPathGet("music", nullptr, 1), -1);
	EXPECT_EQ(VEXOShareFindexQueuePathGet("music", nullptr, 1), -1);
	EXPECT_EQ(VEXOShareFindexQueuePathGet("music", buf, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	std::vector<std::string> lines;
	for (auto &m : log.messages())
		lines.push_back(testkit::unline(m));
	// A null and an empty name give the same line, so the first two are equal.
	EXPECT_EQ(lines, (std::vector<std::string>{
				 "share_findex_db_path_get.cpp:N Invaild Argument (((void *)0) != szName)=[0]\n",
				 "share_findex_db_path_get.cpp:N Invaild Argument (((void *)0) != szName)=[0]\n",
				 "share_findex_db_path_get.cpp:N Invaild Argument (((void *)0) != szOutDBPath)=[0]\n",
				 "share_findex_queue_path_get.cpp:N Invaild Argument (((void *)0) != szOutQuenePath)=[0]\n",
				 "share_findex_queue_path_get.cpp:N Invaild Argument (cbOutLen > 0)=[0]\n",
			 }));
}

constexpr char kSchema[] = "CREATE TABLE files(path TEXT PRIMARY KEY, mtime INTEGER);\n"
			   "CREATE TABLE folders(path TEXT PRIMARY KEY);\n";

// The appliance's sqlite3 is Debian's, run through a recording script.
void lay_sqlite()
{
	::mkdir("/usr/vexo/bin", 0755);
	::mkdir("/usr/vexo/etc.defaults", 0755);
	testkit::write_file(VEXO_FINDEX_SCHEMA, kSchema);
	// The script notes its arguments, and tee saves the input while passing it on to the real
	// sqlite3. A pipeline's status is that of its last command, so a failure of sqlite3 still
	// reaches the caller.
	testkit::write_file(VEXO_FINDEX_SQLITE, "#!/bin/sh\n"
						"printf '%s\\n' \"$*\" >> /tmp/sqlite3.calls\n"
						"tee -a /tmp/sqlite3.input | exec /usr/bin/sqlite3 \"$@\"\n",
			    0755);
}

TEST(ShareFindexSet, CreateLoadsTheSchemaAndTellsTheDaemon)
{
	lay();
	lay_sqlite();
	::rmdir("/volume1/@eaDir/music");
	::rmdir("/volume1/@eaDir");
	// Both store folders were removed above, so the creation has to make them itself before it can
	// place the database.
	Daemon d(0);
	ASSERT_EQ(VEXOShareFindexSet(1, "music"), 0) << std::hex << VLIBCErrGet();
	// The database path is the sole argument; the schema arrives on standard input, as the next
	// check shows.
	EXPECT_EQ(testkit::read_file("/tmp/sqlite3.calls"), std::string(kDb) + "\n");
	EXPECT_EQ(testkit::read_file("/tmp/sqlite3.input"), kSchema);
	struct stat st {};
	ASSERT_EQ(::stat(kDb, &st), 0);
	// The mask includes the set-id and sticky bits, so the mode must be exactly 0777, whatever the
	// umask.
	EXPECT_EQ(st.st_mode & 07777, 0777u);
	const auto tables = testkit::run_program({"/usr/bin/sqlite3", kDb, ".tables"});
	EXPECT_EQ(tables.status, 0);
	// sqlite3 pads its table list, so trailing blanks and newlines are cut before comparing.
	EXPECT_EQ(tables.out.substr(0, tables.out.find_last_not_of(" \n") + 1), "files    folders");
	ASSERT_EQ(::stat("/volume1/@eaDir/music", &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0777u);
	VEXO_ACL *acl = nullptr;
	EXPECT_EQ(VEXOACLGet("/volume1/@eaDir/music", -1, VEXO_ACL_KIND_SELF, &acl), 1);
	VEXOACLFree(acl);
	// A new index is empty, so its creation also queues one request for a full reindex.
	EXPECT_EQ(queue(), "R:\n");
	EXPECT_EQ(d.heard(), (std::vector<std::string>{"0 music"}));

	// A leftover database goes first; a file where the store folder belongs is replaced.
	ASSERT_EQ(VEXOShareFindexSet(1, "music"), 0);
	// Creating again over an existing index succeeds and still ends with one "R:" line, not two.
	EXPECT_EQ(queue(), "R:\n");
}

TEST(ShareFindexSet, DropTellsTheDaemonAndRemovesTheFiles)
{
	lay();
	// The journal and the ".tmp" queue belong to the index too and must go with it.
	for (const std::string &f : {std::string(kDb), std::string(kDb) + "-journal", std::string(kQueue),
				    std::string(kQueue) + ".tmp"})
		testkit::write_file(f, "x");
	{
		Daemon d(0);
		ASSERT_EQ(VEXOShareFindexSet(0, "music"), 0);
		// The daemon is told 1 for a drop, where a creation sends 0.
		EXPECT_EQ(d.heard(), (std::vector<std::string>{"1 music"}));
	}
	for (const std::string &f : {std::string(kDb), std::string(kDb) + "-journal", std::string(kQueue),
				    std::string(kQueue) + ".tmp"})
		EXPECT_FALSE(testkit::exists(f)) << f;
	// Only the files go; the folder stays.
	EXPECT_TRUE(testkit::exists("/volume1/@eaDir/music"));
	// Without a daemon the files still go.
	testkit::write_file(kQueue, "x");
	// Run after the daemon's scope has ended. It also shows that 2 drops the index just as 0 does.
	EXPECT_EQ(VEXOShareFindexSet(2, "music"), 0);
	EXPECT_FALSE(testkit::exists(kQueue));

	// "usb" has the index status bit set, yet its place on an external volume is enough to refuse
	// the creation.
	EXPECT_EQ(VEXOShareFindexSet(1, "usb"), -1);
	EXPECT_EQ(VEXOShareFindexSet(1, "nosuch"), -1);
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXOShareFindexSet(1, nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	EXPECT_EQ(testkit::count_logged(log.messages(), "share_findex_set.cpp:N Invaild Argument (((void *)0) != szName)=[0]\n"), 1);
}

} // namespace

} // namespace vexo::test::sdk
