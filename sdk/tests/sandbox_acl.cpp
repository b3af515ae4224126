// Access control lists against the emulated appliance kernel: the stored attribute byte for
// byte, the bit maps, the sort order, the length check, the errno map, the archive bits, file
// systems without support and names resolved to ids through the root's name service.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

#include "account_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/error.h"
#include "vexocore/file_stat.h"
#include "vexosdk/acl.h"

namespace vexo::test::sdk {

namespace {

using Bytes = std::vector<uint8_t>;

// The calls take a path and a descriptor; -1 as the descriptor means that the path is used, and a
// null path means the reverse.
constexpr char kFile[] = "/volume1/share/f";

// The mkdir results are ignored, so folders that already exist do no harm.
void lay_file()
{
	::mkdir("/volume1", 0755);
	::mkdir("/volume1/share", 0755);
	testkit::write_file(kFile, "x");
}

// The fields of VEXO_ACE in the same order but without the link, so that tests can write lists as
// plain braces.
struct Ace {
	int type, id, perm;
	uint16_t inherit;
	int allow, level;
};

// A list holding the entries in order.
VEXO_ACL *make(const std::vector<Ace> &aces)
{
	// The allocated list already has one linked node per entry, and the loop below only fills
	// them. The caller releases it with VEXOACLFree.
	VEXO_ACL *acl = VEXOACLAlloc(static_cast<int>(aces.size()));
	VEXO_ACE *e = acl->first;
	for (auto &a : aces) {
		// The assignment replaces the whole node, so the link is saved first and put back as the
		// last field; otherwise the rest of the list would be lost.
		VEXO_ACE *next = e->next;
		*e = VEXO_ACE{a.type, a.id, a.perm, a.inherit, a.allow, a.level, next};
		e = next;
	}
	return acl;
}

// Writes the entries and returns the stored attribute.
Bytes stored(const std::vector<Ace> &aces)
{
	VEXO_ACL *acl = make(aces);
	// EXPECT rather than ASSERT, because ASSERT can be used only in functions that return void.
	EXPECT_EQ(VEXOACLSet(kFile, -1, acl), 0) << std::hex << VLIBCErrGet();
	VEXOACLFree(acl);
	// Large enough for any list that can be stored: 200 entries take 4 + 200 * 20 = 4004 bytes,
	// and more are refused.
	Bytes b(4096);
	ssize_t n = ::getxattr(kFile, "system.vexo_acl_self", b.data(), b.size());
	// A missing attribute becomes an empty vector, which never equals an expected value because
	// that has at least its head.
	b.resize(n < 0 ? 0 : static_cast<size_t>(n));
	return b;
}

// Written byte by byte, so the expected value does not depend on the byte order of the host.
void le16(Bytes &b, unsigned v)
{
	b.push_back(v & 0xFF);
	b.push_back((v >> 8) & 0xFF);
}
void le32(Bytes &b, uint32_t v)
{
	le16(b, v & 0xFFFF);
	le16(b, v >> 16);
}

// The four bytes in front of the entries: the version and a zero field, 16 bits each.
Bytes head(unsigned version = 1)
{
	Bytes b;
	le16(b, version);
	le16(b, 0);
	return b;
}

// Appends one 20-byte entry. In the tag, 0x1 is deny and 0x2 is allow, combined with one kind bit:
// 0x4 user, 0x8 group, 0x10 everyone, 0x20 owner.
void entry(Bytes &b, unsigned tag, uint32_t perm, unsigned inherit, uint32_t id, uint32_t level = 0)
{
	le16(b, tag);
	le16(b, 0);
	le32(b, perm);
	le16(b, inherit);
	le16(b, 0);
	le32(b, id);
	le32(b, level);
}

// The kernel's own view of the archive bits, used to check the library's numbering against it.
uint32_t archive_word(const char *path)
{
	VEXOSTAT st{};
	EXPECT_EQ(VLIBCFileStat(path, VEXOST_ARCHIVE, &st), 0);
	return st.st_archive;
}

// The ids of a list read back, in order.
std::vector<int> ids(const VEXO_ACL *acl)
{
	std::vector<int> out;
	for (const VEXO_ACE *e = acl->first; e; e = e->next)
		out.push_back(e->id);
	return out;
}

TEST(Acl, StoredValueIsTwentyByteLittleEndianEntries)
{
	// The expected order differs from the order passed in, because setting a list sorts it: the
	// deny entry comes first, then the allow entries with the first kept in front and the other
	// two reversed.
	lay_file();
	Bytes want = head();
	entry(want, 0x8 | 0x1, 0x40 | 0x4000, 0x6, 100);     // deny group 100: 0x10, 0x1000
	// All thirteen memory bits, 0x1FFF, become 0x7FCF; the stored form leaves out 0x10 and 0x20.
	entry(want, 0x4 | 0x2, 0x7FCF, 0x6, 1026);           // allow user 1026: all
	entry(want, 0x20 | 0x2, 0x1, 0x0, 0xFFFFFFFF);       // allow owner: id stored as -1
	entry(want, 0x10 | 0x2, 0x2, 0xB, 0xFFFFFFFF);       // allow everyone, inherit 0xB
	// The ids 7 and 5 given for everyone and the owner are dropped and stored as -1.
	EXPECT_EQ(stored({{VEXO_ACE_USER, 1026, 0x1FFF, 0x6, 1, 0},
			  {VEXO_ACE_EVERYONE, 7, 0x2, 0xB, 1, 0},
			  {VEXO_ACE_OWNER, 5, 0x1, 0x0, 1, 0},
			  {VEXO_ACE_GROUP, 100, 0x1010, 0x6, 0, 0}}),
		  want);
}

TEST(Acl, PermissionBitsMapOneByOneAndBack)
{
	// Thirteen bits are tried one at a time, so a swapped pair cannot hide as it could in a full
	// mask. Most bits move: memory 0x10 is stored as 0x40 and 0x200 as 0x1000, while 0x800 stays
	// in place.
	lay_file();
	const struct {
		int mem;
		uint32_t stored;
	} map[] = {{0x1, 0x1},     {0x2, 0x2},     {0x4, 0x4},     {0x8, 0x8},       {0x10, 0x40},
		   {0x20, 0x80},   {0x40, 0x100},  {0x80, 0x200},  {0x100, 0x400},   {0x200, 0x1000},
		   {0x400, 0x2000}, {0x800, 0x800}, {0x1000, 0x4000}};
	for (auto &m : map) {
		Bytes want = head();
		entry(want, 0x4 | 0x2, m.stored, 0, 1026);
		EXPECT_EQ(stored({{VEXO_ACE_USER, 1026, m.mem, 0, 1, 0}}), want) << std::hex << m.mem;
		VEXO_ACL *acl = nullptr;
		// The return value 1 says that the list has entries, not how many; an empty list gives 0.
		ASSERT_EQ(VEXOACLGet(kFile, -1, VEXO_ACL_KIND_SELF, &acl), 1);
		EXPECT_EQ(acl->first->perm, m.mem);
		VEXOACLFree(acl);
	}
}

TEST(Acl, DenyEntriesFirstEachGroupFirstThenReversed)
{
	lay_file();
	// Each group keeps its first entry in front and has the later ones inserted right behind it.
	// Three allow entries 1, 2, 3 therefore become 1, 3, 2, while a group of two keeps its order.
	const struct {
		std::vector<Ace> in;
		std::vector<int> out;
	} cases[] = {
		{{{1, 1, 1, 0, 1, 0}, {1, 2, 1, 0, 0, 0}, {1, 3, 1, 0, 1, 0}, {1, 4, 1, 0, 0, 0}}, {2, 4, 1, 3}},
		{{{1, 1, 1, 0, 1, 0}, {1, 2, 1, 0, 1, 0}, {1, 3, 1, 0, 1, 0}}, {1, 3, 2}},
		{{{1, 1, 1, 0, 0, 0}, {1, 2, 1, 0, 0, 0}, {1, 3, 1, 0, 0, 0}, {1, 4, 1, 0, 1, 0}}, {1, 3, 2, 4}},
		{{{1, 9, 1, 0, 1, 0}}, {9}},
	};
	for (auto &c : cases) {
		VEXO_ACL *acl = make(c.in);
		ASSERT_EQ(VEXOACLAceSort(acl), 0);
		EXPECT_EQ(ids(acl), c.out);
		EXPECT_EQ(acl->count, static_cast<int>(c.out.size()));
		// The nodes are relinked in place, so the last one must not keep its old link; a stale one
		// could make the list circular.
		EXPECT_EQ(acl->last->next, nullptr);
		VEXOACLFree(acl);
	}
	// An entry neither allow nor deny: refused, and nothing is lost.
	VEXO_ACL *odd = make({{1, 1, 1, 0, 1, 0}, {1, 2, 1, 0, 5, 0}, {1, 3, 1, 0, 0, 0}});
	EXPECT_EQ(VEXOACLAceSort(odd), -1);
	EXPECT_EQ(odd->count, 3);
	// The refused entry 2 stays at the front, followed by the sorted deny entry 3 and allow entry
	// 1. The order has changed although the call failed, but every node can still be reached and
	// freed.
	EXPECT_EQ(ids(odd), (std::vector<int>{2, 3, 1}));
	VEXOACLFree(odd);
}

TEST(Acl, StoredLengthMustBeFourPlusTwentyPerEntry)
{
	lay_file();
	testkit::SyslogCapture log("/dev/log");
	// 1 and 3 are shorter than the head, 23 and 25 miss one entry's 24 bytes by one on either
	// side, and 43 is one short of two entries.
	for (size_t len : {1u, 3u, 23u, 25u, 43u}) {
		Bytes raw(len, 0);
		ASSERT_EQ(::setxattr(kFile, "system.vexo_acl_self", raw.data(), raw.size(), 0), 0);
		VEXO_ACL *acl = nullptr;
		EXPECT_EQ(VEXOACLGet(kFile, -1, VEXO_ACL_KIND_SELF, &acl), -1) << len;
		EXPECT_EQ(VLIBCErrGet(), 0x8100);
		EXPECT_EQ(acl, nullptr);
	}
	for (auto &m : log.messages())
		EXPECT_EQ(testkit::unline(m).rfind("acl_get.cpp:N failed to count acl from EA of '-1', errno=", 0), 0u) << m;
	// A head alone is a list without entries; no attribute at all is one too.
	Bytes raw = head(3);
	ASSERT_EQ(::setxattr(kFile, "system.vexo_acl_self", raw.data(), raw.size(), 0), 0);
	VEXO_ACL *acl = nullptr;
	// The return value 0 still hands out an allocated list, which the caller must free. The
	// version is taken from the stored head.
	EXPECT_EQ(VEXOACLGet(kFile, -1, VEXO_ACL_KIND_SELF, &acl), 0);
	ASSERT_NE(acl, nullptr);
	EXPECT_EQ(acl->version, 3);
	EXPECT_EQ(acl->count, 0);
	VEXOACLFree(acl);
	acl = nullptr;
	EXPECT_EQ(VEXOACLGet(kFile, -1, VEXO_ACL_KIND_INHERIT, &acl), 0);
	EXPECT_EQ(acl->count, 0);
	VEXOACLFree(acl);
}

TEST(Acl, ReadBackFieldsAndBadEntriesStayZero)
{
	lay_file();
	Bytes raw = head(2);
	// Memory sees the permission as 0x1000, since stored 0x4000 maps back to it.
	entry(raw, 0x20 | 0x1, 0x4000, 0x6, 77, 3);  // deny owner: id forced to -1, level kept
	entry(raw, 0x4 | 0x2, 0x1, 0x1, 1026);       // inherit 0x1 alone
	entry(raw, 0x4 | 0x2, 0x10, 0x2, 1026);      // stored 0x10 has no memory bit
	entry(raw, 0x40 | 0x2, 0x1, 0x2, 1026);      // no id kind
	entry(raw, 0x8 | 0x2, 0x80, 0x4, 100);       // allow group 100, 0x20
	ASSERT_EQ(::setxattr(kFile, "system.vexo_acl_self", raw.data(), raw.size(), 0), 0);
	VEXO_ACL *acl = nullptr;
	ASSERT_EQ(VEXOACLGet(kFile, -1, VEXO_ACL_KIND_SELF, &acl), 1);
	EXPECT_EQ(acl->version, 2);
	// The three entries that cannot be read still take their places: the count stays 5 and the
	// call succeeds, so a caller has to expect zeroed entries.
	ASSERT_EQ(acl->count, 5);
	VEXO_ACE *e = acl->first;
	EXPECT_EQ((std::vector<int>{e->type, e->id, e->perm, e->inherit, e->allow, e->level}),
		  (std::vector<int>{VEXO_ACE_OWNER, -1, 0x1000, 0x6, 0, 3}));
	// Entries two to four, each broken in one field only: the inherit value, the permission and
	// the tag.
	for (int i = 0; i < 3; i++) {
		e = e->next;
		EXPECT_EQ((std::vector<int>{e->type, e->id, e->perm, e->inherit, e->allow}),
			  (std::vector<int>{0, 0, 0, 0, 0}))
			<< i;
	}
	e = e->next;
	EXPECT_EQ((std::vector<int>{e->type, e->id, e->perm, e->inherit, e->allow}),
		  (std::vector<int>{VEXO_ACE_GROUP, 100, 0x20, 0x4, 1}));
	VEXOACLFree(acl);
}

TEST(Acl, ErrnoMap)
{
	// Different errors can share a code: EPERM and EACCES both give 0x0300, and errno 0 gives the
	// same 0x8100 as EIO.
	const struct {
		int err, code;
	} map[] = {{EPERM, 0x0300},  {EACCES, 0x0300}, {ENOENT, 0x0600}, {ENOTDIR, 0xA000}, {EINVAL, 0xD800},
		   {ENOSPC, 0xEF00}, {EROFS, 0x8400},  {ERANGE, 0xBF00}, {EOPNOTSUPP, 0xD700}, {EIO, 0x8100},
		   {0, 0x8100}};
	for (auto &m : map)
		EXPECT_EQ(VEXOACLErrnoMap(m.err), m.code) << m.err;
}

TEST(Acl, ArchiveBitsMapToTheExtendedStatWord)
{
	lay_file();
	// Library bits and kernel bits are numbered differently, for example 0x1 is 0x40 and 0x2 is
	// 0x20.
	const struct {
		int lib;
		uint32_t kernel;
	} map[] = {{0x1, 0x40}, {0x2, 0x20}, {0x4, 0x80}, {0x8, 0x100}, {0x10, 0x200}};
	// The bits under 0x200 count only while it is set (the extended stat's rule).
	testkit::kemu_configure("extstat /volume1/share/f archive=0x600\n");
	for (auto &m : map) {
		// The third argument holds the bits to set and the fourth the bits to clear.
		ASSERT_EQ(VEXOACLArchiveSet(kFile, -1, m.lib, 0), 0);
		EXPECT_EQ(archive_word(kFile), 0x600 | m.kernel) << m.lib;
		int bits = -1;
		ASSERT_EQ(VEXOACLArchiveGet(kFile, -1, &bits), 0);
		// 0x10 is read back each time because the file starts with kernel bit 0x200 on. The 0x400
		// of the starting value has no library bit and does not show.
		EXPECT_EQ(bits, m.lib | 0x10);
		// Clearing 0x10 would switch off 0x200, and the smaller bits of the following rows would
		// no longer count.
		if (m.lib != 0x10) {
			ASSERT_EQ(VEXOACLArchiveSet(kFile, -1, 0, m.lib), 0);
			EXPECT_EQ(archive_word(kFile), 0x600u);
		}
	}
	// Set first, then clear; through a descriptor alike.
	vexo::UniqueFd fd(::open(kFile, O_RDONLY | O_CLOEXEC));
	// Bit 0x2 is in both masks and must end up clear. With the order reversed, kernel bit 0x20
	// would remain set.
	ASSERT_EQ(VEXOACLArchiveSet(nullptr, fd.get(), 0x1F, 0x2), 0);
	EXPECT_EQ(archive_word(kFile), 0x600u | 0x40 | 0x80 | 0x100);
	int bits = 0;
	EXPECT_EQ(VEXOACLArchiveGet(nullptr, fd.get(), &bits), 0);
	EXPECT_EQ(bits, 0x1D);
	// A missing file fails quietly with its mapped code.
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXOACLArchiveGet("/volume1/share/none", -1, &bits), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0600);
	// Setting on a missing file reports 0x0900, not the 0x0600 that reading gives.
	EXPECT_EQ(VEXOACLArchiveSet("/volume1/share/none", -1, 1, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0900);
	// Neither a path nor a descriptor is a parameter error, 0x0D00.
	EXPECT_EQ(VEXOACLArchiveGet(nullptr, -1, &bits), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	EXPECT_TRUE(log.messages().empty());
}

TEST(Acl, SetWritesArchiveBitsAndAnEmptyListRemovesTheAttribute)
{
	lay_file();
	// The first entry has level 0 and is the file's own; the second has level 2 and counts as
	// inherited, so only the first is stored.
	VEXO_ACL *acl = make({{VEXO_ACE_USER, 1026, 0x1FFF, 0x6, 1, 0}, {VEXO_ACE_GROUP, 100, 0x1, 0x6, 1, 2}});
	acl->inherited = 1;
	ASSERT_EQ(VEXOACLSet(kFile, -1, acl), 0);
	EXPECT_EQ(acl->count, 1); // the inherited entry is dropped from the caller's list
	VEXOACLFree(acl);
	// In the library's numbering this is 0x10, 0x8 and 0x1.
	EXPECT_EQ(archive_word(kFile), 0x200u | 0x100 | 0x40);
	Bytes want = head();
	entry(want, 0x6, 0x7FCF, 0x6, 1026);
	Bytes got(256);
	got.resize(static_cast<size_t>(::getxattr(kFile, "system.vexo_acl_self", got.data(), got.size())));
	EXPECT_EQ(got, want);

	// Only inherited entries: the attribute goes, the ACL bit is cleared (also through 525).
	::unlink("/.testkit/kemu.trace");
	testkit::kemu_configure("trace archive\n");
	acl = make({{VEXO_ACE_GROUP, 100, 0x1, 0x6, 1, 1}});
	ASSERT_EQ(VEXOACLSet(kFile, -1, acl), 0) << std::hex << VLIBCErrGet();
	VEXOACLFree(acl);
	EXPECT_EQ(::getxattr(kFile, "system.vexo_acl_self", nullptr, 0), -1);
	EXPECT_EQ(errno, ENODATA);
	EXPECT_EQ(archive_word(kFile), 0x200u);
	// The bits go in two writes: 576 is 0x240, with 0x100 cleared, and 512 is 0x200, with 0x40
	// cleared as well.
	EXPECT_EQ(testkit::read_file("/.testkit/kemu.trace"),
		  "archive /volume1/share/f 576\narchive /volume1/share/f 512\n");
	// Again, with nothing left to remove.
	acl = VEXOACLAlloc(0);
	// An attribute that is already gone is not an error, so clearing a list can be repeated.
	EXPECT_EQ(VEXOACLSet(kFile, -1, acl), 0);
	VEXOACLFree(acl);
}

TEST(Acl, EntriesWithoutAStoredFormAreNotWritten)
{
	lay_file();
	testkit::SyslogCapture log("/dev/log");
	// One unusable field per row: inherit 0x1 alone, inherit 0x10, permission 0x2000 just above
	// the highest mapped bit, and a type without a tag. The lines print the inherit value in hex
	// and the type in decimal.
	const struct {
		Ace ace;
		const char *line;
	} cases[] = {
		{{VEXO_ACE_USER, 1, 0x1, 0x1, 1, 0}, "acl_set.cpp:N failed to parse: inherit: 1"},
		{{VEXO_ACE_USER, 1, 0x1, 0x10, 1, 0}, "acl_set.cpp:N failed to parse: inherit: 10"},
		{{VEXO_ACE_USER, 1, 0x2000, 0x2, 1, 0}, "acl_set.cpp:N failed to parse: inherit: 2"},
		{{0x10, 1, 0x1, 0x2, 1, 0}, "acl_set.cpp:N failed to dump tag: 1, type: 16"},
	};
	for (auto &c : cases) {
		VEXO_ACL *acl = make({c.ace});
		EXPECT_EQ(VEXOACLSet(kFile, -1, acl), -1);
		EXPECT_EQ(VLIBCErrGet(), 0x8100);
		VEXOACLFree(acl);
	}
	const auto msgs = log.messages();
	for (auto &c : cases)
		EXPECT_EQ(testkit::count_logged(msgs, c.line), 1) << c.line;
	// Each refusal leaves two lines, the cause checked above and this summary.
	EXPECT_EQ(testkit::count_logged(msgs, "acl_set.cpp:N failed to dump acl to EA of '-1', errno=8100"), 4);
	// One bad entry stops the whole write, so no attribute has appeared.
	EXPECT_EQ(::getxattr(kFile, "system.vexo_acl_self", nullptr, 0), -1);
	// More than 200 entries.
	VEXO_ACL *big = VEXOACLAlloc(201);
	for (VEXO_ACE *e = big->first; e; e = e->next)
		*e = VEXO_ACE{VEXO_ACE_USER, 1, 1, 0, 1, 0, e->next};
	// 201 entries is one over the limit, and the code is the one that ENOSPC maps to.
	EXPECT_EQ(VEXOACLSet(kFile, -1, big), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xEF00);
	VEXOACLFree(big);
}

TEST(Acl, AddAppendsToTheOwnList)
{
	lay_file();
	VEXO_ACE a{VEXO_ACE_USER, 1026, 0x1FFF, 0x6, 1, 0, nullptr};
	VEXO_ACE b{VEXO_ACE_GROUP, 100, 0x74, 0x6, 0, 0, nullptr};
	ASSERT_EQ(VEXOACLAdd(kFile, &a), 0);
	ASSERT_EQ(VEXOACLAdd(kFile, &b), 0);
	VEXO_ACL *acl = nullptr;
	ASSERT_EQ(VEXOACLGet(kFile, -1, VEXO_ACL_KIND_SELF, &acl), 1);
	// The deny entry for group 100 was added second but is read back first, because the list is
	// sorted when it is written.
	EXPECT_EQ(ids(acl), (std::vector<int>{100, 1026}));
	VEXOACLFree(acl);
	EXPECT_EQ(VEXOACLAdd(nullptr, &a), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
}

TEST(Acl, FileSystemWithoutSupport)
{
	lay_file();
	testkit::kemu_configure("noacl /volume1\n");
	EXPECT_EQ(VEXOACLIsSupport(kFile, -1, 2), 0);
	EXPECT_EQ(VEXOACLIsSupport("/etc", -1, 1), 1);
	// 0 is also the answer to an invalid third argument, so only the error state tells that apart
	// from a file system without support.
	EXPECT_EQ(VEXOACLIsSupport(kFile, -1, 3), 0);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	vexo::UniqueFd fd(::open("/etc", O_RDONLY | O_CLOEXEC));
	EXPECT_EQ(VEXOACLIsSupport(nullptr, fd.get(), 2), 1);
	// The 0x0D00 left by the refused call is gone, so a successful query resets the error state.
	EXPECT_EQ(VLIBCErrGet(), 0);

	VEXO_ACL *acl = nullptr;
	EXPECT_EQ(VEXOACLGet(kFile, -1, VEXO_ACL_KIND_SELF, &acl), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xD700);
	void *raw = nullptr;
	int len = 0;
	EXPECT_EQ(VEXOACLRawGetFromEA(kFile, -1, 2, &raw, &len), -1);
	EXPECT_EQ(VEXOACLRawSetToEA(kFile, -1, "abcd", 4), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xD700);
	// The read is taken for an empty list; the write then fails.
	testkit::SyslogCapture log("/dev/log");
	VEXO_ACE a{VEXO_ACE_EVERYONE, -1, 0x1FFF, 0x6, 1, 0, nullptr};
	// Exactly one line is logged for this, by the add function itself; the failed read and write
	// beneath it add none.
	EXPECT_EQ(VEXOACLAdd(kFile, &a), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xD700);
	const auto msgs = log.messages();
	ASSERT_EQ(msgs.size(), 1u);
	EXPECT_EQ(testkit::unline(msgs[0]), "acl_add.cpp:N  Failed to set acl of [/volume1/share/f], errro = [D700]");
}

TEST(Acl, RawValuesOfEveryKindAndSize)
{
	lay_file();
	// 5000 bytes is more than a 4096-byte buffer holds, so the reader has to cope with a longer
	// value. The changing pattern makes cut or misplaced data visible.
	Bytes big(5000);
	for (size_t i = 0; i < big.size(); i++)
		big[i] = static_cast<uint8_t>(i * 7);
	const char *names[] = {"system.vexo_acl_inherit", "system.vexo_acl_self", "system.vexo_acl_pseudo_inherit_only"};
	for (int kind = 1; kind <= 3; kind++) {
		// Kinds 1 and 3 are filled with their own number, so reading the wrong attribute gives
		// different bytes.
		Bytes v(kind == 2 ? big : Bytes(24, static_cast<uint8_t>(kind)));
		ASSERT_EQ(::setxattr(kFile, names[kind - 1], v.data(), v.size(), 0), 0);
		void *raw = nullptr;
		int len = 0;
		vexo::UniqueFd fd(::open(kFile, O_RDONLY | O_CLOEXEC));
		ASSERT_EQ(VEXOACLRawGetFromEA(nullptr, fd.get(), kind, &raw, &len), 1) << kind;
		EXPECT_EQ(Bytes(static_cast<uint8_t *>(raw), static_cast<uint8_t *>(raw) + len), v);
		// The raw value is a heap block that the caller releases with free, not with VEXOACLFree.
		std::free(raw);
	}
	void *raw = nullptr;
	int len = 0;
	// A file without the attribute gives 0, which is neither a value nor an error.
	EXPECT_EQ(VEXOACLRawGetFromEA("/etc", -1, 2, &raw, &len), 0);
	EXPECT_EQ(VEXOACLRawGetFromEA(kFile, -1, 4, &raw, &len), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXOACLRawGetFromEA(nullptr, -1, 2, &raw, &len), -1);
	EXPECT_EQ(testkit::count_logged(log.messages(), "acl_raw_get_from_ea.cpp:N bad parameters: fd=-1"), 1);
	EXPECT_EQ(VEXOACLRawGetFromEA("/volume1/share/none", -1, 2, &raw, &len), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0600);
	// Written back raw, through the descriptor.
	vexo::UniqueFd fd(::open(kFile, O_RDONLY | O_CLOEXEC));
	// The literal contains zero bytes, so its length has to be passed; the four bytes are a head
	// with version 1 and no entries.
	ASSERT_EQ(VEXOACLRawSetToEA(nullptr, fd.get(), "\x01\x00\x00\x00", 4), 0);
	// The new value replaces the 5000 bytes from the loop entirely.
	EXPECT_EQ(::getxattr(kFile, "system.vexo_acl_self", nullptr, 0), 4);
	EXPECT_EQ(VEXOACLRawSetToEA(kFile, -1, "x", 0), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
}

TEST(AclNameToId, AccountsOfTheNameService)
{
	lay_accounts(index_accounts().group("root", 0).group("users", 100, "Alice").group("http", 1023));
	// Owner and everyone succeed with id -1 whatever the name is, even an empty one. An unknown
	// user gives 0x1D00 and an unknown group 0x1800.
	const struct {
		int type;
		const char *name;
		int rc, id, code;
	} cases[] = {
		{VEXO_ACE_USER, "Alice", 0, 1026, 0},   {VEXO_ACE_USER, "nosuch", -1, 0, 0x1D00},
		{VEXO_ACE_GROUP, "http", 0, 1023, 0},   {VEXO_ACE_GROUP, "nosuch", -1, 0, 0x1800},
		{VEXO_ACE_OWNER, "anything", 0, -1, 0}, {VEXO_ACE_EVERYONE, "", 0, -1, 0},
		{0x10, "Alice", -1, 0, 0x0D00},
		// No domain-name module in this root: refused without a message.
		{VEXO_ACE_GROUP, "CORP\\users", -1, 0, 0x1800},
	};
	testkit::SyslogCapture log("/dev/log");
	for (auto &c : cases) {
		int id = 0;
		// Clears the code of the row before, so that a failure that sets none is noticed.
		VLIBCErrSet(0);
		EXPECT_EQ(VEXOACLAceNameToID(c.type, c.name, &id), c.rc) << c.name;
		// On failure the id must still hold the 0 it was given.
		EXPECT_EQ(id, c.id) << c.name;
		if (c.rc) {
			EXPECT_EQ(VLIBCErrGet(), c.code) << c.name;
		}
	}
	EXPECT_TRUE(log.messages().empty());
	int id;
	EXPECT_EQ(VEXOACLAceNameToID(VEXO_ACE_USER, nullptr, &id), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
}

} // namespace

} // namespace vexo::test::sdk
