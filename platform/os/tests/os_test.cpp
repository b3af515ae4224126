// The stand-ins of the operating system's functions, run in an appliance root: what each
// answers, the journal of their calls and the faults chosen for them.
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

#include "testkit/accounts.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::platform {

namespace {

using testkit::Sandbox;

// Runs the OS_PROBE program inside the sandbox with the given arguments and returns what it
// printed. An error of the called function shows up in that text, as "rc=-1 err=0x…", while the
// program itself still exits with 0; a nonzero exit therefore fails the test, with the program's
// error output as the message, but does not stop it. Each call is a run of its own, so whatever
// one call leaves for the next has to be in the sandbox's files.
std::string probe(Sandbox &sb, const std::vector<std::string> &args)
{
	std::vector<std::string> argv = {OS_PROBE};
	argv.insert(argv.end(), args.begin(), args.end());
	const auto r = sb.run(argv);
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out;
}

// The fault is chosen by function name, number of the call and error code. The three joins are
// made by three separate runs, yet the second one fails, so calls are counted across runs; the
// third works again, so the fault hits that one call.
TEST(OsJournal, EveryCallIsRecordedWithItsArgumentsAndTheChosenCallFails)
{
	Sandbox sb;
	sb.dir("/var/lib/vexoos");
	sb.file("/var/lib/vexoos/faults", "# the second join runs out of memory\nVLIBCStrJoin 2 0x0200\n");
	// The rc of a successful join is the length of the joined text without its end: "a,b" gives 3.
	EXPECT_EQ(probe(sb, {"join", ",", "a", "b"}), "rc=3\n[a,b]\n");
	EXPECT_EQ(probe(sb, {"join", ",", "a"}), "rc=-1 err=0x0200\n");
	EXPECT_EQ(probe(sb, {"join", "\t", "a", "b"}), "rc=3\n[a\tb]\n");
	EXPECT_EQ(probe(sb, {"tmp", "/nowhere", "64"}), "rc=-1 err=0x3C00\n");
	// The failed second join is in the journal like the others, as is the refused temporary
	// folder. Columns are separated by tabs, so the tab passed as a separator in the third join is
	// written as a backslash and a t, which keeps the row's columns intact.
	EXPECT_EQ(sb.read("/var/lib/vexoos/journal"), "VLIBCStrJoin\t2\t,\n"
						      "VLIBCStrJoin\t1\t,\n"
						      "VLIBCStrJoin\t2\t\\t\n"
						      "VEXOShareTmpPathGet\t/nowhere\t64\n");
}

// The storage manager's marker says a space is being built only as a regular file.
TEST(OsStorage, SpaceBuildMarkerAndTheImageToolsDebugSwitch)
{
	Sandbox sb;
	EXPECT_EQ(probe(sb, {"spacebuild"}), "rc=-1 err=0x0700\n");
	// A folder in the marker's place is answered like a missing marker, with 0x0700.
	sb.dir("/run/vexostorage").dir("/run/vexostorage/space_build");
	EXPECT_EQ(probe(sb, {"spacebuild"}), "rc=-1 err=0x0700\n");
	// A new sandbox is needed here because the first one already has a folder where the marker
	// file has to go.
	Sandbox building;
	building.file("/run/vexostorage/space_build", "/volume2\n");
	// The marker's content comes back as it stands, with its line feed inside the brackets.
	EXPECT_EQ(probe(building, {"spacebuild"}), "rc=0\n[/volume2\n]\n");

	// A null conf lays no settings file at all. The switch is on for yes, quoted or bare; a
	// missing file and "no" both leave the option text unset.
	const struct {
		const char *conf;
		const char *out;
	} cases[] = {{nullptr, "0 [unset]\n"},
		     {"img_backup_debug=\"no\"\n", "0 [unset]\n"},
		     {"img_backup_debug=\"yes\"\n", "1 [--debug]\n"},
		     {"img_backup_debug=yes\n", "1 [--debug]\n"}};
	for (const auto &c : cases) {
		Sandbox one;
		if (c.conf)
			one.file("/etc/vexoinfo.conf", c.conf);
		EXPECT_EQ(probe(one, {"imgdebug"}), c.out) << (c.conf ? c.conf : "no settings");
	}
}

TEST(OsJournal, WithoutItsFolderNothingIsWritten)
{
	// The folder is left out on purpose: the journal is written where the folder exists and a call
	// does not create it. The join without items is still a success, with an empty text of length
	// 0.
	Sandbox sb;
	EXPECT_EQ(probe(sb, {"join", "-"}), "rc=0\n[]\n");
	EXPECT_FALSE(sb.exists("/var/lib/vexoos"));
}

TEST(OsStr, JoinChecksItsArguments)
{
	Sandbox sb;
	EXPECT_EQ(probe(sb, {"join", "null", "a"}), "rc=-1 err=0x0D00\n");
	// An empty item keeps its place between two separators: "x y", ", ", "", ", " and "z" add up
	// to 3+2+0+2+1 = 8 characters.
	EXPECT_EQ(probe(sb, {"join", ", ", "x y", "", "z"}), "rc=8\n[x y, , z]\n");
}

// What the import reads back: merged, sorted, single ports bare and ranges as "from:to".
TEST(OsPortRange, ExportIsTheInverseOfTheImport)
{
	Sandbox sb;
	// Commas and spaces both separate entries in the input. 80, 81:89 and 90 touch each other
	// without overlapping and still become one range, 80:90; the rc is again the length of the
	// text, 9 for "80:90,443".
	EXPECT_EQ(probe(sb, {"ports", "90,81:89 80 443"}), "rc=9\n[80:90,443]\n");
	EXPECT_EQ(probe(sb, {"ports", "21,8080:8090"}), "rc=12\n[21,8080:8090]\n");
	EXPECT_EQ(probe(sb, {"ports", ""}), "rc=0\n[]\n");
}

TEST(OsVolume, TemporaryFolderIsMadeUnderTheShareBin)
{
	Sandbox sb;
	sb.dir("/volume1/@sharebin");
	EXPECT_EQ(probe(sb, {"tmp", "/volume1/@sharebin", "64"}), "rc=0\n/volume1/@sharebin/@tmp\n");
	EXPECT_TRUE(sb.exists("/volume1/@sharebin/@tmp"));
	// The second request finds the folder already there and succeeds with the same path, so
	// callers may ask for it repeatedly.
	EXPECT_EQ(probe(sb, {"tmp", "/volume1/@sharebin", "64"}), "rc=0\n/volume1/@sharebin/@tmp\n");
	// exactly the path's length leaves no room for its end
	EXPECT_EQ(probe(sb, {"tmp", "/volume1/@sharebin", "23"}), "rc=-1 err=0x0100\n");
	// A regular file in the folder's place is an error, not something to replace, and gives the
	// same code as a missing parent folder in the journal test.
	sb.file("/volume2/@sharebin/@tmp", "not a folder");
	EXPECT_EQ(probe(sb, {"tmp", "/volume2/@sharebin", "64"}), "rc=-1 err=0x3C00\n");
}

TEST(OsVolume, SupportedLocationsAndTheVolumesOfAMask)
{
	Sandbox sb;
	// Without the settings file the answer is 15; the number in volume_locations takes its place
	// as soon as the file exists.
	EXPECT_EQ(probe(sb, {"locations"}), "15\n");
	sb.file("/var/lib/vexoos/volume_locations", "1\n");
	EXPECT_EQ(probe(sb, {"locations"}), "1\n");

	// The mount table and volumetab list the same volumes in different orders, so the expected
	// output shows which one decides: volumes come in the order of /proc/mounts, and volumetab
	// supplies their location.
	sb.proc_file("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n/dev/md9 /volumeX1 ext4 rw 0 0\n"
				     "/dev/md3 /volume2 ext4 rw 0 0\n");
	sb.file("/run/vexostorage/volumetab", "/dev/md3 /volume2 normal none loc-internal cnr-internal\n"
					      "/dev/md9 /volumeX1 normal none loc-eunit cnr-eunit\n"
					      "/dev/md2 /volume1 normal none loc-internal cnr-internal\n");
	for (const char *d : {"/volume1", "/volume2", "/volumeX1"})
		sb.dir(d);
	// The mask is tested bit by bit against the location: loc-internal is 1 and loc-eunit is 2, so
	// 3 takes all three volumes, 1 the two internal ones, 2 just /volumeX1 and 4 none, which
	// prints nothing.
	EXPECT_EQ(probe(sb, {"volumes", "3"}), "/volume1 loc=1\n/volumeX1 loc=2\n/volume2 loc=1\n");
	EXPECT_EQ(probe(sb, {"volumes", "1"}), "/volume1 loc=1\n/volume2 loc=1\n");
	EXPECT_EQ(probe(sb, {"volumes", "2", "first"}), "/volumeX1 loc=2\n");
	EXPECT_EQ(probe(sb, {"volumes", "4"}), "");

	// The volumes are plain folders in the sandbox, so their sizes and free blocks are given here
	// for the searches that follow.
	sb.kemu("statfs /volume1 bsize=4096 blocks=100 bavail=50\nstatfs /volume2 bsize=4096 blocks=100 bavail=50\n"
		"statfs /volumeX1 bsize=4096 blocks=100 bavail=50\n");
	// A mask of 0 sets no limit on the location, both here and in the count of 3 below.
	EXPECT_EQ(probe(sb, {"search", "/volume2", "0"}), "rc=1\n/volume2\n");
	EXPECT_EQ(probe(sb, {"search", "-", "2"}), "rc=1\n/volumeX1\n");
	// A named volume that does not match the mask is not exchanged for another: /volumeX1 would
	// fit location 2, yet the answer is none, with rc=0 instead of an error.
	EXPECT_EQ(probe(sb, {"search", "/volume2", "2"}), "rc=0\nnone\n");
	EXPECT_EQ(probe(sb, {"count", "0"}), "rc=3\n");
	EXPECT_EQ(probe(sb, {"count", "2"}), "rc=-1 err=0x0D00\n");
}

TEST(OsVolume, UnitsOfASize)
{
	Sandbox sb;
	// The unit numbers skip kilobytes: 0 leaves the bytes as they are, 1 divides by 1024², 2 by
	// 1024³ and 3 by 1024⁴. So 3221225472 is 3072.00 in unit 1 and 3.00 in unit 2. An unknown unit
	// gives -1.00 rather than an error code.
	EXPECT_EQ(probe(sb, {"unit", "3221225472", "1"}), "3072.00\n");
	EXPECT_EQ(probe(sb, {"unit", "3221225472", "2"}), "3.00\n");
	EXPECT_EQ(probe(sb, {"unit", "1099511627776", "3"}), "1.00\n");
	EXPECT_EQ(probe(sb, {"unit", "512", "0"}), "512.00\n");
	EXPECT_EQ(probe(sb, {"unit", "512", "9"}), "-1.00\n");
}

TEST(OsList, RecordListsKeepTheirCopiesAndStopWhereTheWalkFails)
{
	Sandbox sb;
	EXPECT_EQ(probe(sb, {"dlist", "a", "b"}), "- a\n- b\nrc=0\ncount=2\n");
	// The walk ends at the item "stop" and hands its failure on, so "c" is not printed, but the
	// list keeps all three items.
	EXPECT_EQ(probe(sb, {"dlist", "a", "stop", "c"}), "- a\nrc=-1 err=0x2A00\ncount=3\n");
	EXPECT_EQ(probe(sb, {"mresult", "guest", "0", "guest"}), "rc=0\ngot=1 code=0\n");
	// Looking for a name that has no record is no error: rc stays 0, got is 0, and the 7 stored
	// for guest does not show through.
	EXPECT_EQ(probe(sb, {"mresult", "guest", "7", "amy"}), "rc=0\ngot=0 code=0\n");
}

TEST(OsService, AVolumeIsChosenStoredAndReadBack)
{
	Sandbox sb;
	// A service without a stored volume reads back as volume 0 with an empty path and rc=0, so
	// callers have to look at the volume and not just at the rc.
	EXPECT_EQ(probe(sb, {"service", "get", "3"}), "rc=0\nvolume=0 path=\n");
	EXPECT_EQ(probe(sb, {"service", "decide", "3"}), "rc=0\npath=\n"); // no volume at all
	sb.proc_file("/proc/mounts", "/dev/md3 /volume2 ext4 rw 0 0\n");
	sb.file("/run/vexostorage/volumetab", "/dev/md3 /volume2 normal none loc-internal cnr-internal\n"
					      "/dev/md2 /volume1 normal none loc-internal cnr-internal\n");
	sb.dir("/volume1").dir("/volume2").dir("/var/lib/vexoos");
	sb.kemu("statfs /volume2 bsize=4096 blocks=100 bavail=50\n");
	// The rc of a decision is the volume's number, 2 for /volume2, which keeps it apart from the 0
	// of a decision that found nothing. Deciding stores nothing; the set call below does that.
	EXPECT_EQ(probe(sb, {"service", "decide", "3"}), "rc=2\npath=/volume2\n"); // /volume1 is not mounted
	EXPECT_EQ(probe(sb, {"service", "set", "3", "/volume2"}), "rc=0\n");
	EXPECT_EQ(sb.read("/var/lib/vexoos/service/3"), "volume=\"/volume2\"\n");
	EXPECT_EQ(probe(sb, {"service", "get", "3"}), "rc=0\nvolume=2 path=/volume2\n");
	// Service id 0 is refused before anything is stored.
	EXPECT_EQ(probe(sb, {"service", "set", "0", "/volume2"}), "rc=-1 err=0x0D00\n");
}

TEST(OsStr, Base64OfABuffer)
{
	Sandbox sb;
	// Inputs of one, two and three bytes cover two, one and no padding characters; the last is
	// twelve bytes, which make sixteen characters without padding.
	for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
		     {"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"$1$salt$hash", "JDEkc2FsdCRoYXNo"}})
		EXPECT_EQ(probe(sb, {"b64", in}), out + "\n") << in;
}

TEST(OsFile, CopyKeepsContentAndModeAndReplacesTheTarget)
{
	Sandbox sb;
	// The source is 200003 bytes long with a distinct ending, so a copy that was cut short or lost
	// its last piece would differ from it.
	sb.file("/tmp/src", std::string(200000, 'q') + "end", 0600);
	sb.file("/tmp/dst", "old content that is longer than nothing");
	EXPECT_EQ(probe(sb, {"copy", "/tmp/src", "/tmp/new"}), "rc=0\n");
	EXPECT_EQ(sb.read("/tmp/new"), sb.read("/tmp/src"));
	EXPECT_EQ(probe(sb, {"copy", "/tmp/src", "/tmp/dst"}), "rc=0\n");
	EXPECT_EQ(sb.read("/tmp/dst"), sb.read("/tmp/src"));
	// One code, 0x0900, covers a missing source, a folder as the source and a target whose folder
	// does not exist.
	EXPECT_EQ(probe(sb, {"copy", "/tmp/missing", "/tmp/x"}), "rc=-1 err=0x0900\n");
	EXPECT_EQ(probe(sb, {"copy", "/tmp", "/tmp/x"}), "rc=-1 err=0x0900\n");
	EXPECT_EQ(probe(sb, {"copy", "/tmp/src", "/nowhere/x"}), "rc=-1 err=0x0900\n");
}

TEST(OsFile, KeysOfAFileSplitAtTheSeparator)
{
	Sandbox sb;
	// Comments with # or ;, blank lines and the line without a separator yield no key. A repeated
	// key counts once and its last value wins, so min_length is 10 and the rc is 3. Just the first
	// separator splits a line, which is why the url keeps its second "=".
	sb.file("/etc/rules.conf", "# rules\nmin_length=\"8\"\n; old\n\nmixed_case = yes\nnoseparator\nmin_length=10\n"
				   "url=http://a/b=c\n");
	EXPECT_EQ(probe(sb, {"keys", "/etc/rules.conf", "="}),
		  "rc=3\nmin_length=[10]\nmixed_case=[yes]\nurl=[http://a/b=c]\n");
	sb.file("/etc/colon.conf", "a:1\nb : \"two words\"\n");
	EXPECT_EQ(probe(sb, {"keys", "/etc/colon.conf", ":"}), "rc=2\na=[1]\nb=[two words]\n");
	EXPECT_EQ(probe(sb, {"keys", "/etc/missing.conf", "="}), "rc=-1 err=0x0900\n");
}

// The rules of one path replace that path's line, other lines stay; what is written reads back.
TEST(OsNfs, RulesOfAPathReplaceItsLineAndReadBack)
{
	Sandbox sb;
	sb.file("/etc/exports", "# exports\n\"/volume1/a\" old(rw,sync,no_root_squash,secure,sec=sys)\n"
				"\"/volume1/b\" h(ro,root_squash,async,secure,sec=sys)\n");
	// The eight digits follow the options in the order they are written: rw, root_squash, sync,
	// insecure, then sys, krb5, krb5i and krb5p. 10100100 thus gives rw, no_root_squash, sync,
	// secure and sec=krb5. The first rc belongs to the write and the second to the reading back,
	// where 1 means the path has a line, not how many hosts it has.
	EXPECT_EQ(probe(sb, {"nfsrules", "/volume1/a", "10.0.0.1=10100100", "*.lan=01011011"}),
		  "rc=0\nrc=1\n10.0.0.1=10100100\n*.lan=01011011\n");
	EXPECT_EQ(sb.read("/etc/exports"), "# exports\n"
					   "\"/volume1/a\" 10.0.0.1(rw,no_root_squash,sync,secure,sec=krb5) "
					   "*.lan(ro,root_squash,async,insecure,sec=sys:krb5i:krb5p)\n"
					   "\"/volume1/b\" h(ro,root_squash,async,secure,sec=sys)\n");
	// Writing a path without any hosts removes its line, after which the reading back finds none.
	EXPECT_EQ(probe(sb, {"nfsrules", "/volume1/a"}), "rc=0\nrc=0\n");
	EXPECT_EQ(sb.read("/etc/exports"), "# exports\n\"/volume1/b\" h(ro,root_squash,async,secure,sec=sys)\n");
	// A space or a parenthesis in a host would change how the line is split when read, so such a
	// host is refused and no line is written for the path.
	EXPECT_EQ(probe(sb, {"nfsrules", "/volume1/c", "a b=10100100"}), "rc=-1 err=0x0D00\nrc=0\n");
	EXPECT_EQ(probe(sb, {"nfsrules", "/volume1/c", "a)(rw=10100100"}), "rc=-1 err=0x0D00\nrc=0\n");
}

TEST(OsVolume, RemoteMountsAreFoundAtOrBelowAPath)
{
	Sandbox sb;
	// The mount table writes a space as \040; the lookup is given the plain path with a real space
	// and has to match it all the same.
	sb.proc_file("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n//srv/x /volume1/music/remote cifs rw 0 0\n"
				     "srv:/y /volume1/my\\040docs/n nfs4 rw 0 0\n");
	EXPECT_EQ(probe(sb, {"remote", "/volume1/music", "32"}), "rc=1\n");
	EXPECT_EQ(probe(sb, {"remote", "/volume1/my docs", "32"}), "rc=1\n");
	// Matching goes by whole path components: /volume1/mus is a prefix of /volume1/music as text,
	// but not a folder above the mount.
	EXPECT_EQ(probe(sb, {"remote", "/volume1/mus", "32"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"remote", "/volume1", "8"}), "rc=1\n");
	EXPECT_EQ(probe(sb, {"remote", "volume1", "32"}), "rc=-1 err=0x0D00\n");
}

TEST(OsShare, RenameRefusesTakenAndBadNamesAndMovesTheFolder)
{
	Sandbox sb;
	sb.file("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = WORKGROUP\n");
	sb.dir("/volume1");
	EXPECT_EQ(probe(sb, {"share", "a", "/volume1/a", "2"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"share", "b", "/volume1/b", "0"}), "rc=0\n");
	// Share names are compared without regard to case, so B is taken once b exists, for a new
	// share as well as for a rename.
	EXPECT_EQ(probe(sb, {"share", "B", "/volume1/B", "0"}), "rc=-1 err=0x1300\n");
	EXPECT_EQ(probe(sb, {"rename", "a", "B"}), "rc=-1 err=0x1300\n");
	EXPECT_EQ(probe(sb, {"rename", "a", "x/y"}), "rc=-1 err=0x1200\n");
	EXPECT_EQ(probe(sb, {"rename", "a", ".."}), "rc=-1 err=0x1200\n");
	// The three refused renames must have left the share's folder and its companion /volume1/@a@
	// where they were.
	EXPECT_TRUE(sb.exists("/volume1/a") && sb.exists("/volume1/@a@"));
	// A change of case in the share's own name is allowed, although the name it is compared with
	// differs from it by case alone. Both folders move along, and the section in smb.conf gets the
	// new name.
	EXPECT_EQ(probe(sb, {"rename", "a", "A"}), "rc=0\n");
	EXPECT_TRUE(sb.exists("/volume1/A") && sb.exists("/volume1/@A@"));
	EXPECT_FALSE(sb.exists("/volume1/a"));
	EXPECT_NE(sb.read("/usr/vexo/etc/smb.conf").find("[A]"), std::string::npos);
}

TEST(OsSmb, AdvancedOptionsOfOneGroupAreWrittenAndReadBack)
{
	Sandbox sb;
	// The folder has to exist before the first call, or the journal compared at the end would lack
	// its first rows.
	sb.dir("/var/lib/vexoos");
	EXPECT_EQ(probe(sb, {"smbadv", "set", "1"}), "rc=-1 err=0x0700\n") << "no options file";
	sb.file("/usr/vexo/etc/smbinfo.conf", "[global]\n\tserver signing = no\n\twinbind expand groups = 4\n");
	// Setting group 1 leaves the domain values as the file has them, signing=0 and expand=4;
	// setting group 2 afterwards changes those and leaves the file values alone. Each reading back
	// prints both groups to show this.
	EXPECT_EQ(probe(sb, {"smbadv", "set", "1"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"smbadv", "get"}),
		  "rc=0\nfiles: symlinks=1 widelinks=1 msdfs=1 level=3 veto=1 [/*.tmp/] dirsort=1 reset=1 masks=1 shadow=1\n"
		  "domain: signing=0 nt4=0 adv=0 expand=4 nic=[] admins=0\n");
	EXPECT_EQ(probe(sb, {"smbadv", "set", "2"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"smbadv", "get"}),
		  "rc=0\nfiles: symlinks=1 widelinks=1 msdfs=1 level=3 veto=1 [/*.tmp/] dirsort=1 reset=1 masks=1 shadow=1\n"
		  "domain: signing=1 nt4=1 adv=1 expand=7 nic=[] admins=1\n");
	EXPECT_EQ(probe(sb, {"smbadv", "set", "3"}), "rc=-1 err=0x0D00\n") << "only the two groups";
	// The comparison stops after 16 characters, the length of "rc=-1 err=0x0D00", because the
	// probe prints more after it.
	EXPECT_EQ(probe(sb, {"smbadv", "null"}).substr(0, 16), "rc=-1 err=0x0D00");
	// Refused calls are journalled too: the first row is the set that had no options file, and
	// group 3 has a row as well.
	EXPECT_EQ(sb.read("/var/lib/vexoos/journal"), "VEXOSMBAdvConfSet\t1\nVEXOSMBAdvConfSet\t1\nVEXOSMBAdvConfGet\n"
						      "VEXOSMBAdvConfSet\t2\nVEXOSMBAdvConfGet\nVEXOSMBAdvConfSet\t3\n"
						      "VEXOSMBAdvConfGet\n");
}

TEST(OsLdap, ProfileAndSettingLinesAreOneLineEachAndThePasswordIsNeverJournalled)
{
	Sandbox sb;
	sb.dir("/var/lib/vexoos");
	const char *conf = "/usr/vexo/etc/nslcd.conf";
	sb.file(conf, "uri ldap://old\nfilter group (old)\nmap group gid old\nbase dc=old\n");
	// A profile replaces all filter and map lines at once: the old group lines go although the new
	// profile names just passwd, while uri and base stay.
	EXPECT_EQ(probe(sb, {"ldap", "profile", conf, "filter:passwd=(uid=*)", "map:passwd uid=cn"}),
		  "rc=0\nrc=2\nfilter passwd=[(uid=*)] map passwd uid=[cn]\n");
	EXPECT_EQ(sb.read(conf), "uri ldap://old\nbase dc=old\nfilter passwd (uid=*)\nmap passwd uid cn\n");
	// A value that would start a line of its own, or a map name that is not two words.
	for (const char *bad : {"filter:passwd=(uid=*)\nuri ldap://evil", "map:passwd=cn", "filter:a b=(x)"})
		EXPECT_EQ(probe(sb, {"ldap", "profile", conf, bad}).substr(0, 16), "rc=-1 err=0x0D00") << bad;
	// The file is the same as before the refused profiles, so the values are checked before the
	// old lines are removed.
	EXPECT_EQ(sb.read(conf), "uri ldap://old\nbase dc=old\nfilter passwd (uid=*)\nmap passwd uid cn\n");
	EXPECT_EQ(probe(sb, {"ldap", "one", "base", "dc=new"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"ldap", "one", "base", "dc=a\nuri x"}), "rc=-1 err=0x0D00\n");
	EXPECT_EQ(probe(sb, {"ldap", "bind", "s3cret pw"}), "rc=0\n");
	// Binding rewrites uri and base, including the base set a moment ago, and adds ssl and binddn,
	// but keeps the profile's lines. The password goes to a file of its own and not into this one.
	EXPECT_EQ(sb.read(conf), "uri ldaps://dir\nbase dc=x\nfilter passwd (uid=*)\nmap passwd uid cn\nssl yes\n"
				 "binddn cn=a\n");
	EXPECT_EQ(sb.read("/usr/vexo/etc/nslcd.secret"), "s3cret pw\n");
	EXPECT_EQ(sb.read("/var/lib/vexoos/journal").find("s3cret"), std::string::npos);
	// Finding the bind's row proves that the journal was written; without this, the search for the
	// password above would also pass on an empty journal.
	EXPECT_NE(sb.read("/var/lib/vexoos/journal").find("VEXOLDAPBind\tyes\tdir\tdc=x\tcn=a\t(secret)\n"),
		  std::string::npos);
	sb.file("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = WG\n");
	for (const char *bad : {"A/B", "A\nB", ""})
		EXPECT_EQ(probe(sb, {"ldap", "workgroup", bad}), "rc=-1 err=0x0D00\n") << bad;
	EXPECT_EQ(probe(sb, {"ldap", "workgroup", "SALES"}), "rc=0\n");
	EXPECT_EQ(sb.read("/usr/vexo/etc/smb.conf"), "[global]\n\tworkgroup = SALES\n");
}

TEST(OsSmb, WinsServerAndSectionKeysOfTheSmbConfiguration)
{
	Sandbox sb;
	// A missing smb.conf is an error, whereas a file without a server, tested next, is a success
	// with an empty text.
	EXPECT_EQ(probe(sb, {"wins", "get", "64"}), "rc=-1 err=0x0900\n[]\n");
	sb.file("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = WG\n");
	EXPECT_EQ(probe(sb, {"wins", "get", "64"}), "rc=0\n[]\n") << "no server";
	EXPECT_EQ(probe(sb, {"wins", "set", "10.0.0.2"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"wins", "get", "64"}), "rc=0\n[10.0.0.2]\n");
	EXPECT_EQ(probe(sb, {"wins", "get", "4"}).substr(0, 16), "rc=-1 err=0x0100");
	// A line feed in the value would add a setting of its own to smb.conf, so it is refused; the
	// carriage return in the key test below is treated alike.
	EXPECT_EQ(probe(sb, {"wins", "set", "1.2.3.4\n\tlog file = /x"}), "rc=-1 err=0x0D00\n");
	EXPECT_EQ(probe(sb, {"wins", "key", "global", "local master", "yes"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"wins", "key", "global", "os level", "1\rx"}), "rc=-1 err=0x0D00\n");
	// The keys come out in alphabetical order, with the new ones placed around the existing
	// workgroup, and neither refused value has left a trace.
	EXPECT_EQ(sb.read("/usr/vexo/etc/smb.conf"),
		  "[global]\n\tlocal master = yes\n\twins server = 10.0.0.2\n\tworkgroup = WG\n");
}

TEST(OsAfp, TimeMachineShareIsStoredWithTheService)
{
	Sandbox sb;
	EXPECT_EQ(probe(sb, {"afp", "get"}), "rc=0\n[]\n");
	// Unlike the journal, a stored setting does not need the folder /var/lib/vexoos to be there
	// first.
	EXPECT_EQ(probe(sb, {"afp", "set", "1", "tm"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"afp", "get"}), "rc=0\n[tm]\n");
	EXPECT_EQ(probe(sb, {"afp", "set", "0", "a\nb"}), "rc=-1 err=0x0D00\n");
	// The refused call asked for the service to be off as well; the file still says yes and tm, so
	// a bad share name stops the whole change.
	EXPECT_EQ(sb.read("/var/lib/vexoos/afp"), "enabled=\"yes\"\ntimemachine=\"tm\"\n");
}

TEST(OsNfs, SettingsKerberosAndKeyTable)
{
	Sandbox sb;
	EXPECT_EQ(probe(sb, {"nfs", "get"}),
		  "rc=0\nread=8192 write=8192 principal=[] v4=0 unix=0 statd=0 nlm=0 custom=0\n");
	EXPECT_EQ(probe(sb, {"nfs", "set", "32768", "4096", "nfs/box@REALM"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"nfs", "get"}),
		  "rc=0\nread=32768 write=4096 principal=[nfs/box@REALM] v4=1 unix=0 statd=1 nlm=0 custom=0\n");
	EXPECT_EQ(probe(sb, {"nfs", "set", "1", "1", "x\ny"}), "rc=-1 err=0x0D00\n");
	EXPECT_EQ(probe(sb, {"nfs", "krb"}), "0\n");
	sb.file("/var/lib/vexoos/nfs", "kerberos=\"yes\"\n");
	EXPECT_EQ(probe(sb, {"nfs", "krb"}), "1\n");

	// The length is given because the bytes contain a null: without it the string would end after
	// two bytes instead of six.
	sb.file("/tmp/kt", std::string("\x05\x02\0key", 6));
	EXPECT_EQ(probe(sb, {"nfs", "import", "/tmp/kt"}), "rc=0\n");
	EXPECT_EQ(sb.read("/etc/nfs/krb5.keytab"), std::string("\x05\x02\0key", 6));
	struct stat st {};
	// The mode is read from the host's side of the sandbox. The check is an ASSERT because the
	// mode means nothing if the file could not be found.
	ASSERT_EQ(::stat(sb.host("/etc/nfs/krb5.keytab").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	EXPECT_EQ(probe(sb, {"nfs", "import", "/tmp/none"}), "rc=-1 err=0x0900\n");
	EXPECT_EQ(probe(sb, {"nfs", "remove"}), "rc=0\n");
	EXPECT_FALSE(sb.exists("/etc/nfs/krb5.keytab"));
	EXPECT_EQ(probe(sb, {"nfs", "remove"}), "rc=0\n") << "nothing to remove";
}

TEST(OsNfs, IdMappingFileIsReadAndWrittenWhole)
{
	Sandbox sb;
	EXPECT_EQ(probe(sb, {"idmap", "get"}),
		  "domain=(null) user=(null) group=(null) method=(null) gss=(null) entries=0\n");
	sb.file("/etc/idmapd.conf", "[General]\nDomain = old.lan\n[Mapping]\nNobody-User = guest\n"
				    "[Translation]\nMethod = nsswitch\nGSS-Methods = static,vexomap\n[Static]\na@R = a\n");
	EXPECT_EQ(probe(sb, {"idmap", "get"}),
		  "domain=old.lan user=guest group=(null) method=nsswitch gss=static,vexomap entries=1\n");
	// The new entries replace the whole [Static] section, so a@R is gone, while the guest user,
	// the method and the GSS methods carry over.
	EXPECT_EQ(probe(sb, {"idmap", "set", "/etc/idmapd.conf", "new.lan", "b@R=b", "c@R=c"}), "rc=0\n");
	EXPECT_EQ(sb.read("/etc/idmapd.conf"), "[General]\nDomain = new.lan\n\n[Mapping]\nNobody-User = guest\n\n"
					       "[Translation]\nMethod = nsswitch\nGSS-Methods = static,vexomap\n\n"
					       "[Static]\nb@R = b\nc@R = c\n");
	for (const char *bad : {"x\n[General]", "x\t"})
		EXPECT_EQ(probe(sb, {"idmap", "set", "/etc/idmapd.conf", bad}), "rc=-1 err=0x0D00\n") << bad;
	// A key starting with a bracket could be read back as the head of a section, so it is refused
	// like the line feed and the tab above.
	EXPECT_EQ(probe(sb, {"idmap", "set", "/etc/idmapd.conf", "d", "[k=v"}), "rc=-1 err=0x0D00\n");
	// The first 28 characters are the [General] section and the blank line after it, which shows
	// that the domain of the last good write is still there.
	EXPECT_EQ(sb.read("/etc/idmapd.conf").substr(0, 28), "[General]\nDomain = new.lan\n\n");
}

TEST(OsHome, SwitchesAreSettingsOfTheAppliance)
{
	Sandbox sb;
	sb.file("/etc/vexoinfo.conf", "userHomeEnable=\"yes\"\nenable_homeshare_recyclebin=\"yes\"\n");
	sb.dir("/volume2");
	EXPECT_EQ(probe(sb, {"home", "recycle"}), "rc=1\n");
	EXPECT_EQ(probe(sb, {"home", "disable"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"home", "enable", "/volume9"}), "rc=-1 err=0x0D00\n") << "no such folder";
	EXPECT_EQ(probe(sb, {"home", "enable", "/volume2"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"home", "domain", "1"}), "rc=0\n");
	EXPECT_EQ(probe(sb, {"home", "ldap", "0"}), "rc=0\n");
	// Switches already in the file keep their line and new ones are added after them. The home
	// volume is kept apart from these, in /var/lib/vexoos/home.
	EXPECT_EQ(sb.read("/etc/vexoinfo.conf"), "userHomeEnable=\"yes\"\nenable_homeshare_recyclebin=\"yes\"\n"
						 "enableduserhome=\"yes\"\nenableluserhome=\"no\"\n");
	EXPECT_EQ(sb.read("/var/lib/vexoos/home"), "volume=\"/volume2\"\n");
}

// A lookup answers from the file as it stands, even right after the file was written over in
// place with a text of the same length.
TEST(OsAccount, LookupsFollowAFileRewrittenInPlace)
{
	Sandbox sb;
	const std::string a(32, 'A'), b(32, 'B');
	testkit::Accounts()
		.passwd("ann", 2001, 100, "", "/home/ann")
		.passwd("bob", 2002, 100, "", "/home/bob")
		.smbpasswd("ann", 2001, a, a)
		.with(testkit::AccountFile::Shadow)
		.with(testkit::AccountFile::VexoUser)
		.lay(sb);
	// The probe looks up the password hash by name and the name by uid, rewrites the given file
	// with the given text and asks again, all in one run, since anything remembered from the first
	// lookup would be lost between runs.
	EXPECT_EQ(probe(sb, {"relookup", "ann", "2001", "/usr/vexo/etc/private/smbpasswd",
			     "ann:2001:" + b + ":" + b + ":[U          ]:LCT-0:\n"}),
		  "0 " + a + " 0 ann\n0 " + b + " 0 ann\n");
	// The two accounts swap their uids, so 2002 answers bob first and ann after. The hash is
	// already the second one both times, because the first rewrite stays in the sandbox.
	EXPECT_EQ(probe(sb, {"relookup", "ann", "2002", "/etc/passwd", "bob:x:2001:100::/home/bob:/bin/sh\nann:x:2002"}),
		  "0 " + b + " 0 bob\n0 " + b + " 0 ann\n");
}

// A user created without a uid takes the lowest free one from 1024 up, a gap first; uids below
// 1024 and rows without a number are no obstacle.
TEST(OsAccount, ACreatedUserTakesTheLowestFreeUidFrom1024)
{
	Sandbox sb;
	testkit::Accounts()
		.passwd("root", 0, 0, "", "/root")
		.passwd("ann", 1024, 100, "", "/home/ann")
		.passwd("bob", 1025, 100, "", "/home/bob")
		.passwd("eve", 1027, 100, "", "/home/eve")
		.group("users", 100)
		.with(testkit::AccountFile::Shadow)
		.with(testkit::AccountFile::VexoUser)
		.with(testkit::AccountFile::Smbpasswd)
		.lay(sb);
	// This row is appended as text because the account builder takes uids as numbers.
	sb.file("/etc/passwd", sb.read("/etc/passwd") + "odd:x:notanumber:100::/home/odd:/bin/sh\n");
	// 1024, 1025 and 1027 are taken, so cat fills the gap at 1026, dan passes over 1027 to 1028
	// and fay gets 1029; each new user counts as taken for the next.
	EXPECT_EQ(probe(sb, {"adduser", "cat", "dan", "fay"}), "cat uid=1026\ndan uid=1028\nfay uid=1029\n");
}

TEST(OsAccount, PasswordRulesWriteTheirSixKeys)
{
	Sandbox sb;
	sb.file("/etc/vexoinfo.conf", "");
	sb.dir("/usr/vexo/etc");
	// The two zeros are the two rules that read "no" below, and the 8 is the minimum length. The
	// switch for the rules as a whole is stored in vexoinfo.conf, apart from the six keys.
	EXPECT_EQ(probe(sb, {"pwrule", "1", "0", "1", "1", "0", "1", "8"}), "rc=0\n");
	EXPECT_EQ(sb.read("/usr/vexo/etc/strongpassword.conf"),
		  "min_length=\"8\"\nmin_length_enable=\"yes\"\nincluded_numeric_char=\"yes\"\nmixed_case=\"no\"\n"
		  "included_special_char=\"yes\"\nexclude_username=\"no\"\n");
	EXPECT_EQ(sb.read("/etc/vexoinfo.conf"), "strong_password_enable=\"yes\"\n");
}

} // namespace

} // namespace vexo::test::platform
