// Folder checksum verification in an appliance root where "/usr/bin/cksum" is the stand-in of
// the appliance's "cksum -o 3".
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/checksum_list.hpp"
#include "testkit/crc32.hpp"
#include "testkit/sandbox.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/checksum.h"
#include "vexocore/error.h"

namespace vexo::test::core {

namespace {

using testkit::ChecksumList;
using testkit::Sandbox;

// Drives the folder checksum verification from outside, mostly by running a helper program in a
// fresh sandbox and comparing the line it prints. A test lays out a folder and its list with
// ChecksumList, puts a fake cksum in place where regular files are listed, then hands the folder
// to verify() and compares the result with code(). Setup has to come before verify(), since the
// helper sees only what is on the sandbox's disk by then. The last test calls the library
// directly, because it looks at the error state of its own process.
const char kDir[] = "/volume1/upd";

// The verification's code as "0x%04X".
std::string verify(Sandbox &sb, const std::string &dir, int need)
{
	auto r = sb.run({CALL_HELPER, "verify", dir, std::to_string(need)});
	// The helper exits with 0 even when the verification fails, as the failure is told in its
	// output. Another status means the helper itself did not run properly.
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out.substr(0, r.out.find('\n'));
}

std::string code(int c)
{
	// "verify=0x" and four digits make 13 characters, so 16 bytes hold them with the terminator.
	char buf[16];
	std::snprintf(buf, sizeof buf, "verify=0x%04X", c);
	return buf;
}

// A folder of a kernel image, an empty file, a link and a FIFO.
ChecksumList &lay_images(ChecksumList &list)
{
	// The list is returned by reference so that a test can go on chaining trailer() or line()
	// before write(). Its five kinds of entry let one folder show which of them reach cksum.
	return list.file("zImage", std::string(3000, 'k') + "kernel end", 1234)
		.file("rd.gz", "ramdisk")
		.file("empty", "")
		.symlink("zImage", "vmlinux")
		.fifo("pipe");
}

TEST(DirChecksumVerify, AcceptsAFolderThatMatchesItsList)
{
	// A list with a trailer has to pass whether or not the trailer is demanded.
	for (int need : {0, 1}) {
		Sandbox sb;
		auto &cksum = testkit::fake_cksum(sb);
		ChecksumList list(sb, kDir);
		lay_images(list).trailer().line("garbage after the trailer is not read").write();
		EXPECT_EQ(verify(sb, kDir, need), code(0));
		// cksum runs for the regular files only, with an argument vector.
		std::vector<std::vector<std::string>> argvs;
		for (auto &c : cksum.calls())
			argvs.push_back(c.argv);
		const std::string d = kDir;
		// The comparison is exact, so it also fixes the order of the runs as the order of the
		// list, and the full path as a single last argument.
		EXPECT_EQ(argvs, (std::vector<std::vector<std::string>>{{"/usr/bin/cksum", "-o", "3", d + "/zImage"},
									 {"/usr/bin/cksum", "-o", "3", d + "/rd.gz"},
									 {"/usr/bin/cksum", "-o", "3", d + "/empty"}}));
		EXPECT_FALSE(sb.exists("/tmp/cksum.tmp"));
	}
}

// One unchanged folder is verified twice, so the different results can come only from the need
// argument. The entry "sub/b" also shows that names below a subfolder are accepted.
TEST(DirChecksumVerify, TrailerIsNeededOnlyWhenAsked)
{
	Sandbox sb;
	testkit::fake_cksum(sb);
	ChecksumList list(sb, kDir);
	list.file("a", "alpha").file("sub/b", "beta").write();
	EXPECT_EQ(verify(sb, kDir, 0), code(0));
	EXPECT_EQ(verify(sb, kDir, 1), code(VLIBC_ERR_CHECKSUM));
}

TEST(DirChecksumVerify, FailsOnChangesAndMalformedLists)
{
	// Each row prepares one broken folder and names the code it has to give. A row that calls
	// write() first and sb.file() afterwards leaves the list describing the old content.
	const struct {
		const char *name;
		void (*change)(Sandbox &, ChecksumList &);
		int want;
	} cases[] = {
		{"no list", [](Sandbox &sb, ChecksumList &) { sb.dir(kDir); }, VLIBC_ERR_OPEN},
		{"listed file missing",
		 [](Sandbox &, ChecksumList &l) { l.file("a", "alpha").entry("1", 1, "gone", 0, 1).write(); },
		 VLIBC_ERR_STAT},
		{"sampled bytes changed, same size",
		 [](Sandbox &sb, ChecksumList &l) {
			 l.file("a", "alpha").write();
			 // The new content is still five bytes long, so the size cannot give the change away.
			 sb.file(std::string(kDir) + "/a", "alphA");
		 },
		 VLIBC_ERR_CHECKSUM},
		{"file shrank", [](Sandbox &sb, ChecksumList &l) {
			 // The offset is set to 1 here, which still lies inside the four bytes that remain.
			 // The row therefore expects the checksum code and not one about the offset, unlike
			 // the next row, which keeps the default offset.
			 l.file("a", "alpha", 1).write();
			 sb.file(std::string(kDir) + "/a", "alph");
		 }, VLIBC_ERR_CHECKSUM},
		{"file grew past its offset code", [](Sandbox &sb, ChecksumList &l) {
			 l.file("a", "alpha").write();
			 sb.file(std::string(kDir) + "/a", "alpha!");
		 }, VLIBC_ERR_BAD_OFFSET},
		{"byte sum alone differs", [](Sandbox &, ChecksumList &l) {
			 // Checksum and size are right for "alpha", but the four bytes at offset 0 sum to 97 +
			 // 108 + 112 + 104 = 421, not 1.
			 l.entry(std::to_string(testkit::crc32::of("alpha")), 5, "a", 0, 1).write();
		 }, VLIBC_ERR_CHECKSUM},
		{"checksum alone differs", [](Sandbox &, ChecksumList &l) {
			 // The reverse of the row above: the size and the sum of 421 are right and only the
			 // checksum is wrong.
			 l.entry("12345", 5, "a", 0, 'a' + 'l' + 'p' + 'h').write();
		 }, VLIBC_ERR_CHECKSUM},
		{"empty line", [](Sandbox &, ChecksumList &l) { l.file("a", "alpha").line("").file("b", "beta").write(); },
		 VLIBC_ERR_CHECKSUM},
		{"other comment", [](Sandbox &, ChecksumList &l) { l.line("# made by hand").file("a", "alpha").write(); },
		 VLIBC_ERR_CHECKSUM},
		{"trailer with other totals",
		 [](Sandbox &, ChecksumList &l) { l.file("a", "alpha").line("# Vexocksum 5 10 999").write(); },
		 VLIBC_ERR_CHECKSUM},
		{"trailer without entries", [](Sandbox &, ChecksumList &l) { l.trailer().write(); }, VLIBC_ERR_CHECKSUM},
		{"missing field", [](Sandbox &, ChecksumList &l) { l.file("a", "alpha").line("1 2 b 3").write(); },
		 VLIBC_ERR_CHECKSUM},
		{"offset past the end",
		 [](Sandbox &, ChecksumList &l) { l.file("a", "alpha", 100).write(); }, VLIBC_ERR_READ},
		{"name too long", [](Sandbox &, ChecksumList &l) {
			 l.line("1 1 " + std::string(300, 'n') + " 1 1").write();
		 }, VLIBC_ERR_CHECKSUM},
		{"line over 511 bytes", [](Sandbox &, ChecksumList &l) {
			 // The line starts with five well-formed fields and is padded to 609 bytes.
			 l.file("a", "alpha").line("1 1 b 1 1" + std::string(600, ' ')).write();
		 }, VLIBC_ERR_CHECKSUM},
		{"absolute name", [](Sandbox &, ChecksumList &l) { l.line("1 1 /etc/passwd 1 1").write(); },
		 VLIBC_ERR_CHECKSUM},
		{"name climbing out", [](Sandbox &sb, ChecksumList &l) {
			 sb.file("/volume1/secret", "alpha");
			 // From the folder this name leads to "/volume1/secret". Its checksum, size and sum
			 // all match that file, so nothing but the path itself can be the reason for the
			 // refusal.
			 l.entry(std::to_string(testkit::crc32::of("alpha")), 5, "sub/../../secret", 0, 'a' + 'l' + 'p' + 'h')
				 .write();
			 // The subfolder has to exist, or the path would fail to resolve and the row would not
			 // test the climb.
			 sb.dir(std::string(kDir) + "/sub");
		 }, VLIBC_ERR_CHECKSUM},
		{"list is a FIFO", [](Sandbox &sb, ChecksumList &) {
			 sb.dir(kDir);
			 // mkfifo runs in the test process, hence the host path. A blocking open of a FIFO for
			 // reading waits for a writer, so the expected open error also means that the call
			 // does not hang here.
			 ASSERT_EQ(::mkfifo(sb.host(std::string(kDir) + "/checksum.vexo").c_str(), 0644), 0);
		 }, VLIBC_ERR_OPEN},
		{"name through a link out of the folder", [](Sandbox &sb, ChecksumList &l) {
			 sb.file("/volume1/outside", "alpha");
			 sb.symlink("..", std::string(kDir) + "/up");
			 // "up" links to "..", so the name reaches "/volume1/outside" without holding ".."
			 // itself. The values match that file again, which leaves the link as the only fault.
			 l.entry(std::to_string(testkit::crc32::of("alpha")), 5, "up/outside", 0, 'a' + 'l' + 'p' + 'h')
				 .write();
		 }, VLIBC_ERR_CHECKSUM},
		{"folder on the way missing", [](Sandbox &, ChecksumList &l) {
			 // A missing folder inside the path gives the stat code, the same as a missing file,
			 // and not the checksum code used for names that leave the folder.
			 l.file("a", "alpha").entry("1", 1, "gone/a", 0, 1).write();
		 }, VLIBC_ERR_STAT},
		{"a folder listed", [](Sandbox &sb, ChecksumList &l) {
			 sb.dir(std::string(kDir) + "/sub");
			 l.line("0 0 sub 0 0").write();
		 }, VLIBC_ERR_CHECKSUM},
	};
	for (auto &c : cases) {
		Sandbox sb;
		testkit::fake_cksum(sb);
		sb.file(std::string(kDir) + "/a", "alpha"); // the cases' entries name it
		ChecksumList list(sb, kDir);
		c.change(sb, list);
		// The trailer is not demanded, because a list without one would then give
		// VLIBC_ERR_CHECKSUM anyway and hide the reason that a row is about.
		EXPECT_EQ(verify(sb, kDir, 0), code(c.want)) << c.name;
	}
}

// The expected sums follow one rule: an offset within the last three bytes moves back by four, but
// not below 0. In ten bytes, offset 6 stays and reads 103..106, while 7 becomes 3 and reads
// 100..103. In "abcde", offset 2 would become -2 and so starts at 0. A file shorter than four
// bytes is summed whole, as "xy" shows.
TEST(DirChecksumVerify, SamplesFourBytesNeverStartingInTheLastThree)
{
	// Sums worked out by hand: "abcdefghij" is 97..106.
	const struct {
		const char *content;
		int64_t offset, sum;
	} cases[] = {
		{"abcdefghij", 0, 97 + 98 + 99 + 100},    {"abcdefghij", 6, 103 + 104 + 105 + 106},
		{"abcdefghij", 7, 100 + 101 + 102 + 103}, {"abcdefghij", 9, 102 + 103 + 104 + 105},
		{"abcde", 2, 97 + 98 + 99 + 100},         {"xy", 1, 'x' + 'y'},
	};
	for (auto &c : cases) {
		Sandbox sb;
		testkit::fake_cksum(sb);
		const std::string content = c.content;
		ChecksumList list(sb, kDir);
		sb.file(std::string(kDir) + "/f", content);
		// entry() takes the sum as given, so the numbers worked out by hand are what the library
		// is checked against.
		list.entry(std::to_string(testkit::crc32::of(content)), static_cast<int64_t>(content.size()), "f", c.offset,
			   c.sum)
			.write();
		EXPECT_EQ(verify(sb, kDir, 0), code(0)) << content << " at " << c.offset;
	}
}

TEST(DirChecksumVerify, NegativeOffsetCodeSamplesAnywhere)
{
	Sandbox sb;
	testkit::fake_cksum(sb);
	ChecksumList list(sb, kDir);
	const std::string same(64, 'A'); // every sample sums to 4 x 65
	sb.file(std::string(kDir) + "/f", same);
	list.entry(std::to_string(testkit::crc32::of(same)), 64, "f", -1, 260).write();
	// The sampled place may differ between runs, so the check is repeated.
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(verify(sb, kDir, 0), code(0));
}

TEST(DirChecksumVerify, DevicesAndFifosAreToldApartByTheirFixedSums)
{
	Sandbox sb;
	// The entry names the device "/dev/null", and its sum field holds a constant for the file type
	// instead of a sum of bytes. No fake cksum is needed, as no regular file is listed.
	sb.dev_file("/dev/checksum.vexo", "0 0 null 0 " + std::to_string(VEXO_CKSUM_SUM_CHR) + "\n");
	EXPECT_EQ(verify(sb, "/dev", 1), code(VLIBC_ERR_CHECKSUM)); // no trailer
	EXPECT_EQ(verify(sb, "/dev", 0), code(0));

	Sandbox other;
	// The same device listed with the FIFO's constant has to fail, which shows that the type is
	// really compared.
	other.dev_file("/dev/checksum.vexo", "0 0 null 0 " + std::to_string(VEXO_CKSUM_SUM_FIFO) + "\n");
	EXPECT_EQ(verify(other, "/dev", 0), code(VLIBC_ERR_CHECKSUM));
}

TEST(DirChecksumVerify, FailedCksumOrSampleReadIsReported)
{
	const struct {
		const char *name, *kemu;
		int cksum_status, want;
	} cases[] = {
		{"cksum fails", "", 1, VLIBC_ERR_PROCESS},
		{"sample cannot be opened", "fail open 1 EACCES path=/volume1/upd/a exe=core_call\n", 0,
		 VLIBC_ERR_OPEN},
		{"sample cannot be read", "fail read 1 EIO path=/volume1/upd/a exe=core_call\n", 0, VLIBC_ERR_READ},
		{"list cannot be read", "fail read 1 EIO path=/volume1/upd/checksum.vexo exe=core_call\n", 0,
		 VLIBC_ERR_READ},
	};
	for (auto &c : cases) {
		Sandbox sb;
		auto &cksum = testkit::fake_cksum(sb);
		// Only the first row makes cksum fail; the others leave the fake's normal answer in place.
		if (c.cksum_status)
			cksum.reply(c.cksum_status);
		ChecksumList list(sb, kDir);
		list.file("a", "alpha").write();
		// The faults are set after the folder and its list have been written.
		sb.kemu(c.kemu);
		EXPECT_EQ(verify(sb, kDir, 0), code(c.want)) << c.name;
	}
}

TEST(DirChecksumVerify, FileNamesNeverReachAShell)
{
	Sandbox sb;
	auto &cksum = testkit::fake_cksum(sb);
	sb.file("/etc/victim", "kept");
	// Output sent to this path would go through the link and overwrite the victim file, which is
	// compared at the end.
	sb.symlink("/etc/victim", "/tmp/cksum.tmp");
	ChecksumList list(sb, kDir);
	// The names use ${IFS} where a shell command needs a space, since a real space would split the
	// name into two fields of the list.
	list.file("a;touch${IFS}pwned1", "one").file("$(touch${IFS}/tmp/pwned2)", "two").file("`id`>x", "three").trailer();
	list.write();
	EXPECT_EQ(verify(sb, kDir, 1), code(0));
	// A relative touch would land in the working directory of the shell, so both the folder and
	// the root are looked at.
	EXPECT_FALSE(sb.exists(std::string(kDir) + "/pwned1"));
	EXPECT_FALSE(sb.exists("/pwned1"));
	EXPECT_FALSE(sb.exists("/tmp/pwned2"));
	EXPECT_EQ(sb.read("/etc/victim"), "kept");
	ASSERT_EQ(cksum.calls().size(), 3u);
	// The second name has to arrive letter for letter, with nothing expanded.
	EXPECT_EQ(cksum.calls()[1].argv.back(), std::string(kDir) + "/$(touch${IFS}/tmp/pwned2)");
}

TEST(DirChecksumVerify, TotalsBeyondThirtyTwoBits)
{
	Sandbox sb;
	testkit::fake_cksum(sb);
	ChecksumList list(sb, kDir);
	// The 64-bit type is needed before the shift, as 5 << 30 does not fit in an int. With the one
	// byte of "small" the sizes total 5368709128, which 32 bits would cut to 1073741832.
	const int64_t size = (int64_t{5} << 30) + 7; // 5 GiB, mostly a hole
	list.sparse("big", size, "tail of the image", size - 8).file("small", "x").trailer().write();
	EXPECT_EQ(verify(sb, kDir, 1), code(0));
}

TEST(DirChecksumVerify, ReturnsItsCodeAndLeavesTheErrorState)
{
	testkit::TempDir t;
	// An unrelated code is set first, so that a call that touched the error state would be noticed
	// after the two failures below.
	VLIBCErrSet(VLIBC_ERR_NOT_FOUND);
	EXPECT_EQ(VEXODirChecksumVerify(nullptr, 0), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VEXODirChecksumVerify(t.path().c_str(), 0), VLIBC_ERR_OPEN); // no list
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NOT_FOUND);
}

} // namespace

} // namespace vexo::test::core
