// updater-demo: runs the real updater on a sample appliance in the sandbox and shows its
// progress as it goes.
//
//   updater-demo UPGRADE_DIR
//
// The appliance is the tests' sample one (model vexo_armv7_ds416, KYR 5.1 build 5004 installed,
// /volume1 with 10 GB free). UPGRADE_DIR (see scripts/make-sample-upgrade.sh) is copied to
// /volume1/upd@te with the updater beside it, and the updater runs from there as the update
// machinery starts it. The progress bar is drawn from "/tmp/update.progress", read under
// the file's lock as the update machinery reads it; at the end the stage, the exit code, the
// user-facing message and the update log are printed.
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "appliance.hpp"
#include "testkit/tempdir.hpp"

namespace fs = std::filesystem;

namespace {

using updater_test::kWorkDir;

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

// What an exit code of the normal mode means.
const char *reason(int code)
{
	switch (code) {
	case 0: return "no error";
	case 1: return "the current directory cannot be opened";
	case 3: return "the work directory cannot be entered";
	case 5: return "the root partition cannot be mounted";
	case 6: return "the installed system's version record is unreadable";
	case 7: return "the upgrade's VERSION record is unreadable";
	case 8: return "the installed system names no model";
	case 9: return "the upgrade names no model";
	case 10: return "the upgrade's build is not newer than the installed one";
	case 12: return "the upgrade is for another model";
	case 13: return "a major version below 2";
	case 16: return "not enough space on the system partition or the volumes";
	case 20: return "the installed release is too old to upgrade from";
	case 23: return "the MTD driver buffer could not be allocated or released";
	default: return "see the update log";
	}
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

} // namespace

int main(int argc, char **argv)
{
	if (argc != 2 || !fs::is_directory(argv[1])) {
		std::fprintf(stderr, "usage: updater-demo UPGRADE_DIR\n");
		return 2;
	}
	updater_test::Appliance appliance;
	testkit::Sandbox &sb = appliance.sb;
	sb.dir(kWorkDir);
	fs::copy(argv[1], sb.host(kWorkDir), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
	appliance.lay();
	const std::string offered = testkit::read_file(std::string(argv[1]) + "/VERSION");
	std::printf("Sample appliance: vexo_armv7_ds416, KYR 5.1 build 5004 installed, /volume1 with 10 GB free.\n");
	std::printf("Upgrade offered:  KYR %s.%s build %s for %s\n\n", key_value(offered, "majorversion").c_str(),
		    key_value(offered, "minorversion").c_str(), key_value(offered, "buildnumber").c_str(),
		    key_value(offered, "unique").c_str());

	std::atomic<bool> done{false};
	testkit::RunResult result;
	std::thread runner([&] {
		result = sb.run({updater_test::kProgram});
		done = true;
	});
	const std::string progressFile = sb.host("/tmp/update.progress");
	Progress last{};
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

	std::printf("Stage:      %c (%s), progress value %d\n", last.letter, stage_name(last.letter), last.value);
	std::printf("Exit code:  %d (%s)\n", result.status, reason(result.status));
	if (sb.exists("/tmp/update.message"))
		std::printf("Message:    %s\n", key_value(sb.read("/tmp/update.message"), "extramsg").c_str());
	for (auto &line : sb.syslog())
		if (line.find("is not part of this build") != std::string::npos)
			std::printf("Note:       the analysis accepted the upgrade; the later stages are not in this build yet.\n");
	std::printf("Update log (/var/log/vexoupdate.log):\n");
	std::istringstream log(sb.exists("/var/log/vexoupdate.log") ? sb.read("/var/log/vexoupdate.log") : "");
	for (std::string line; std::getline(log, line);)
		std::printf("  %s\n", line.c_str());
	// The run itself went as shown; a refused upgrade is an outcome the demo shows, not a fault.
	return result.status == 0 || sb.exists("/var/log/vexoupdate.log") ? 0 : 1;
}
