// updater-demo: runs the real updater on a sample appliance in the sandbox and shows its
// progress as it goes.
//
//   updater-demo [--rollback | --short-space | --old-release] UPGRADE_DIR
//
// The appliance is the tests' sample one (model vexo_armv7_ds416, KYR 5.1 build 5004 installed,
// /volume1 with 10 GB free, a RedBoot/FIS flash of six emulated MTD partitions). UPGRADE_DIR
// (see scripts/make-sample-upgrade.sh) is copied to /volume1/upd@te with the updater beside it,
// and the updater runs from there as the update machinery starts it. The progress bar is drawn
// from "/tmp/update.progress", read under the file's lock as the update machinery reads it; at
// the end the stage, the exit code, the user-facing message, the update log, what each flash
// partition holds and what the placement left on the volume are printed.
//
//   --rollback     every write of the ramdisk partition fails, after the kernel partition
//                  has been written: the updater rolls the flash back and exits with 20
//   --short-space  /volume1 has 8 MB free, too little for the decompressed archive: the
//                  archive is moved there compressed and the run still completes
//   --old-release  the appliance runs KYR 5.0 build 4310 with its settings in that release's
//                  forms (tests/old_release.hpp): every migration from build 4344 on runs, and
//                  the demo shows the rows that ran and, file by file, what they changed
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>

#include "appliance.hpp"
#include "exit_code.h"
#include "migration_rows.hpp"
#include "old_release.hpp"
#include "testkit/run.hpp"
#include "testkit/tempdir.hpp"
#include "vexosdk/share.h"

namespace fs = std::filesystem;

