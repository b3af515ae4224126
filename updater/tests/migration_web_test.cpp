// The web server, PHP, certificate, package and automatic-update migrations, each run from the
// real table inside an appliance root with the real sh, sed, grep, cp, mv and busybox find; the
// package tool faked, crond a live process whose signal is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "migration_fixture.hpp"

namespace vexo::test::updater {
namespace {

// Looks for a whole line, so it suits messages with a fixed ending. The tests whose messages end
// in a varying bracketed code match with starts_with instead.
bool Logged(const std::vector<std::string> &log, const std::string &line)
{
	return std::find(log.begin(), log.end(), line) != log.end();
}

// Runs rows like MigrationFixture::run_rows, without asking the programs the steps start to be
// silent (sed and mv report what they could not find), and with crond standing by when asked:
// a process whose pid is in its pid file and that notes every SIGHUP in /run/crond.hups.
int RunRows(MigrationFixture &fx, const std::vector<int> &rows, bool crond = false)
{
	fx.run_rows({}); // the state before, for expect_after
	// The driver runs as "$@" and its exit status is passed on as the script's own, so the caller
	// sees what the engine returned rather than a status of the shell.
	std::string script = R"("$@"; exit $?)";
	if (crond)
		script = MigrationFixture::kCrondScript;
	// The word "sh" after the script becomes $0, so "$@" begins at the driver; dropping it would
	// make the shell swallow the driver's path. Starting build 1 leaves out no row by its build: a
	// row is skipped only when its build is nonzero and below the starting one. The row numbers
	// follow as further arguments.
	std::vector<std::string> argv = {"/bin/sh", "-c", script, "sh", MIGRATION_DRIVER, "1",
					 std::to_string(CONFIG_UPDATE_ALL)};
	for (int r : rows)
		argv.push_back(std::to_string(r));
	return fx.sb.run(argv).status;
}

// The count means something only after RunRows with crond set, since the process that notes the
// signals stands by only then.
int Hups(MigrationFixture &fx)
{
	return fx.hups();
}

// ---- open_basedir ----

const std::string kUserSettings = "/etc/php/conf.d/user-settings.ini";
// Lines ahead of the setting under test. They have to come through unchanged, so a step that
// rewrites more than its own line is noticed.
const std::string kIniHead = "[PHP]\nmemory_limit = 128M\n";

// Row 68 drops /tmp, /run and /var/spool/php from the list and puts /var/services/tmp in front:
// /volume1/web:/var/spool/php:/volume2/x becomes /var/services/tmp:/volume1/web:/volume2/x. It
// compares entries, not text, so /volume2/tmp stays. A list that already holds /var/services/tmp
// and none of the three is left alone, even with that folder last. Row 70 takes /var/services/tmp
// away again when no real folder follows it.
TEST(WebMigration, OpenBasedirCleaned)
{
	const struct {
		int row;
		// An empty after means that the line must stay as it is, spacing included.
		std::string line, after;
	} cases[] = {
		{68, "open_basedir = /var/spool/php:/tmp:/volume1/web", "open_basedir = /var/services/tmp:/volume1/web"},
		{68, "open_basedir=/run:/volume1/web", "open_basedir = /var/services/tmp:/volume1/web"},
		{68, "open_basedir = /volume1/web:/run:/tmp", "open_basedir = /var/services/tmp:/volume1/web"},
		{68, "open_basedir = /volume1/web:/var/spool/php:/volume2/x",
		 "open_basedir = /var/services/tmp:/volume1/web:/volume2/x"},
		// Already clean: left as it is.
		{68, "open_basedir = /var/services/tmp:/volume1/web", ""},
		{68, "open_basedir = /volume1/web:/var/services/tmp", ""},
		{68, "open_basedir = /var/services/tmp:/volume1/web:/volume2/tmp", ""},
		{68, "open_basedir = /var/services/tmp:none", ""},
		// The repair of an open_basedir left with the temporary folder alone.
		{70, "open_basedir = /var/services/tmp:none", "open_basedir = none"},
		{70, "  open_basedir = /var/services/tmp:  ", "open_basedir = "},
		{70, "open_basedir = /var/services/tmp:/volume1/web", ""},
		{70, "open_basedir = none", ""},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.line);
		MigrationFixture fx;
		fx.lay({{kUserSettings, kIniHead + c.line + "\n"}});
		EXPECT_EQ(fx.run_rows({c.row}), 0);
		const std::string after = kIniHead + (c.after.empty() ? c.line : c.after) + "\n";
		fx.expect_after({{kUserSettings, after}});
		// A second run leaves the file byte for byte.
		EXPECT_EQ(fx.run_rows({c.row}), 0);
		// The state to compare with is taken again by the second run, so this shows that running
		// the row on its own result adds no second temporary folder and does not reorder the list.
		fx.expect_after({{kUserSettings, after}});
	}
}

// The two rows work in turn. Row 68 swaps /tmp for /var/services/tmp and leaves the word none
// behind it, which is no longer a plain "none"; row 70 then removes the folder. Row 70 has to come
// after row 68 in the table for this to work out.
TEST(WebMigration, OpenBasedirOfOnlySystemFoldersEndsNone)
{
	MigrationFixture fx;
	fx.lay({{kUserSettings, "open_basedir = /tmp:none\n"}});
	EXPECT_EQ(fx.run_rows({68}), 0);
	fx.expect_after({{kUserSettings, "open_basedir = /var/services/tmp:none\n"}});
	EXPECT_EQ(fx.run_rows({70}), 0);
	fx.expect_after({{kUserSettings, "open_basedir = none\n"}});
}

// A missing settings file is a failure of the step, not a reason to skip it, and the file is not
// created. The engine's line names the row's build, 4702, because only build-0 rows are logged
// with the starting build.
TEST(WebMigration, OpenBasedirWithoutSettingsFile)
{
	MigrationFixture fx;
	fx.touch_dir("/etc/php/conf.d");
	EXPECT_EQ(fx.run_rows({68}, 4700), 1);
	fx.expect_after({});
	const auto log = fx.log();
	EXPECT_TRUE(Logged(log, "webserver.cpp:N /etc/php/conf.d/user-settings.ini file not found"));
	EXPECT_TRUE(Logged(log, "migration.cpp:N failed to exec 4702"));
}

// ---- PHP settings ----

TEST(WebMigration, PHPConfMovedAndCleaned)
{
	// The step moves the user settings, so the old file disappears, but writes the extension list
	// anew and leaves the old list in place.
	const std::string oldSettings = "/usr/vexo/etc/php/user-setting.ini";
	const std::string oldExtensions = "/usr/vexo/etc/php/extension.ini";
	// One entry is written without spaces around the equals sign, so the step has to recognise
	// both spellings when it drops extensions.
	const std::string extensions = "extension = apc.so\nextension = curl.so\nextension=eaccelerator.so\n"
				       "extension = intl.so\nextension = mbstring.so\nextension = mysql.so\n"
				       "extension = mysqli.so\nextension = zip.so\n";
	// The value of apc.enabled is carried over to the two opcache settings, so both values are
	// tried: with 0 the opcache lines must say 0 as well.
	for (int apc : {1, 0}) {
		SCOPED_TRACE(apc);
		MigrationFixture fx;
		const std::string settings = "register_globals = Off\nmemory_limit = 128M\napc.enabled = " +
					     std::to_string(apc) + "\nsafe_mode_exec_dir = /x\nupload_max_filesize = 2M\n";
		fx.lay({{oldSettings, settings}, {oldExtensions, extensions}});
		fx.touch_dir("/etc/php/conf.d");
		EXPECT_EQ(fx.run_rows({40}), 0);
		const std::string n = std::to_string(apc);
		// register_globals and safe_mode_exec_dir are gone and the other settings keep their
		// order, with the opcache lines at the end. Of the eight extensions curl and zip remain;
		// apcu and bz2 are appended after them.
		fx.expect_after({{kUserSettings, "memory_limit = 128M\napc.enabled = " + n + "\nupload_max_filesize = 2M\n"
						 "opcache.enable = " + n + "\nopcache.enable_cli = " + n + "\n"},
				 {"/etc/php/conf.d/extensions.ini", "extension = curl.so\nextension = zip.so\n"
								    "extension = apcu.so\nextension = bz2.so\n"},
				 {oldExtensions, extensions}},
				{oldSettings});
	}
}

TEST(WebMigration, PHPConfWithoutOldUserSettings)
{
	// The extensions still in their old place: the step has nothing to do.
	MigrationFixture fx;
	fx.lay({{"/usr/vexo/etc/php/extension.ini", "extension = apc.so\n"}});
	fx.touch_dir("/etc/php/conf.d");
	EXPECT_EQ(fx.run_rows({40}), 0);
	fx.expect_after({});

	// Neither file: the move fails, the engine counts it, and the next row still runs.
	MigrationFixture none;
	none.lay({{"/etc/vexoinfo.conf", "a=\"1\"\n"}});
	none.touch_dir("/etc/php/conf.d");
	// Row 78 is run along with row 40 as a witness: the trust level it appends to vexoinfo.conf
	// proves that the engine went on after the failure, while the result of the whole run is still
	// 1.
	EXPECT_EQ(none.run_rows({40, 78}), 1);
	const auto log = none.log();
	EXPECT_TRUE(Logged(log, "webserver.cpp:N failed to move /usr/vexo/etc/php/user-setting.ini "
				"[No such file or directory]"));
	EXPECT_TRUE(Logged(log, "migration.cpp:N failed to exec 4351"));
	none.expect_after({{"/etc/vexoinfo.conf", "a=\"1\"\npkg_source_trust_level=\"0\"\n"}});
}

// ---- virtual hosts ----

TEST(WebMigration, ApacheAltPortSitesInheritRewriteRules)
{
	// The file name decides: names with alt_port or alt_port_ssl before .conf are edited in both
	// folders, while plain.conf and b.conf hold the same text and must stay. One file has mode
	// 0600 to show that the edit in place keeps the permissions.
	MigrationFixture fx;
	const std::string site = "<VirtualHost *:8080>\nRewriteEngine on\nRewriteRule ^ - [L]\n</VirtualHost>\n";
	const std::string inherit = "<VirtualHost *:8080>\nRewriteEngine on\nRewriteOptions Inherit\n"
				    "RewriteRule ^ - [L]\n</VirtualHost>\n";
	fx.lay({{"/usr/vexo/etc/sites-available/VEXO.QRT.a.alt_port.conf", site},
		{"/usr/vexo/etc/sites-available/plain.conf", site},
		{"/usr/vexo/etc/sites-enabled/b.alt_port_ssl.conf", site, 0600},
		{"/usr/vexo/etc/sites-enabled/b.conf", site}});
	EXPECT_EQ(fx.run_rows({7}), 0);
	fx.expect_after({{"/usr/vexo/etc/sites-available/VEXO.QRT.a.alt_port.conf", inherit},
			 {"/usr/vexo/etc/sites-enabled/b.alt_port_ssl.conf", inherit, 0600}});
	// Without a guard of its own, a second run adds the line once more.
	EXPECT_EQ(fx.run_rows({7}), 0);
	const std::string twice = "<VirtualHost *:8080>\nRewriteEngine on\nRewriteOptions Inherit\n"
				  "RewriteOptions Inherit\nRewriteRule ^ - [L]\n</VirtualHost>\n";
	fx.expect_after({{"/usr/vexo/etc/sites-available/VEXO.QRT.a.alt_port.conf", twice},
			 {"/usr/vexo/etc/sites-enabled/b.alt_port_ssl.conf", twice, 0600}});

	// Only one of the folders: the other is not needed.
	MigrationFixture one;
	one.lay({{"/usr/vexo/etc/sites-enabled/c.alt_port.conf", site}});
	// RunRows is used here because a program may complain about the folder that is not there, and
	// run_rows would hold that against the step.
	EXPECT_EQ(RunRows(one, {7}), 0);
	one.expect_after({{"/usr/vexo/etc/sites-enabled/c.alt_port.conf", inherit}});

	// With neither folder there is nothing to edit, and the step succeeds under the stricter
	// run_rows too.
	MigrationFixture neither;
	neither.touch_dir("/usr/vexo/etc");
	EXPECT_EQ(neither.run_rows({7}), 0);
	neither.expect_after({});
}

// The tests refer to these files by index, so the order matters. The first two differ in what
// happens to their Include line: the one under conf/extra becomes relative to the server's root,
// the other keeps its absolute path.
const std::vector<FileSpec> kOldVhosts = {
	{"/usr/vexo/etc/sites-available/VEXO.QRT.web.alt_port.conf", "Include /usr/vexo/apache/conf/extra/x.conf\n"},
	{"/usr/vexo/etc/sites-available/other.conf", "Include /usr/vexo/apache/conf/y.conf\n"},
	{"/usr/vexo/etc/sites-enabled-user/site1.conf", "<VirtualHost *:80>\n"},
	{"/usr/vexo/etc/httpd-vhost.conf-user", "NameVirtualHost *:80\n"},
	{"/usr/vexo/etc/httpd-ssl-vhost.conf-user", "NameVirtualHost *:443\n"},
};

// Whole folders are moved: sites-available becomes sites-enabled, and sites-enabled-user keeps its
// name. The two loose vhost files end up inside the new sites-enabled-user, so that folder has to
// be moved before them.
TEST(WebMigration, HttpdVhostFilesMoved)
{
	MigrationFixture fx;
	fx.lay(kOldVhosts);
	fx.touch_dir("/etc/httpd/sites-enabled");
	fx.touch_dir("/etc/httpd/sites-enabled-user");
	EXPECT_EQ(fx.run_rows({41}), 0);
	fx.expect_after({{"/etc/httpd/sites-enabled/VEXO.QRT.web.alt_port.conf", "Include conf/extra/x.conf\n"},
			 {"/etc/httpd/sites-enabled/other.conf", "Include /usr/vexo/apache/conf/y.conf\n"},
			 {"/etc/httpd/sites-enabled-user/site1.conf", "<VirtualHost *:80>\n"},
			 {"/etc/httpd/sites-enabled-user/httpd-vhost.conf-user", "NameVirtualHost *:80\n"},
			 {"/etc/httpd/sites-enabled-user/httpd-ssl-vhost.conf-user", "NameVirtualHost *:443\n"}},
			{kOldVhosts[0].path, kOldVhosts[1].path, kOldVhosts[2].path, kOldVhosts[3].path,
			 kOldVhosts[4].path});

	// Nothing left to move: a second run does nothing.
	EXPECT_EQ(fx.run_rows({41}), 0);
	fx.expect_after({});
}

TEST(WebMigration, HttpdVhostRenameFailureStopsTheMoves)
{
	// The sources in the order in which the step moves them. The targets below must stay parallel
	// to this list, as the checks pair them by index.
	const char *sources[] = {"/usr/vexo/etc/sites-available", "/usr/vexo/etc/sites-enabled-user",
				 "/usr/vexo/etc/httpd-vhost.conf-user", "/usr/vexo/etc/httpd-ssl-vhost.conf-user"};
	for (int failing = 0; failing < 4; failing++) {
		SCOPED_TRACE(sources[failing]);
		MigrationFixture fx;
		fx.lay(kOldVhosts);
		// Makes the first rename of this one source fail with EIO; the renames of the other
		// sources work as usual.
		fx.sb.kemu(std::string("fail rename 1 EIO path=") + sources[failing] + "\n");
		EXPECT_EQ(fx.run_rows({41}), 1);
		EXPECT_TRUE(Logged(fx.log(), std::string("webserver.cpp:N failed to move ") + sources[failing] +
						     " [Input/output error]"));
		// The moves before it happened, none after it.
		const char *targets[] = {"/etc/httpd/sites-enabled", "/etc/httpd/sites-enabled-user",
					 "/etc/httpd/sites-enabled-user/httpd-vhost.conf-user",
					 "/etc/httpd/sites-enabled-user/httpd-ssl-vhost.conf-user"};
		// With failing at 2, for example, both folders are at their new places and both loose
		// files still at their old ones. Nothing is rolled back, and the step does not carry on
		// past the failure.
		for (int i = 0; i < 4; i++) {
			EXPECT_EQ(fx.sb.exists(sources[i]), i >= failing) << sources[i];
			EXPECT_EQ(fx.sb.exists(targets[i]), i < failing) << targets[i];
		}
	}
}

// The mark goes at the very start of the line, ahead of any indentation, so "  php_flag" becomes
// "#  php_flag". A line that is already commented gets no second mark, and directives other than
// the four php_ ones are not touched.
TEST(WebMigration, UserVhostPHPDirectivesCommented)
{
	MigrationFixture fx;
	const std::string conf = "<VirtualHost *:80>\nphp_value upload_max_filesize 8M\n  php_flag display_errors on\n"
				 "php_admin_value open_basedir /x\nphp_admin_flag engine on\n#php_value kept\n"
				 "DocumentRoot /volume1/web\n</VirtualHost>\n";
	const std::string commented = "<VirtualHost *:80>\n#php_value upload_max_filesize 8M\n#  php_flag "
				      "display_errors on\n#php_admin_value open_basedir /x\n#php_admin_flag engine on\n"
				      "#php_value kept\nDocumentRoot /volume1/web\n</VirtualHost>\n";
	// Names ending in .conf and .conf-user are edited, notes.txt is not, although its text is the
	// same.
	fx.lay({{"/etc/httpd/sites-enabled-user/a.conf", conf},
		{"/etc/httpd/sites-enabled-user/httpd-vhost.conf-user", conf, 0600},
		{"/etc/httpd/sites-enabled-user/notes.txt", conf},
		{"/etc/httpd/sites-enabled-user/plain.conf", "DocumentRoot /volume1/web\n"}});
	// A folder whose name matches the pattern: the step has to pass over it without failing.
	fx.sb.dir("/etc/httpd/sites-enabled-user/sub.conf");
	EXPECT_EQ(fx.run_rows({47}), 0);
	fx.expect_after({{"/etc/httpd/sites-enabled-user/a.conf", commented},
			 {"/etc/httpd/sites-enabled-user/httpd-vhost.conf-user", commented, 0600}});

	// Unlike row 7, this row needs its folder: without sites-enabled-user the step fails and is
	// logged.
	MigrationFixture none;
	none.touch_dir("/etc/httpd");
	EXPECT_EQ(none.run_rows({47}, 4380), 1);
	EXPECT_TRUE(Logged(none.log(), "migration.cpp:N failed to exec 4383"));
}

// Only the 403 page changes; the 404 line next to it shows that other ErrorDocument lines are
// kept.
TEST(WebMigration, VhostErrorPage)
{
	const std::string plain = "/etc/httpd/sites-enabled-user/httpd-vhost.conf-user";
	const std::string ssl = "/etc/httpd/sites-enabled-user/httpd-ssl-vhost.conf-user";
	const std::string before = "ErrorDocument 403 /webdefault/sample.php?status=403\nErrorDocument 404 /x\n";
	const std::string after = "ErrorDocument 403 /webdefault/error.html\nErrorDocument 404 /x\n";
	MigrationFixture fx;
	fx.lay({{plain, before}, {ssl, before}});
	EXPECT_EQ(fx.run_rows({93}), 0);
	fx.expect_after({{plain, after}, {ssl, after}});

	// Without the SSL file the step answers 1, which the engine does not count as a failure.
	MigrationFixture one;
	one.lay({{plain, before}});
	// The engine's result stays 0 and nothing is logged, yet the plain file has been edited: the
	// absent SSL file does not hold back the other one. sed may report the absent file, hence
	// RunRows.
	EXPECT_EQ(RunRows(one, {93}), 0);
	one.expect_after({{plain, after}});
	EXPECT_FALSE(Logged(one.log(), "migration.cpp:N failed to exec 4981"));
}

TEST(WebMigration, IntermediateCertificateMoved)
{
	MigrationFixture fx;
	fx.lay({{"/usr/vexo/apache/conf/server-ca.crt", "-----BEGIN CERTIFICATE-----\n"},
		{"/usr/vexo/apache/conf/httpd.conf", "Listen 80\n"}});
	fx.touch_dir("/usr/vexo/etc/ssl/ssl.intercrt");
	EXPECT_EQ(fx.run_rows({5}), 0);
	fx.expect_after({{"/usr/vexo/etc/ssl/ssl.intercrt/server-ca.crt", "-----BEGIN CERTIFICATE-----\n"}},
			{"/usr/vexo/apache/conf/server-ca.crt"});
	// The certificate is no longer at its old place, which counts as nothing to do, not as an
	// error.
	EXPECT_EQ(fx.run_rows({5}), 0);
	fx.expect_after({});

	// A copy that fails keeps the certificate where it was.
	MigrationFixture bad;
	bad.lay({{"/usr/vexo/apache/conf/server-ca.crt", "x\n"}});
	// A regular file where the path needs a folder, so that no copy below it can succeed. The
	// source may be deleted only after a good copy; otherwise the certificate would be lost here.
	bad.sb.file("/usr/vexo/etc/ssl", "not a folder\n");
	EXPECT_EQ(RunRows(bad, {5}), 1);
	bad.expect_after({});
	EXPECT_TRUE(Logged(bad.log(), "migration.cpp:N failed to exec 2170"));
}

// ---- packages ----

TEST(PackageMigration, StartScriptsOfInstalledPackages)
{
	// A start script goes when a package folder of the same name exists. Foo.sh has one; Bar.sh
	// has merely a file called Bar.txt and stays. Foo.conf belongs to an installed package but is
	// no .sh file, so it stays too.
	MigrationFixture fx;
	fx.lay({{"/usr/local/etc/rc.d/Foo.sh", "#!/bin/sh\n", 0755},
		{"/usr/local/etc/rc.d/Bar.sh", "#!/bin/sh\n", 0755},
		{"/usr/local/etc/rc.d/Foo.conf", "x\n"}});
	fx.sb.dir("/var/packages/Foo");
	fx.sb.file("/var/packages/Bar.txt", "");
	EXPECT_EQ(fx.run_rows({10}), 0);
	fx.expect_after({}, {"/usr/local/etc/rc.d/Foo.sh"});

	// No start script at all: -1, counted by the engine, nothing changed.
	MigrationFixture none;
	none.lay({{"/usr/local/etc/rc.d/README", "x\n"}});
	// The package is installed, so the failure comes from the lack of .sh files alone.
	none.sb.dir("/var/packages/Foo");
	EXPECT_EQ(none.run_rows({10}, 2200), 1);
	none.expect_after({});
	EXPECT_TRUE(Logged(none.log(), "migration.cpp:N failed to exec 2201"));
}

TEST(PackageMigration, TrustLevelFromFeeds)
{
	// The field present tells a missing file from an empty one, since feeds is "" in both. An
	// empty list gives level 0 with or without its newline; a list with a source gives 1.
	const struct {
		const char *what;
		bool present;
		std::string feeds, level;
	} cases[] = {
		{"no feeds file", false, "", "0"},
		{"an empty one", true, "", "0"},
		{"no source", true, "[]\n", "0"},
		{"no source, no newline", true, "[]", "0"},
		{"a source", true, "[{\"name\":\"x\",\"feed\":\"https://example.invalid/\"}]\n", "1"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		fx.lay({{"/etc/vexoinfo.conf", "a=\"1\"\n"}});
		if (c.present)
			fx.lay({{"/usr/vexo/etc/packages/feeds", c.feeds}});
		EXPECT_EQ(fx.run_rows({78}), 0);
		fx.expect_after({{"/etc/vexoinfo.conf", "a=\"1\"\npkg_source_trust_level=\"" + c.level + "\"\n"}});
	}
}

TEST(PackageMigration, MailSettingsCopied)
{
	MigrationFixture fx;
	fx.lay({{"/usr/vexo/postarium/etc/aliases", "root: admin\n"},
		{"/usr/vexo/postarium/etc/main.cf", "myhostname = box\n", 0600}});
	fx.touch_dir("/usr/vexo/etc/packages/Letterwell/OldConf");
	EXPECT_EQ(RunRows(fx, {15}), 0);
	// The originals are not listed as gone, so this is a copy and not a move, and main.cf keeps
	// its mode 0600.
	fx.expect_after({{"/usr/vexo/etc/packages/Letterwell/OldConf/aliases", "root: admin\n"},
			 {"/usr/vexo/etc/packages/Letterwell/OldConf/main.cf", "myhostname = box\n", 0600}});
}

// ---- the DHCP server package ----

struct DhcpCase {
	const char *what;
	// The defaults describe a run that succeeds, and each case names just what differs.
	// portConfDir puts a folder where the port file belongs and overrides portConf; infos are the
	// lease settings inside the package; dhcpdDir is the folder they are moved to.
	bool package = true, portConf = true, portConfDir = false, infos = true, dhcpdDir = true;
	// Exit statuses of the two programs. A zero rmStatus leaves the real rm in place, as the
	// scripts have to be really deleted then.
	int rmStatus = 0, pkgStatus = 0;
	int result = 0;
	// Whether the package tool must have been called, not whether it succeeded: the case of a
	// failing uninstall keeps it true.
	bool uninstalled = true;
	// The start of the expected log line, or null where no line is looked for.
	const char *message = nullptr;
};

// The cases follow the order of the step: the port file, the package's scripts, the lease
// settings, then the uninstall. A failure ends the step there, and what was done before it stays
// done. The lease settings are moved ahead of the uninstall so that they are out of the package's
// folder by then.
TEST(PackageMigration, DhcpPackageRemoved)
{
	const std::string pkg = "/var/packages/Leasekeeper";
	const std::string port = "/usr/local/etc/services.d/vexodhcp_port";
	const DhcpCase cases[] = {
		{.what = "the whole way"},
		{.what = "no package", .package = false, .uninstalled = false},
		{.what = "no port file", .portConf = false},
		{.what = "a port entry that cannot be removed", .portConfDir = true, .result = 1, .uninstalled = false,
		 .message = "packages.cpp:N failed to remove vexodhcp_port config[0x"},
		{.what = "the scripts cannot be removed", .rmStatus = 1, .result = 1, .uninstalled = false,
		 .message = "packages.cpp:N failed to DHCP scripts[0x"},
		// A server that was never set up has no lease settings: nothing to keep, on to the uninstall.
		{.what = "no lease settings", .infos = false},
		{.what = "the lease settings cannot be moved", .dhcpdDir = false, .result = 1, .uninstalled = false,
		 .message = "packages.cpp:N failed to move dhcpd*.info to built-in position[0x"},
		{.what = "the uninstall fails", .pkgStatus = 3, .result = 1,
		 .message = "packages.cpp:N failed to unistall package (DHCP Server)[0x"},
	};
	for (auto &c : cases) {
		SCOPED_TRACE(c.what);
		MigrationFixture fx;
		auto &vexopkg = fx.sb.fake("/usr/vexo/bin/vexopkg").reply(c.pkgStatus);
		if (c.rmStatus)
			fx.sb.fake("/bin/rm").reply(c.rmStatus);
		// A neighbour of the port file that belongs to something else and must be left alone in
		// all cases.
		std::vector<FileSpec> files = {{"/usr/local/etc/services.d/other.sc", "[x]\n"}};
		if (c.package)
			files.insert(files.end(), {{pkg + "/scripts/start-stop-status", "#!/bin/sh\n", 0755},
						   {pkg + "/target/scripts/postinst", "#!/bin/sh\n", 0755},
						   {pkg + "/target/etc/dhcpd.conf", "conf\n"}});
		if (c.package && c.infos)
			files.insert(files.end(), {{pkg + "/target/etc/dhcpd.info", "enable=\"yes\"\n"},
						   {pkg + "/target/etc/dhcpd-eth0.info", "enable=\"no\"\n"}});
		if (c.portConf && !c.portConfDir)
			files.push_back({port, "[dhcp]\n"});
		fx.lay(files);
		// A folder at the port file's path, which cannot be unlinked as a file.
		if (c.portConfDir)
			fx.sb.dir(port);
		if (c.dhcpdDir)
			fx.sb.dir("/etc/dhcpd");
		fx.touch_dir("/etc/dhcpd");
		fx.touch_dir(pkg + "/scripts");
		fx.touch_dir(pkg + "/target/scripts");
		EXPECT_EQ(RunRows(fx, {64}), c.result);

		std::vector<FileSpec> after;
		std::vector<std::string> gone;
		// Whether the step got past deleting the scripts. That needs a package, a port entry that
		// could be removed or was absent, and an rm that worked.
		const bool removed = c.package && !c.portConfDir && c.rmStatus == 0;
		// This does not depend on rm: when the scripts cannot be removed, the port file is already
		// gone. Without the package the port file stays, as the step then does nothing at all.
		if (c.package && c.portConf && !c.portConfDir)
			gone.push_back(port);
		if (removed)
			gone.insert(gone.end(), {pkg + "/scripts/start-stop-status", pkg + "/target/scripts/postinst"});
		// The settings keep their names and contents at the new place. If the uninstall fails
		// afterwards they stay there, so that case expects the same files as the successful one.
		if (removed && c.infos && c.dhcpdDir) {
			after = {{"/etc/dhcpd/dhcpd.info", "enable=\"yes\"\n"}, {"/etc/dhcpd/dhcpd-eth0.info", "enable=\"no\"\n"}};
			gone.insert(gone.end(), {pkg + "/target/etc/dhcpd.info", pkg + "/target/etc/dhcpd-eth0.info"});
		}
		fx.expect_after(after, gone);
		// The list above covers the files; here the script folders themselves must be gone as
		// well.
		if (removed && !c.rmStatus) {
			EXPECT_FALSE(fx.sb.exists(pkg + "/scripts"));
			EXPECT_FALSE(fx.sb.exists(pkg + "/target/scripts"));
		}
		const auto calls = vexopkg.calls();
		if (c.uninstalled) {
			// Exactly one call, also when the tool answers 3: a failed uninstall is not tried
			// again.
			ASSERT_EQ(calls.size(), 1u);
			EXPECT_EQ(calls[0].argv, (std::vector<std::string>{"/usr/vexo/bin/vexopkg", "uninstall", "Leasekeeper"}));
		} else {
			EXPECT_TRUE(calls.empty());
		}
		if (c.message) {
			const auto log = fx.log();
			EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](auto &l) { return l.starts_with(c.message); }))
				<< c.message;
		}
	}
}

