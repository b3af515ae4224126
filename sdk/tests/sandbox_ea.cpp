// The extended-attribute store: its path forms, the shortening of long names, "@eaDir" folders
// with their mode, Finder flag and ACL, and attributes stored as extended attributes or as the
// HFS+ resource fork.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <vector>

#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexosdk/acl.h"
#include "vexosdk/ea.h"

namespace vexo::test::sdk {

namespace {

// Folds success and failure into one string, so a table row can expect either a path or an error.
// Codes print in decimal: 0x0D00 appears as "error 3328".
std::string ea_path(int kind, const std::string &obj, const char *attr, int form = 0)
{
	char buf[4096];
	if (VEXOEAPathGet(kind, obj.c_str(), attr, buf, sizeof buf, form) != 0)
		return "error " + std::to_string(VLIBCErrGet());
	return buf;
}

std::string dir_path(int kind, const char *obj)
{
	char buf[4096];
	if (VEXOEADirPathGet(kind, obj, buf, sizeof buf) != 0)
		return "error " + std::to_string(VLIBCErrGet());
	return buf;
}

// The value is built from the returned length, not up to a NUL, because ACL and Finder values
// contain zero bytes. A missing attribute becomes "errno " plus ENODATA, which differs from the
// empty string of an attribute that exists without content.
std::string xattr(const std::string &path, const char *name)
{
	char buf[256];
	ssize_t n = ::getxattr(path.c_str(), name, buf, sizeof buf);
	return n < 0 ? "errno " + std::to_string(errno) : std::string(buf, static_cast<size_t>(n));
}

// A failed stat gives 0, so a missing path cannot pass for any of the non-zero modes expected
// below. The mask drops the file type and keeps the permission and special bits.
unsigned mode_of(const std::string &path)
{
	struct stat st {};
	return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST(EaPath, FormsOfAnObjectPath)
{
	// Kind 1 joins object and attribute with "@" in the shared folder, while kind 0 gives the
	// object a folder of its own. A trailing slash is dropped before the split, so
	// "/volume1/music/" lands beside "music", not inside it. Form 1 leaves the attribute out of
	// the path. Unknown kinds and forms are argument errors.
	const struct {
		int kind;
		const char *obj, *attr;
		int form;
		std::string want;
	} cases[] = {
		{1, "/volume1/photo/a.jpg", "N", 0, "/volume1/photo/@eaDir/a.jpg@N"},
		{0, "/volume1/photo/a.jpg", "N", 0, "/volume1/photo/@eaDir/a.jpg/N"},
		{0, "/volume1/music/", "VEXO@.fileindexdb", 0, "/volume1/@eaDir/music/VEXO@.fileindexdb"},
		{1, "/a", "N", 0, "/@eaDir/a@N"},
		{1, "b", "N", 0, "@eaDir/b@N"},
		{0, "/volume1/a/b", "N", 1, "/volume1/a/._b"},
		{0, "b", "N", 1, "._b"},
		{0, "/b/", "N", 1, "/._b"},
		{0, "/volume1/a", "N", 2, "error 3328"},
		{3, "/volume1/a", "N", 0, "error 3328"},
	};
	for (auto &c : cases)
		EXPECT_EQ(ea_path(c.kind, c.obj, c.attr, c.form), c.want) << c.obj << " " << c.kind << " " << c.form;
	char buf[64];
	EXPECT_EQ(VEXOEAPathGet(0, nullptr, "N", buf, sizeof buf, 0), -1);
	// The attribute is required even in form 1, whose result does not contain it.
	EXPECT_EQ(VEXOEAPathGet(0, "/a/b", nullptr, buf, sizeof buf, 1), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);

	EXPECT_EQ(dir_path(0, "/volume1/photo/a.jpg"), "/volume1/photo/@eaDir/a.jpg");
	// With kind 1 the attributes are files directly in "@eaDir", so the folder is the same for
	// each object beside it; kind 0 adds the object's name.
	EXPECT_EQ(dir_path(1, "/volume1/photo/a.jpg/"), "/volume1/photo/@eaDir");
	// Cleared first, so that ENOENT below can only come from the call with the empty path.
	errno = 0;
	EXPECT_EQ(dir_path(0, ""), "error 3328");
	EXPECT_EQ(errno, ENOENT);
}

TEST(EaPath, TooLongForTheBufferOrTheLimit)
{
	const std::string obj = "/volume1/photo/a.jpg"; // either path is 29 bytes and its NUL
	char buf[4200];
	for (int kind : {0, 1})
		for (int size : {29, 30}) {
			// Reset on each pass because the successful call with 30 bytes is expected to leave
			// errno at 0.
			errno = 0;
			EXPECT_EQ(VEXOEAPathGet(kind, obj.c_str(), "N", buf, size, 0), size == 29 ? -1 : 0) << size;
			EXPECT_EQ(errno, size == 29 ? ENAMETOOLONG : 0);
		}
	// The object is 4091 bytes; "/@eaDir" and "/N" add 9 and make 4100. That would fit the
	// 4200-byte buffer with its NUL, so the refusal comes from a path limit and not from the
	// buffer.
	const std::string deep = "/volume1/" + std::string(4080, 'd') + "/f";
	EXPECT_EQ(VEXOEAPathGet(0, deep.c_str(), "N", buf, sizeof buf, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xC300);
	// The folder path is 27 bytes, so 27 leaves no room for the NUL and 28 is the smallest size
	// that works.
	EXPECT_EQ(VEXOEADirPathGet(0, "/volume1/photo/a.jpg", buf, 27), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xC300);
	EXPECT_EQ(VEXOEADirPathGet(0, "/volume1/photo/a.jpg", buf, 28), 0);
	// The longest accepted name is 253 bytes: a two-byte "._" prefix brings it to 255, the usual
	// Linux limit for one path component. The buffer is far larger than either path.
	const std::string name253 = "/v/" + std::string(253, 'n'), name254 = "/v/" + std::string(254, 'n');
	EXPECT_EQ(VEXOEAADPathGet(name253.c_str(), buf, sizeof buf), 0);
	EXPECT_EQ(VEXOEAADPathGet(name254.c_str(), buf, sizeof buf), -1);
	EXPECT_EQ(VLIBCErrGet(), 0xC300);
	// A buffer size of zero counts as a bad argument, with a different code from a path that is
	// too long.
	EXPECT_EQ(VEXOEAADPathGet("/v/b", buf, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
}

// A name over 242 bytes keeps its first 241 and gets one check character, chosen by the sum of the
// remaining bytes modulo 60. Names that differ only in the tail can therefore still share a
// shortened form.
TEST(EaPath, LongNamesShortenToTwoHundredFortyTwoBytes)
{
	const std::string alphabet = std::string("1234567890abcdefghijklmnopqrstuvwxyz-_=+';[]{}~") + '`' + ".!@#$%^&*() ";
	ASSERT_EQ(alphabet.size(), 60u);
	// The tail from byte 241 sums to 58 * 'b' + c: sixty values of c reach every check character.
	std::vector<bool> seen(60);
	// Sixty consecutive values give each remainder once. For c = '0' the sum is 58 * 98 + 48 =
	// 5732, remainder 32, which picks 'w'.
	for (int c = '0'; c < '0' + 60; c++) {
		const std::string name = std::string(241, 'a') + std::string(58, 'b') + static_cast<char>(c);
		const unsigned sum = 58 * 'b' + c;
		seen[sum % 60] = true;
		EXPECT_EQ(ea_path(1, "/v/" + name, "N"), "/v/@eaDir/" + std::string(241, 'a') + alphabet[sum % 60] + "@N") << c;
	}
	EXPECT_EQ(std::count(seen.begin(), seen.end(), true), 60);
	// Extensions from the last "." within the final six bytes.
	const std::string jpeg = std::string(295, 'x') + ".jpeg";
	// The sum still starts at byte 241 and includes the extension: 300 - 241 = 59 bytes, 54 of
	// them 'x'. The kept head shrinks to 236 to make room for ".jpeg", since 236 + 1 + 5 = 242.
	// The five bytes between 236 and 241 are dropped without being counted.
	const unsigned jsum = 54 * 'x' + '.' + 'j' + 'p' + 'e' + 'g';
	const std::string want = std::string(236, 'x') + alphabet[jsum % 60] + ".jpeg";
	ASSERT_EQ(want.size(), 242u);
	EXPECT_EQ(ea_path(1, "/v/" + jpeg, "N"), "/v/@eaDir/" + want + "@N");
	const std::string far = std::string(293, 'x') + ".abcdef"; // the "." seven bytes before the end
	// The dot is too far from the end to start an extension, so the head stays at 241 bytes and
	// all seven last bytes only feed the sum.
	const unsigned fsum = 52 * 'x' + '.' + 'a' + 'b' + 'c' + 'd' + 'e' + 'f';
	EXPECT_EQ(ea_path(1, "/v/" + far, "N"), "/v/@eaDir/" + std::string(293, 'x').substr(0, 241) + alphabet[fsum % 60] + "@N");
	// Exactly 242 bytes is still within the limit and passes through unchanged.
	const std::string fits = std::string(242, 'y');
	EXPECT_EQ(ea_path(1, "/v/" + fits, "N"), "/v/@eaDir/" + fits + "@N");
	// Bytes above 0x7F count unsigned.
	const std::string high = std::string(241, 'a') + std::string(2, '\xE9');
	// The name is 243 bytes, one over the limit. Two bytes of 0xE9 sum to 466, remainder 46; read
	// as signed chars they would give a negative sum and another index.
	EXPECT_EQ(ea_path(1, "/v/" + high, "N"), "/v/@eaDir/" + std::string(241, 'a') + alphabet[(2 * 0xE9) % 60] + "@N");
}

TEST(EaMkdir, ModeFinderFlagAndAcl)
{
	::mkdir("/volume1", 0755);
	::mkdir("/volume2", 0755);
	::umask(022);
	testkit::kemu_configure("statfs /volume2 type=hfsplus\n");
	// A first argument of 1 also makes the missing parent "@eaDir". Both levels must end up 0777
	// although the umask of 022 would cut a plain mkdir down to 0755.
	ASSERT_EQ(VEXOEAMkdir(1, "/volume1/@eaDir/music"), 0);
	EXPECT_EQ(mode_of("/volume1/@eaDir"), 0777u);
	EXPECT_EQ(mode_of("/volume1/@eaDir/music"), 0777u);
	// Everyone may do everything, inherited by files and folders.
	const std::string acl = std::string("\x01\x00\x00\x00\x12\x00\x00\x00\xCF\x7F\x00\x00\x06\x00\x00\x00"
					    "\xFF\xFF\xFF\xFF\x00\x00\x00\x00",
					    24);
	// The expected value has zero bytes in it, hence its explicit length of 24.
	EXPECT_EQ(xattr("/volume1/@eaDir/music", "system.vexo_acl_self"), acl);
	EXPECT_EQ(xattr("/volume1/@eaDir/music", VEXO_EA_FINDER_INFO), "errno " + std::to_string(ENODATA));

	// Only the volume reported as HFS+ gets the Finder value: 32 bytes, all zero except byte 8.
	ASSERT_EQ(VEXOEAMkdir(0, "/volume2/@eaDir"), 0);
	std::string finder(32, '\0');
	finder[8] = 0x40;
	EXPECT_EQ(xattr("/volume2/@eaDir", VEXO_EA_FINDER_INFO), finder);

	// An existing folder is left as it is.
	::mkdir("/volume1/@eaDir/kept", 0700);
	// An existing folder counts as success, but neither its mode nor its ACL is touched, so a
	// folder with narrower permissions keeps them.
	ASSERT_EQ(VEXOEAMkdir(0, "/volume1/@eaDir/kept"), 0);
	EXPECT_EQ(mode_of("/volume1/@eaDir/kept"), 0700u);
	EXPECT_EQ(xattr("/volume1/@eaDir/kept", "system.vexo_acl_self"), "errno " + std::to_string(ENODATA));

	// No ACL support: the folder is still made, without a message.
	testkit::SyslogCapture log("/dev/log");
	testkit::kemu_configure("noacl /volume1\n");
	ASSERT_EQ(VEXOEAMkdir(0, "/volume1/@eaDir/plain"), 0);
	EXPECT_EQ(mode_of("/volume1/@eaDir/plain"), 0777u);
	// With a first argument of 0 a missing parent is not created, and the call fails.
	EXPECT_EQ(VEXOEAMkdir(0, "/volume9/@eaDir/x"), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x3C00);
	EXPECT_EQ(VEXOEAMkdir(1, "relative"), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	EXPECT_EQ(VEXOEAMkdir(0, nullptr), -1);
	const auto msgs = log.messages();
	// Only the null path logs. The skipped ACL, the missing parent and the relative path all stay
	// silent.
	ASSERT_EQ(msgs.size(), 1u);
	EXPECT_EQ(testkit::unline(msgs[0]), "ea_mkdir.cpp:N Invaild Argument (((void *)0) != szEADirPath)=[0]\n");
}

TEST(EaXattrSet, AttributesAndArgumentChecks)
{
	::mkdir("/volume1", 0755);
	testkit::write_file("/volume1/f", "x");
	// The last argument follows setxattr: 0 creates or replaces, 1 only creates, 2 only replaces.
	ASSERT_EQ(VEXOEAXattrSet("/volume1/f", "vexo.glusterfs.volume-id", "abc", 3, 0), 0);
	EXPECT_EQ(xattr("/volume1/f", "vexo.glusterfs.volume-id"), "abc");
	EXPECT_EQ(VEXOEAXattrSet("/volume1/f", "vexo.glusterfs.volume-id", "d", 1, 1), -1); // create only
	EXPECT_EQ(VEXOEAXattrSet("/volume1/f", "vexo.glusterfs.other", "d", 1, 2), -1);     // replace only
	// A length of zero is valid and leaves the attribute present but empty; the helper would
	// return an errno string if it had been removed.
	ASSERT_EQ(VEXOEAXattrSet("/volume1/f", "vexo.glusterfs.volume-id", "", 0, 2), 0);
	EXPECT_EQ(xattr("/volume1/f", "vexo.glusterfs.volume-id"), "");

	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXOEAXattrSet(nullptr, "n", "v", 1, 0), -1);
	EXPECT_EQ(VEXOEAXattrSet("/volume1/f", nullptr, "v", 1, 0), -1);
	EXPECT_EQ(VEXOEAXattrSet("/volume1/f", "n", nullptr, 1, 0), -1);
	EXPECT_EQ(VEXOEAXattrSet("/volume1/f", "n", "v", -1, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	std::vector<std::string> lines;
	for (auto &m : log.messages())
		lines.push_back(testkit::unline(m));
	// Each call breaks one argument and yields one line, in call order, naming the condition that
	// failed.
	EXPECT_EQ(lines, (std::vector<std::string>{
				 "ea_xattr_set.cpp:N Invaild Argument (((void *)0) != szPath)=[0]\n",
				 "ea_xattr_set.cpp:N Invaild Argument (((void *)0) != szName)=[0]\n",
				 "ea_xattr_set.cpp:N Invaild Argument (((void *)0) != szValue)=[0]\n",
				 "ea_xattr_set.cpp:N Invaild Argument (0 <= cbValue)=[0]\n",
			 }));
}

TEST(EaXattrSet, ResourceForkOnHfsPlus)
{
	::mkdir("/volume2", 0755);
	testkit::kemu_configure("statfs /volume2 type=hfsplus\n");
	testkit::write_file("/volume2/song", "data", 0644);
	// Empty fork: replace-only is refused.
	errno = 0;
	// An empty fork is treated like an absent attribute, so replace-only fails with ENODATA, and
	// create-only succeeds below.
	EXPECT_EQ(VEXOEAXattrSet("/volume2/song", VEXO_EA_RESOURCE_FORK, "fork", 4, 2), -1);
	EXPECT_EQ(errno, ENODATA);
	EXPECT_EQ(mode_of("/volume2/song"), 0644u);
	ASSERT_EQ(VEXOEAXattrSet("/volume2/song", VEXO_EA_RESOURCE_FORK, "fork", 4, 1), 0);
	EXPECT_EQ(mode_of("/volume2/song"), 0644u); // the owner-execute bit only while writing
	// Reaching "song/rsrc" means searching through the file as if it were a folder, which needs
	// the execute bit. Setting it also lets the last mode check show that a bit present beforehand
	// survives a write.
	ASSERT_EQ(::chmod("/volume2/song", 0744), 0);
	EXPECT_EQ(testkit::read_file("/volume2/song/rsrc"), "fork");
	EXPECT_EQ(testkit::read_file("/volume2/song"), "data");
	errno = 0;
	EXPECT_EQ(VEXOEAXattrSet("/volume2/song", VEXO_EA_RESOURCE_FORK, "more", 4, 1), -1);
	EXPECT_EQ(errno, EEXIST);
	// The shorter value must replace the whole fork: without truncation the old "fork" would read
	// back as "newk".
	ASSERT_EQ(VEXOEAXattrSet("/volume2/song", VEXO_EA_RESOURCE_FORK, "new", 3, 2), 0);
	EXPECT_EQ(testkit::read_file("/volume2/song/rsrc"), "new");
	EXPECT_EQ(mode_of("/volume2/song"), 0744u);

	// A folder has no fork; a file system without forks shows none.
	::mkdir("/volume2/dir", 0755);
	EXPECT_EQ(VEXOEAXattrSet("/volume2/dir", VEXO_EA_RESOURCE_FORK, "x", 1, 0), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0700);
	::mkdir("/volume1", 0755);
	testkit::write_file("/volume1/song", "data", 0644);
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXOEAXattrSet("/volume1/song", VEXO_EA_RESOURCE_FORK, "x", 1, 0), -1);
	// The mode must be back to 0644 on the failure path too.
	EXPECT_EQ(mode_of("/volume1/song"), 0644u);
	const auto msgs = log.messages();
	ASSERT_EQ(msgs.size(), 1u);
	EXPECT_EQ(testkit::unline(msgs[0]), "ea_internal.cpp:N Fail to stat(/volume1/song/rsrc). Not a directory");
	// The messages were collected above, so only the return value is checked for a missing file.
	EXPECT_EQ(VEXOEAXattrSet("/volume1/none", VEXO_EA_RESOURCE_FORK, "x", 1, 0), -1);
}

TEST(EaDirAcl, EveryoneEntryAndItsFailures)
{
	::mkdir("/volume1", 0755);
	::mkdir("/volume1/@eaDir", 0777);
	ASSERT_EQ(VEXOACLSetEADirACL("/volume1/@eaDir"), 0);
	VEXO_ACL *acl = nullptr;
	// Reads the entry back through the ACL interface, where the folder test above compares the raw
	// attribute.
	ASSERT_EQ(VEXOACLGet("/volume1/@eaDir", -1, VEXO_ACL_KIND_SELF, &acl), 1);
	// This has to stop the test on a mismatch, because the checks below dereference the first
	// entry.
	ASSERT_EQ(acl->count, 1);
	EXPECT_EQ(acl->first->type, VEXO_ACE_EVERYONE);
	EXPECT_EQ(acl->first->perm, 0x1FFF);
	EXPECT_EQ(acl->first->inherit, 0x6);
	// The entry is the folder's own, not one received from its parent.
	EXPECT_EQ(acl->inherited, 0);
	VEXOACLFree(acl);
	testkit::SyslogCapture log("/dev/log");
	EXPECT_EQ(VEXOACLSetEADirACL("/volume1/none"), -1);
	const auto msgs = log.messages();
	ASSERT_EQ(msgs.size(), 1u);
	EXPECT_EQ(testkit::unline(msgs[0]), "acl_set_ea_dir_acl.cpp:N Failed to set acl for [/volume1/none], errno = 600");
}

} // namespace

} // namespace vexo::test::sdk
