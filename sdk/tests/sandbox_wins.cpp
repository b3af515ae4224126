// The domain options and membership settings inside an appliance root: the advanced options file,
// the interface check against the kernel's interfaces, and the joined flag with winbindd under
// the initctl stand-in.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <string>
#include <vector>

#include "net_fixture.hpp"
#include "service_fixture.hpp"
#include "testkit/initctl_fake.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexosdk/service.h"
#include "vexosdk/wins.h"

namespace vexo::test::sdk {

namespace {

const char *const kAdv = "/usr/vexo/etc/smbinfo.conf";

// eth0 and eth1 carry addresses, eth2 is a bond slave (not addressable), lo.
void nics()
{
	counters(dev_line("lo", 0, 0, 0, 0) + dev_line("eth0", 0, 0, 0, 0) + dev_line("eth1", 0, 0, 0, 0) +
		 dev_line("eth2", 0, 0, 0, 0) + dev_line("bond0", 0, 0, 0, 0));
	testkit::kemu_configure("netif eth0 192.168.1.10 255.255.255.0\n"
				"netif eth1 10.0.0.2 255.255.255.0\n"
				"netif eth2 0.0.0.0 0.0.0.0 flags=0x1843\n"
				"netif bond0 192.168.2.5 255.255.255.0 flags=0x1443\n");
}

std::vector<std::string> items(const VLIBSZLIST *l)
{
	std::vector<std::string> out;
	for (int i = 0; i < l->nItem; i++)
		out.emplace_back(l->pszItem[i]);
	return out;
}

// The lines of the file but its first, sorted (a hash writes keys in its own order).
std::vector<std::string> body_lines(const std::string &path)
{
	auto lines = testkit::read_lines(path);
	// ASSERT macros can't be used in a function that returns a value, so the EXPECT reports an
	// empty file and the if keeps lines[0] and erase from touching an empty vector.
	EXPECT_FALSE(lines.empty());
	if (!lines.empty()) {
		EXPECT_EQ(lines[0], "[global]");
		lines.erase(lines.begin());
	}
	std::sort(lines.begin(), lines.end());
	return lines;
}

VEXOWINADVCONF full_record()
{
	VEXOWINADVCONF c{};
	c.bFollowSymlinks = 1;
	c.bWideLinks = 1;
	c.logLevel = 3;
	c.bEnableVetoFiles = 1;
	std::snprintf(c.szVetoFiles, sizeof c.szVetoFiles, "/.DS_Store/Thumbs.db/");
	c.bServerSigning = 1;
	c.bDirsort = 1;
	c.bResetOnZeroVc = 1;
	c.bAdvancedDomainOption = 1;
	c.winbindExpandGroups = 7;
	// Of these four only eth1 and eth0 are addressable under nics(), so the file and the record
	// read back hold "eth1,eth0", in the order given.
	std::snprintf(c.szRegisterNic, sizeof c.szRegisterNic, "eth1,ghost,eth0,eth2");
	c.bMasks = 1;
	c.bDisableShadowCopy = 1;
	return c;
}

TEST(WinAdvConf, WrittenSectionReadsBackAndKeepsOtherKeys)
{
	nics();
	VEXOWINADVCONF got;
	// The 0x5a fill makes sure that zeros seen after the call were written by it.
	std::memset(&got, 0x5a, sizeof got);
	ASSERT_EQ(VEXOWinGetAdvConf(&got), 0) << "no file: all zero";
	EXPECT_EQ(got.winbindExpandGroups, 0);
	EXPECT_EQ(got.szVetoFiles[0], '\0');
	VLIBCErrSet(0);
	// Setting needs an existing file: without one it fails and creates none.
	EXPECT_EQ(VEXOWinSetAdvConf(full_record(), VEXO_WIN_ADVCONF_ALL), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_NO_FILE);
	EXPECT_FALSE(testkit::exists(kAdv));
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOWinGetAdvConf(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);

	// The old text checks three fates: a key the call doesn't set is kept, one it writes is
	// replaced (msdfs root turns from yes to no), and the section [other] is dropped with its key.
	lay(kAdv, "[global]\n\tcustom key = kept\n\tmsdfs root = yes\n[other]\n\tgone = yes\n");
	ASSERT_EQ(VEXOWinSetAdvConf(full_record(), VEXO_WIN_ADVCONF_ALL), 0) << std::hex << VLIBCErrGet();
	// body_lines sorts, so this list must be in sorted order too. The two masks come from bMasks
	// and "vfs objects" from bDirsort.
	EXPECT_EQ(body_lines(kAdv),
		  (std::vector<std::string>{"    advanced_domain_option=yes", "    allow insecure widelinks=yes",
					    "    create mask=0744", "    custom key=kept", "    directory mask=0755",
					    "    disable domain admins=no", "    disable shadow copy=yes", "    enable nt4 enum=no",
					    "    enable veto files=yes", "    follow symlinks=yes", "    log level=3",
					    "    msdfs root=no", "    register nic=eth1,eth0", "    reset on zero vc=yes",
					    "    server signing=yes", "    veto files=/.DS_Store/Thumbs.db/", "    vfs objects=dirsort",
					    "    wide links=yes", "    winbind expand groups=7"}));
	ASSERT_EQ(VEXOWinGetAdvConf(&got), 0);
	VEXOWINADVCONF want = full_record();
	// memcmp compares the bytes after the terminator as well. Without the clearing, the tail
	// ",eth0,eth2" of the longer old text would stay behind "eth1,eth0".
	std::memset(want.szRegisterNic, 0, sizeof want.szRegisterNic);
	std::snprintf(want.szRegisterNic, sizeof want.szRegisterNic, "eth1,eth0");
	EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);

