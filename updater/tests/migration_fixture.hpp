// The sandbox fixture of the migration steps: lay the files a step finds and the programs it
// runs, run chosen rows of the real main table through the engine (MIGRATION_DRIVER names the
// driver), then compare what the touched folders hold afterwards, byte for byte with modes and
// owners. A folder is touched when a laid or expected file lies in it; every other file found
// there must be as it was before the run, and nothing may appear that the test did not expect.
#pragma once

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "migration.h"
#include "testkit/log_lines.hpp"
#include "testkit/sandbox.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::updater {

// One file: its path in the root, its bytes, mode and owner. An expected file whose bytes are
// partly random gives them as a regular expression (pattern true).
struct FileSpec {
	std::string path;
	std::string bytes;
	unsigned mode = 0644;
	int uid = 0;
	int gid = 0;
	bool pattern = false;
};

class MigrationFixture {
public:
	testkit::Sandbox sb;

	// Lays the files (and marks their folders touched).
	void lay(const std::vector<FileSpec> &files)
	{
		for (auto &f : files) {
			sb.file(f.path, f.bytes, f.mode, f.uid, f.gid);
			touch(f.path);
		}
	}
	// Marks a folder touched without laying anything in it.
	void touch_dir(const std::string &dir) { dirs_.insert(dir); }

	// Runs the rows (numbers of the complete main table) from a starting build for an event;
	// the driver's status: 0 when every step that ran succeeded, 1 when one failed. The
	// touched folders are recorded first.
	int run_rows(const std::vector<int> &rows, int build = 1, CONFIG_UPDATE_EVENT event = CONFIG_UPDATE_ALL)
	{
		std::vector<std::string> names;
		for (int r : rows)
			names.push_back(std::to_string(r));
		return run_named(names, build, event);
	}
	// The same for rows of the boot-event table.
	int run_boot_rows(const std::vector<int> &rows, CONFIG_UPDATE_EVENT event = CONFIG_UPDATE_ALL)
	{
		std::vector<std::string> names;
		for (int r : rows)
			names.push_back("b" + std::to_string(r));
		return run_named(names, 1, event);
	}

	// Runs a program (the updater, say) after recording the touched folders; its status.
	int run(const std::vector<std::string> &argv)
	{
		before_ = snapshot();
		const testkit::RunResult r = sb.run(argv);
		EXPECT_TRUE(r.err.empty()) << r.err;
		return r.status;
	}

private:
	int run_named(const std::vector<std::string> &rows, int build, CONFIG_UPDATE_EVENT event)
	{
		std::vector<std::string> argv = {MIGRATION_DRIVER, std::to_string(build), std::to_string(event)};
		argv.insert(argv.end(), rows.begin(), rows.end());
		return run(argv);
	}

public:
	// A shell script that runs its arguments with crond standing by: a live process whose pid is
	// in "/var/run/crond.pid" and that notes every SIGHUP in "/run/crond.hups".
	static constexpr const char *kCrondScript = R"((trap 'echo hup >> /run/crond.hups' HUP; : > /run/crond.ready
  while [ ! -e /run/crond.stop ]; do sleep 0.02; done) &
echo $! > /var/run/crond.pid
while [ ! -e /run/crond.ready ]; do sleep 0.01; done
"$@"; rc=$?
: > /run/crond.stop; wait; rm -f /run/crond.stop /run/crond.ready /var/run/crond.pid
exit $rc)";

	// Runs the rows like run_rows under kCrondScript; hups() counts the signals crond had.
	int run_rows_crond(const std::vector<int> &rows, int build = 1, CONFIG_UPDATE_EVENT event = CONFIG_UPDATE_ALL)
	{
		std::vector<std::string> argv = {"/bin/sh", "-c", kCrondScript, "sh", MIGRATION_DRIVER, std::to_string(build),
						 std::to_string(event)};
		for (int r : rows)
			argv.push_back(std::to_string(r));
		return run(argv);
	}
	int hups()
	{
		if (!sb.exists("/run/crond.hups"))
			return 0;
		const std::string text = sb.read("/run/crond.hups");
		return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
	}

	// Compares the touched folders with what the run left: the expected files as given, the
	// gone ones absent, new files whose path matches one of the patterns allowed (and returned),
	// and every other file as it was before the run.
	std::vector<std::string> expect_after(const std::vector<FileSpec> &after, const std::vector<std::string> &gone = {},
					      const std::vector<std::string> &new_patterns = {})
	{
		for (auto &f : after)
			touch(f.path);
		std::map<std::string, Entry> now = snapshot();
		std::set<std::string> named;
		for (auto &f : after) {
			named.insert(f.path);
			auto it = now.find(f.path);
			if (it == now.end()) {
				ADD_FAILURE() << f.path << " is missing";
				continue;
			}
			if (f.pattern)
				EXPECT_TRUE(std::regex_match(it->second.bytes, std::regex(f.bytes)))
					<< f.path << " holds\n" << it->second.bytes;
			else
				EXPECT_EQ(it->second.bytes, f.bytes) << f.path;
			EXPECT_EQ(it->second.mode, f.mode) << f.path << std::oct << " mode";
			EXPECT_EQ(it->second.uid, f.uid) << f.path << " owner";
			EXPECT_EQ(it->second.gid, f.gid) << f.path << " group";
		}
		for (auto &g : gone) {
			named.insert(g);
			EXPECT_EQ(now.count(g), 0u) << g << " should be gone";
		}
		std::vector<std::string> allowed;
		for (auto &[path, entry] : now) {
			if (named.count(path))
				continue;
			auto was = before_.find(path);
			if (was != before_.end()) {
				EXPECT_TRUE(was->second == entry) << path << " changed";
				continue;
			}
			bool ok = false;
			for (auto &p : new_patterns)
				ok = ok || std::regex_match(path, std::regex(p));
			if (ok)
				allowed.push_back(path);
			else
				ADD_FAILURE() << path << " appeared";
		}
		for (auto &[path, entry] : before_)
			if (!named.count(path) && !now.count(path))
				ADD_FAILURE() << path << " disappeared";
		return allowed;
	}

	// Syslog messages, line numbers replaced by N.
	std::vector<std::string> log() { return testkit::unlined(sb.syslog()); }

private:
	struct Entry {
		std::string bytes;
		unsigned mode;
		int uid, gid;
		bool operator==(const Entry &) const = default;
	};

	void touch(const std::string &path) { dirs_.insert(std::filesystem::path(path).parent_path().string()); }

	// Every file and link under the touched folders (not descending into other folders).
	std::map<std::string, Entry> snapshot() const
	{
		std::map<std::string, Entry> files;
		for (auto &dir : dirs_) {
			std::error_code ec;
			for (auto &e : std::filesystem::directory_iterator(sb.host(dir), ec)) {
				struct stat st;
				if (::lstat(e.path().c_str(), &st) != 0 || S_ISDIR(st.st_mode))
					continue;
				const std::string path = dir + "/" + e.path().filename().string();
				Entry entry{S_ISREG(st.st_mode) ? testkit::read_file(e.path().string())
								: std::filesystem::read_symlink(e.path()).string(),
					    static_cast<unsigned>(st.st_mode & 07777), static_cast<int>(st.st_uid),
					    static_cast<int>(st.st_gid)};
				files.emplace(path, entry);
			}
		}
		return files;
	}

	std::set<std::string> dirs_;
	std::map<std::string, Entry> before_;
};

} // namespace vexo::test::updater