namespace {

using vexo::test::updater::kWorkDir;

struct Progress {
	char letter = 0;
	int value = 0;
	bool operator==(const Progress &) const = default;
};

// The letter and the number between the first two colons; the rest of the line is padding or
// the tail of a longer earlier line.
bool read_progress(const std::string &path, Progress &out)
{
	std::FILE *f = std::fopen(path.c_str(), "re");
	if (!f)
		return false;
	::flock(fileno(f), LOCK_SH);
	char line[32] = "";
	size_t n = std::fread(line, 1, sizeof line - 1, f);
	::flock(fileno(f), LOCK_UN);
	std::fclose(f);
	line[n] = '\0';
	if (n < 3 || line[1] != ':')
		return false;
	out.letter = line[0];
	out.value = std::atoi(line + 2);
	return true;
}

const char *stage_name(char letter)
{
	switch (letter) {
	case 'A': return "analysis";
	case 'P': return "patch of the boot partition or flash";
	case 'C': return "copy of the system archive and settings migration";
	case 'R': case 'S': return "done";
	default: return "?";
	}
}

// Redraws one line on a terminal; elsewhere (a log, a pipe) prints one line per change.
void draw(const Progress &p)
{
	static const bool tty = ::isatty(STDOUT_FILENO);
	const int width = 40;
	if (p.value < 0) {
		std::printf("%s[%-*s] %c %s: failed (code %d)   ", tty ? "\r" : "", width, "", p.letter,
			    stage_name(p.letter), -p.value);
	} else {
		const int filled = p.value > 100 ? width : p.value * width / 100;
		std::printf("%s[%s%s] %c %3d%% %s   ", tty ? "\r" : "", std::string(filled, '#').c_str(),
			    std::string(width - filled, '.').c_str(), p.letter, p.value, stage_name(p.letter));
	}
	if (!tty)
		std::printf("\n");
	std::fflush(stdout);
}

// What an exit code of the normal mode means, from the updater's own table of codes.
const char *reason(char letter, int code)
{
	const char *text = updt::exit_text(code, letter);
	return text ? text : "see the update log";
}

std::string key_value(const std::string &text, const std::string &key)
{
	std::istringstream in(text);
	for (std::string line; std::getline(in, line);)
		if (line.rfind(key + "=", 0) == 0) {
			std::string v = line.substr(key.size() + 1);
			if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
				v = v.substr(1, v.size() - 2);
			return v;
		}
	return "";
}

// The image file of the upgrade that the flash patch writes to a partition, if any.
std::string image_file(const std::string &partition)
{
	static const std::pair<const char *, const char *> kImages[] = {
		{"RedBoot", "RedBoot.msys"}, {"zImage", "zImage"}, {"rd.gz", "rd.bin"}};
	for (auto &[name, file] : kImages)
		if (partition == name)
			return file;
	return "";
}

// One line per flash partition: it holds what it held before the run, the upgrade's image
// (padded with erased bytes), or something else (the FIS directory with its updated entries).
void show_flash(const testkit::Sandbox &sb, const vexo::test::updater::Flash &flash, const std::string &upgradeDir)
{
	using vexo::test::updater::Flash;
	std::printf("Flash partitions:\n");
	const auto before = flash.images();
	for (size_t i = 0; i < flash.parts.size(); i++) {
		const auto &part = flash.parts[i];
		const std::string now = Flash::read(sb, part.device);
		const std::string file = image_file(part.entry.name);
		const char *what = "changed";
		if (now == before[i].second)
			what = "as before";
		else if (!file.empty() && fs::exists(upgradeDir + "/" + file) &&
			 now == vexo::test::updater::padded(testkit::read_file(upgradeDir + "/" + file), now.size()))
			what = "new image";
		std::printf("  %s (%s): %s\n", part.entry.name.c_str(), part.device.c_str(), what);
	}
}

// The updater's syslog lines that tell what the flash patch, its roll-back and the placement
// did.
void show_syslog(vexo::test::updater::Appliance &appliance)
{
	static const char *const kShown[] = {"Finish updating [", "counts failed", "fail to patch new binaries",
					     "(UPDTRollBack) VEXOMTDErasePartition", "Decompress hda1.tgz",
					     "Move hda1.tgz", "Require "};
	bool any = false;
	for (std::string line : appliance.syslog())
		for (const char *shown : kShown)
			if (line.find(shown) != std::string::npos) {
				while (!line.empty() && line.back() == '\n')
					line.pop_back();
				std::printf("%s  %s\n", any ? "" : "Syslog (flash patch and placement):\n", line.c_str());
				any = true;
				break;
			}
}

// What the placement left on the volume.
void show_volume(const testkit::Sandbox &sb, const std::string &upgradeDir)
{
	bool any = false;
	for (const char *name : {"/volume1/VexoUpgrade.tar", "/volume1/VexoUpgrade.tar.gz"}) {
		if (!sb.exists(name))
			continue;
		const std::string bytes = sb.read(name);
		const bool moved = bytes == testkit::read_file(upgradeDir + "/hda1.tgz");
		std::printf("Volume:     %s is on the volume (%zu bytes%s)\n", name, bytes.size(),
			    moved ? ", the upgrade's hda1.tgz as it was" : "");
		any = true;
	}
	if (!any)
		std::printf("Volume:     no system archive on /volume1\n");
}

// What the demo starts from: the appliance, the upgrade and the fault or the full volume.
void print_intro(const std::string &upgradeDir, const std::string &volumeText, const std::string &mode,
		 const std::string &kemu, const std::string &fault, const vexo::test::updater::KeyValues &installed)
{
	const std::string offered = testkit::read_file(upgradeDir + "/VERSION");
	const std::string now = vexo::test::updater::kv_text(installed);
	std::printf("Sample appliance: vexo_armv7_ds416, KYR %s.%s build %s installed, %s.\n",
		    key_value(now, "majorversion").c_str(), key_value(now, "minorversion").c_str(),
		    key_value(now, "buildnumber").c_str(), volumeText.c_str());
	if (mode == "--old-release")
		std::printf("                  its settings in the forms of that release (shares in smb.conf and an old\n"
			    "                  share database, backup tasks, an access point, record logs, ...)\n");
	std::printf("Upgrade offered:  KYR %s.%s build %s for %s\n", key_value(offered, "majorversion").c_str(),
		    key_value(offered, "minorversion").c_str(), key_value(offered, "buildnumber").c_str(),
		    key_value(offered, "unique").c_str());
	if (mode == "--short-space") {
		long need = 10240;
		for (const char *key : {"extractsize", "packageextractsize", "indexdbextractsize", "vexohdpackimgextractsize"})
			need += std::atol(key_value(offered, key).c_str());
		std::printf("Volume:           %s", kemu.c_str());
		std::printf("                  (8192 KB free; the decompressed archive needs %ld KB with the reserve)\n", need);
	}
	if (mode == "--rollback")
		std::printf("Fault:            %s", fault.c_str());
	std::printf("\n");
}

// Runs the updater, drawing each new progress line as it appears; last is the final one.
testkit::RunResult run_with_progress(testkit::Sandbox &sb, Progress &last)
{
	std::atomic<bool> done{false};
	testkit::RunResult result;
	std::thread runner([&] {
		result = sb.run({vexo::test::updater::kProgram});
		done = true;
	});
	const std::string progressFile = sb.host("/tmp/update.progress");
	bool shown = false;
	for (;;) {
		const bool finished = done; // one more look at the file after the run ended
		Progress p;
		if (read_progress(progressFile, p) && (!shown || !(p == last))) {
			draw(p);
			last = p;
			shown = true;
		}
		if (finished)
			break;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	runner.join();
	std::printf(::isatty(STDOUT_FILENO) ? "\n\n" : "\n");
	return result;
}


// ---- what the migrations of an old release did ----

// The settings files, path in the root to bytes, under the folders the migrations work in.
using Files = std::map<std::string, std::string>;

Files settings_files(const testkit::Sandbox &sb)
{
	static const char *const kDirs[] = {"/etc", "/usr/vexo/etc", "/var/log", "/var/packages", "/usr/local/etc",
					    "/var/services", "/root"};
	// The update log is shown whole; the preload list is the sandbox's own.
	static const char *const kSkipped[] = {"/var/log/vexoupdate.log", "/etc/ld.so.preload"};
	Files files;
	for (const char *dir : kDirs) {
		std::error_code ec;
		for (auto it = fs::recursive_directory_iterator(sb.host(dir), ec); !ec && it != fs::recursive_directory_iterator();
		     it.increment(ec)) {
			if (!it->is_regular_file() || it->is_symlink())
				continue;
			const std::string path = it->path().string().substr(sb.root().size());
			if (std::find(std::begin(kSkipped), std::end(kSkipped), path) == std::end(kSkipped))
				files[path] = testkit::read_file(it->path().string());
		}
	}
	return files;
}

// A binary file in a line: the share database by its records, any other by its size.
void show_binary(const std::string &path, const std::string *before, const std::string *after)
{
	if (path == VEXO_SHARE_DB_PATH || path == VEXO_SHARE_DB_PATH ".bak") {
		testkit::TempDir tmp;
		std::printf("  %s (share database)%s\n", path.c_str(), !before ? ", new" : !after ? ", removed" : "");
		for (auto [label, bytes] : {std::pair{"before", before}, std::pair{"after", after}}) {
			if (!bytes)
				continue;
			testkit::write_file(tmp / "db", *bytes);
			const auto records = vexo::test::updater::share_records(tmp / "db");
			std::printf("    %s: %zu records\n", label, records.size());
			for (auto &[name, path] : records)
				std::printf("      %s  %s\n", name.c_str(), path.c_str());
		}
		return;
	}
	std::printf("  %s (binary): %s\n", path.c_str(),
		    !before ? ("new, " + std::to_string(after->size()) + " bytes").c_str()
		    : !after ? "removed"
			     : (std::to_string(before->size()) + " bytes, now " + std::to_string(after->size())).c_str());
}

bool binary(const std::string *bytes)
{
	return bytes && bytes->find('\0') != std::string::npos;
}

// File by file, what the run changed: a unified diff of each text file (the stored passwords
// in the stored form the files hold), a summary of each binary one.
void show_changes(const Files &before, const Files &after)
{
	std::printf("Settings changed by the migrations (file by file):\n");
	std::map<std::string, std::pair<const std::string *, const std::string *>> paths;
	for (auto &[p, b] : before)
		paths[p].first = &b;
	for (auto &[p, b] : after)
		paths[p].second = &b;
	testkit::TempDir tmp;
	for (auto &[path, pair] : paths) {
		auto [was, now] = pair;
		if (was && now && *was == *now)
			continue;
		if (binary(was) || binary(now)) {
			show_binary(path, was, now);
			continue;
		}
		testkit::write_file(tmp / "before", was ? *was : "");
		testkit::write_file(tmp / "after", now ? *now : "");
		const testkit::RunResult d = testkit::run_program(
			{"diff", "-u", "--label", was ? "a" + path : "/dev/null", "--label", now ? "b" + path : "/dev/null",
			 tmp / "before", tmp / "after"});
		std::istringstream lines(d.out);
		for (std::string line; std::getline(lines, line);)
			std::printf("  %s\n", line.c_str());
	}
}

// The migration rows that ran, from the log: each announced build matched to the next row of
// the main table with that build, and whether its step failed.
void show_rows(vexo::test::updater::Appliance &appliance, int from)
{
	const std::string ran = "migration.cpp:N update config for version: ", failed = "migration.cpp:N failed to exec ";
	const auto &rows = vexo::test::updater::main_rows();
	size_t next = 0;
	std::vector<std::string> lines;
	for (const std::string &line : appliance.syslog()) {
		if (line.starts_with(failed) && !lines.empty()) {
			lines.back() += "  FAILED";
			continue;
		}
		if (!line.starts_with(ran))
			continue;
		const int build = std::atoi(line.c_str() + ran.size());
		while (next < rows.size() && (rows[next].build != build || rows[next].build < from))
			next++;
		lines.push_back(next < rows.size() ? "row " + std::to_string(rows[next].row) + ", build " + std::to_string(build)
						   : "build " + std::to_string(build));
		next++;
	}
	std::printf("Migration rows that ran (from the log, %zu rows with a build):\n", lines.size());
	for (auto &l : lines)
		std::printf("  %s\n", l.c_str());
}

} // namespace

int main(int argc, char **argv)
{
	const std::string mode = argc == 3 ? argv[1] : "";
	if (argc < 2 || argc > 3 ||
	    (argc == 3 && mode != "--rollback" && mode != "--short-space" && mode != "--old-release") ||
	    !fs::is_directory(argv[argc - 1])) {
		std::fprintf(stderr, "usage: updater-demo [--rollback | --short-space | --old-release] UPGRADE_DIR\n");
		return 2;
	}
	const std::string upgradeDir = argv[argc - 1];
	std::optional<vexo::test::updater::Appliance> plain;
	std::optional<vexo::test::updater::OldRelease> old;
	if (mode == "--old-release")
		old.emplace();
	else
		plain.emplace();
	vexo::test::updater::Appliance &appliance = old ? *old : *plain;
	std::string volumeText = "/volume1 with 10 GB free";
	if (mode == "--short-space") {
		appliance.kemu = "statfs /volume1 bsize=1024 blocks=10485760 bfree=8192 bavail=8192\n";
		volumeText = "/volume1 with 8 MB free";
	}
	// The three tries of the ramdisk partition fail, the kernel partition being written by then;
	// the roll-back writes with dd, which the fault does not hit.
	const std::string fault = "fail write 1 EIO count=3 path=/dev/mtd2 exe=updater\n";
	if (mode == "--rollback")
		appliance.kemu += fault;
	testkit::Sandbox &sb = appliance.sb;
	sb.dir(kWorkDir);
	fs::copy(upgradeDir, sb.host(kWorkDir), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
	appliance.lay();
	print_intro(upgradeDir, volumeText, mode, appliance.kemu, fault, appliance.installed);
	const Files before = old ? settings_files(sb) : Files();
	Progress last{};
	const testkit::RunResult result = run_with_progress(sb, last);

	std::printf("Stage:      %c (%s), progress value %d\n", last.letter, stage_name(last.letter), last.value);
	std::printf("Exit code:  %d (%s)\n", result.status, reason(last.letter, result.status));
	if (sb.exists("/tmp/update.message"))
		std::printf("Message:    %s\n", key_value(sb.read("/tmp/update.message"), "extramsg").c_str());
	std::printf("Update log (/var/log/vexoupdate.log):\n");
	std::istringstream log(sb.exists("/var/log/vexoupdate.log") ? sb.read("/var/log/vexoupdate.log") : "");
	for (std::string line; std::getline(log, line);)
		std::printf("  %s\n", line.c_str());
	show_syslog(appliance);
	show_flash(sb, appliance.flash, upgradeDir);
	show_volume(sb, upgradeDir);
	if (old) {
		show_rows(appliance, std::atoi(key_value(vexo::test::updater::kv_text(appliance.installed), "buildnumber").c_str()));
		show_changes(before, settings_files(sb));
	}
	// The run itself went as shown; a refused upgrade is an outcome the demo shows, not a fault.
	return result.status == 0 || sb.exists("/var/log/vexoupdate.log") ? 0 : 1;
}