// ---- the automatic update's crontab jobs ----

const std::string kCrontabHead = "MAILTO=\"\"\n#minute\thour\tmday\tmonth\twday\twho\tcommand\n"
				 "0\t0\t*\t*\t*\troot\t/usr/vexo/bin/vexocheck --daily\n";
// A job placed after the one under test, so that the checks can tell a line replaced where it
// stood from one removed and appended at the end.
const std::string kCrontabTail = "17\t*\t*\t*\t*\troot\t/tmp/vexoschedtask 3\n";
const std::string kFetch = "/usr/vexo/sbin/vexoupgrade --fetch-all";

TEST(UpdateCronMigration, AutoupdateScheduleRunsTheFetch)
{
	MigrationFixture fx;
	// The old job stands between head and tail. The new one appears after the tail with the same
	// time fields, 10 3 * * 1, so the user's schedule is kept while the command changes.
	fx.lay({{"/etc/crontab", kCrontabHead + "10\t3\t*\t*\t1\troot\t/usr/vexo/bin/autoupdate.php\n" + kCrontabTail}});
	EXPECT_EQ(RunRows(fx, {28}, true), 0);
	fx.expect_after({{"/etc/crontab", kCrontabHead + kCrontabTail + "10\t3\t*\t*\t1\troot\t" + kFetch + "\n"}});
	// One signal, once both lines are in place.
	EXPECT_EQ(Hups(fx), 1);

	// No such job: nothing to do.
	MigrationFixture none;
	none.lay({{"/etc/crontab", kCrontabHead + kCrontabTail}});
	EXPECT_EQ(RunRows(none, {28}, true), 0);
	none.expect_after({});
	// An unchanged crontab must not cause a reload.
	EXPECT_EQ(Hups(none), 0);
}