	// Part 1 alone leaves the domain keys; off flags read back as off, empty masks and sort.
	VEXOWINADVCONF off{};
	// 50 differs from the 7 on file and so shows which part carries it: 7 is still read after part
	// 1, 50 after part 2.
	off.winbindExpandGroups = 50;
	ASSERT_EQ(VEXOWinSetAdvConf(off, VEXO_WIN_ADVCONF_PART1), 0);
	ASSERT_EQ(VEXOWinGetAdvConf(&got), 0);
	EXPECT_EQ(got.bFollowSymlinks, 0);
	EXPECT_EQ(got.bMasks, 0);
	EXPECT_EQ(got.bDirsort, 0);
	EXPECT_EQ(got.szVetoFiles[0], '\0');
	EXPECT_EQ(got.bServerSigning, 1);
	EXPECT_EQ(got.winbindExpandGroups, 7);
	EXPECT_STREQ(got.szRegisterNic, "eth1,eth0");
	// Part 2 alone: no interface left is an empty value.
	std::snprintf(off.szRegisterNic, sizeof off.szRegisterNic, "ghost");
	ASSERT_EQ(VEXOWinSetAdvConf(off, VEXO_WIN_ADVCONF_PART2), 0);
	ASSERT_EQ(VEXOWinGetAdvConf(&got), 0);
	EXPECT_EQ(got.bServerSigning, 0);
	EXPECT_EQ(got.winbindExpandGroups, 50);
	EXPECT_STREQ(got.szRegisterNic, "");
	// A part selector of 4 is refused.
	EXPECT_EQ(VEXOWinSetAdvConf(off, 4), -1);
}

TEST(WinAdvConf, FlagsOnlyForTheirExactValues)
{
	// Both masks must have the exact values, and dirsort must be the whole value of vfs objects.
	// An expand value of 99 is taken, while 100, 0 and text fall back to 1, as does a missing key
	// in a section with other keys; the empty section gives 0.
	struct Case {
		const char *section;
		int masks, dirsort, expand;
	} cases[] = {
		{"\tdirectory mask = 0755\n\tcreate mask = 0744\n\tvfs objects = dirsort\n", 1, 1, 1},
		{"\tdirectory mask = 0755\n\tcreate mask = 0644\n\tvfs objects = dirsort acl_xattr\n", 0, 0, 1},
		{"\twinbind expand groups = 99\n", 0, 0, 99},
		{"\twinbind expand groups = 100\n", 0, 0, 1},
		{"\twinbind expand groups = 0\n", 0, 0, 1},
		{"\twinbind expand groups = two\n", 0, 0, 1},
		{"", 0, 0, 0}, // empty section: all zero
	};
	for (const auto &c : cases) {
		lay(kAdv, std::string("[global]\n") + c.section);
		VEXOWINADVCONF got;
		ASSERT_EQ(VEXOWinGetAdvConf(&got), 0) << c.section;
		EXPECT_EQ(got.bMasks, c.masks) << c.section;
		EXPECT_EQ(got.bDirsort, c.dirsort) << c.section;
		EXPECT_EQ(got.winbindExpandGroups, c.expand) << c.section;
	}
	// The yes on server signing shows that the section was read, so the 0 of the first key comes
	// from its capital letter.
	lay(kAdv, "[global]\n\tfollow symlinks = Yes\n\tserver signing = yes\n");
	VEXOWINADVCONF got;
	ASSERT_EQ(VEXOWinGetAdvConf(&got), 0);
	EXPECT_EQ(got.bFollowSymlinks, 0) << "only \"yes\" is on";
	EXPECT_EQ(got.bServerSigning, 1);
}

TEST(WinCheckNIC, KeepsOnlyAddressableInterfacesInOrder)
{
	nics();
	ServiceList list{"ghost", "eth1", "eth2", "lo", "eth0", "eth1"};
	// The list is filtered in place and the count of what remains is returned. Duplicates are
	// kept: eth1 is named twice and stays twice. An empty list is valid and gives 0, null gives
	// -1.
	EXPECT_EQ(VEXOWinCheckNIC(list.p), 3);
	EXPECT_EQ(items(list.p), (std::vector<std::string>{"eth1", "eth0", "eth1"}));
	ServiceList empty;
	EXPECT_EQ(VEXOWinCheckNIC(empty.p), 0);
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOWinCheckNIC(nullptr), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

// Returns the job actions since the last time it was asked: status queries are left out, and the
// record is deleted so that the next step sees only its own calls. Calling it twice in one step
// would give an empty second answer.
std::vector<std::string> job_actions()
{
	std::vector<std::string> out;
	for (auto &c : testkit::initctl_calls())
		if (c.rfind("status ", 0) != 0)
			out.push_back(c);
	::unlink("/.testkit/initctl/calls");
	return out;
}

int winbind_run_key()
{
	int k = -1;
	VLIBServicecfgRunKeyGet("winbindd", &k);
	return k;
}

TEST(WinDomainJoinedSet, StartsWinbindUnlessPausedAndStopsItOnLeave)
{
	engine_init();
	lay("/etc/vexoinfo.conf", "hostname=\"vexo\"\n");
	lay_service("winbindd", "no", {"winbindd"});
	ASSERT_EQ(VEXOWinDomainJoinedSet(1), 0) << std::hex << VLIBCErrGet();
	EXPECT_NE(testkit::read_file("/etc/vexoinfo.conf").find("domainjoined=\"yes\""), std::string::npos);
	EXPECT_EQ(job_actions(), (std::vector<std::string>{"start winbindd", "emit vexo.service.action"}));
	EXPECT_EQ(winbind_run_key(), VEXO_SERVICE_RUNKEY_ENABLE);

	ASSERT_EQ(VEXOWinDomainJoinedSet(0), 0);
	EXPECT_NE(testkit::read_file("/etc/vexoinfo.conf").find("domainjoined=\"no\""), std::string::npos);
	EXPECT_EQ(job_actions(), (std::vector<std::string>{"stop winbindd", "emit vexo.service.action"}));
	EXPECT_EQ(winbind_run_key(), VEXO_SERVICE_RUNKEY_DISABLE);

	// A pause reason holds winbindd: it is only enabled (and stays paused), nothing is started.
	ServiceList reasons{"VEXOWinJoin1"};
	ASSERT_EQ(VLIBServicecfgConfigInfoSet("winbindd", VEXO_SERVICE_INFO_CUSTOM, reasons.p), 0);
	ASSERT_EQ(VEXOWinDomainJoinedSet(1), 0);
	// job_actions emptied the record after the leave, so an empty list means that neither a start
	// nor an event followed.
	EXPECT_TRUE(job_actions().empty());
	EXPECT_EQ(winbind_run_key(), VEXO_SERVICE_RUNKEY_PAUSE);
}

TEST(WinState, FirstErrorAfterStartOrSuccessStays)
{
	const char *kState = "/var/log/winlock.state";
	auto value = [&](const char *key) {
		char v[128] = "";
		VLIBCFileGetKeyValue(kState, key, v, sizeof v, 0);
		return std::string(v);
	};
	ASSERT_EQ(VEXOWinState1Set("VEXOWinJoin1", "start"), 0);
	EXPECT_EQ(value("winstate_func"), "VEXOWinJoin1");
	EXPECT_EQ(value("winstate_error"), "start");
	// This error replaces the pair winstate_func and winstate_error because that still says
	// "start". The next error is stored under its own key and leaves the pair alone, as does the
	// later "success"; a new "start" resets it.
	ASSERT_EQ(VEXOWinState1Set("WINIDoKrb5Login", "kinit: Preauthentication failed"), 0);
	ASSERT_EQ(VEXOWinState1Set("WINIAdsJoin", "join domain fail"), 0);
	EXPECT_EQ(value("WINIAdsJoin"), "join domain fail");
	EXPECT_EQ(value("winstate_func"), "WINIDoKrb5Login") << "the first error stays";
	EXPECT_EQ(value("winstate_error"), "kinit: Preauthentication failed");
	ASSERT_EQ(VEXOWinState1Set("VEXOWinJoin1", "success"), 0);
	EXPECT_EQ(value("winstate_func"), "WINIDoKrb5Login");
	ASSERT_EQ(VEXOWinState1Set("VEXOWinJoin1", "start"), 0);
	EXPECT_EQ(value("winstate_error"), "start") << "a new run starts clean";
	ASSERT_EQ(VEXOWinState1Set("WININt4Join", "Error System."), 0);
	EXPECT_EQ(value("winstate_func"), "WININt4Join");
	EXPECT_EQ(value("winstate_error"), "Error System.");
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOWinState1Set(nullptr, "x"), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(WinDomainInfo, ValuesAndRecentServers)
{
	char v[64];
	EXPECT_EQ(VEXOWinDomainInfoGet("ads:dc_name", v, sizeof v), 0) << "no file";
	EXPECT_EQ(VEXOWinDomainInfoServerRecent("ads:dc_name", "ads:mtime", v, sizeof v), 0);
	lay("/usr/vexo/etc/private/.keep", "");
	ASSERT_EQ(VEXOWinDomainInfoSet("ads:dc_name", "%s.%s", "dc1", "corp.example"), 0);
	// The return value is the length, 16 for "dc1.corp.example", and 0 when there is no file.
	EXPECT_EQ(VEXOWinDomainInfoGet("ads:dc_name", v, sizeof v), 16);
	EXPECT_STREQ(v, "dc1.corp.example");
	EXPECT_EQ(VEXOWinDomainInfoServerRecent("ads:dc_name", "ads:mtime", v, sizeof v), 1) << "no time: recent";
	struct Case {
		// The limit is 30 seconds inclusive: an age of 30 still counts as recent, 31 doesn't.
		long long age;
		int recent;
	} cases[] = {{0, 1}, {30, 1}, {31, 0}, {3600, 0}};
	for (const auto &c : cases) {
		// The age holds only while the clock stays in one second: a case that saw it tick is
		// taken again.
		for (int attempt = 0;; attempt++) {
			const long long now = static_cast<long long>(std::time(nullptr));
			ASSERT_EQ(VEXOWinDomainInfoSet("ads:mtime", "%lld", now - c.age), 0);
			const int recent = VEXOWinDomainInfoServerRecent("ads:dc_name", "ads:mtime", v, sizeof v);
			// Were the clock to tick between the write and the check, an age of 30 would be judged
			// as 31. Five retries are allowed; the sixth attempt is judged in any case, so the
			// loop ends.
			if (static_cast<long long>(std::time(nullptr)) != now && attempt < 5)
				continue;
			EXPECT_EQ(recent, c.recent) << c.age;
			break;
		}
	}
	// A time that is no number counts as old, although a missing one counts as recent.
	ASSERT_EQ(VEXOWinDomainInfoSet("ads:mtime", "%s", "soon"), 0);
	EXPECT_EQ(VEXOWinDomainInfoServerRecent("ads:dc_name", "ads:mtime", v, sizeof v), 0);
}

} // namespace

} // namespace vexo::test::sdk