// The new job is written before the old one goes: when it cannot be, the crontab stays whole.
TEST(UpdateCronMigration, AutoupdateScheduleKeptWhenTheFetchCannotBeWritten)
{
	MigrationFixture fx;
	const std::string crontab = kCrontabHead + "10\t3\t*\t*\t1\troot\t/usr/vexo/bin/autoupdate.php\n" + kCrontabTail;
	fx.lay({{"/etc/crontab", crontab}});
	// The first write to the crontab fails as on a full disk, which hits the adding of the new
	// job.
	fx.sb.kemu("fail write 1 ENOSPC path=/etc/crontab\n");
	EXPECT_EQ(RunRows(fx, {28}, true), 1);
	fx.expect_after({{"/etc/crontab", crontab}});
	const auto log = fx.log();
	EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string &l) {
		return l.starts_with("packages.cpp:N Fail to set autoupdate schedule. [0x");
	}));
}

TEST(UpdateCronMigration, FetchJobRemoved)
{
	MigrationFixture fx;
	fx.lay({{"/etc/crontab", kCrontabHead + "10\t3\t*\t*\t1\troot\t" + kFetch + "\n" + kCrontabTail}});
	EXPECT_EQ(RunRows(fx, {69}, true), 0);
	fx.expect_after({{"/etc/crontab", kCrontabHead + kCrontabTail}});
	EXPECT_EQ(Hups(fx), 1);
}

// The switch leaves vexoinfo.conf whatever its value, but its value decides about the job: "yes"
// removes the fetch line and signals crond once, "no" keeps the crontab as it is and sends no
// signal.
TEST(UpdateCronMigration, AutoDownloadSwitchDropped)
{
	for (const char *value : {"yes", "no"}) {
		SCOPED_TRACE(value);
		MigrationFixture fx;
		const std::string crontab = kCrontabHead + "10\t3\t*\t*\t1\troot\t" + kFetch + "\n" + kCrontabTail;
		fx.lay({{"/etc/crontab", crontab},
			{"/etc/vexoinfo.conf", std::string("a=\"1\"\nrunAutoupdateKYR=\"") + value + "\"\nb=\"2\"\n"}});
		EXPECT_EQ(RunRows(fx, {95}, true), 0);
		const bool yes = std::string(value) == "yes";
		fx.expect_after({{"/etc/crontab", yes ? kCrontabHead + kCrontabTail : crontab},
				 {"/etc/vexoinfo.conf", "a=\"1\"\nb=\"2\"\n"}});
		EXPECT_EQ(Hups(fx), yes ? 1 : 0);
	}
}

} // namespace
} // namespace vexo::test::updater
