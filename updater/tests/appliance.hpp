// A sample appliance in the sandbox with an upgrade unpacked in its work directory, for the
// updater's tests and its demo. UPDATER_PATH names the updater binary.
#pragma once

#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "flash.hpp"
#include "in_order.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/sandbox.hpp"
#include "zones.hpp"

namespace vexo::test::updater {

using testkit::Sandbox;
using KeyValues = std::vector<std::pair<std::string, std::string>>;

const std::string kWorkDir = "/volume1/upd@te";
const std::string kProgram = kWorkDir + "/updater";

inline std::string kv_text(const KeyValues &kv)
{
	std::string text;
	for (auto &[k, v] : kv)
		text += k + "=\"" + v + "\"\n";
	return text;
}

inline void erase_key(KeyValues &kv, const std::string &key)
{
	std::erase_if(kv, [&](auto &p) { return p.first == key; });
}

inline void set_key(KeyValues &kv, const std::string &key, const std::string &value)
{
	for (auto &p : kv)
		if (p.first == key) {
			p.second = value;
			return;
		}
	kv.emplace_back(key, value);
}

// A line of "/sbin/sfdisk -l -uS -N<n>": device, start, end, sectors, id.
inline std::string part_line(const std::string &dev, unsigned long long start, unsigned long long sectors)
{
	return dev + " " + std::to_string(start) + " " + std::to_string(start + sectors - 1) + " " +
	       std::to_string(sectors) + " 83";
}

// An appliance (installed 5.1 build 5004, non-RAID, system partition of 530082 sectors that can
// grow to 361431 KB, /volume1 with 10 GB free) with an upgrade to 5.2 build 5010 of the same
// model unpacked in /volume1/upd@te.
struct Appliance {
	Sandbox sb;
	KeyValues platform = {{"unique", "vexo_armv7_ds416"}};
	KeyValues installed = {{"majorversion", "5"}, {"minorversion", "1"}, {"buildphase", "0"}, {"buildnumber", "5004"}};
	KeyValues upgrade = {{"unique", "vexo_armv7_ds416"}, {"majorversion", "5"},        {"minorversion", "2"},
			     {"buildphase", "0"},                {"buildnumber", "5010"},      {"extractsize", "300000"},
			     {"packageextractsize", "1000"},     {"indexdbextractsize", "0"}, {"vexohdpackimgextractsize", "0"}};
	bool initrd = true; // false: a network install
	std::string argv0 = kProgram;
	std::string mounts = "/dev/md2 /volume1 ext4 rw,relatime 0 0\n";
	std::string kemu = "statfs /volume1 bsize=1024 blocks=10485760 bfree=10485760 bavail=10485760\n";
	std::string part1 = part_line("/dev/sda1", 2048, 530082);
	std::string part3 = part_line("/dev/sda3", 1333332, 4000000);
	Flash flash; // the RedBoot/FIS flash, laid once, before the first run
	bool flashed = true; // false: a model whose MTD devices the test lays itself

	testkit::RunResult run(const std::vector<std::string> &args)
	{
		lay();
		// bash's "exec -a" sets argv[0] apart from the program that runs.
		std::vector<std::string> argv = {"/bin/bash", "-c", "exec -a \"$0\" " + kProgram + " \"$@\"", argv0};
		argv.insert(argv.end(), args.begin(), args.end());
		return sb.run(argv);
	}

	void lay()
	{
		sb.file("/etc.defaults/vexoinfo.conf", kv_text(platform));
		sb.file("/etc.defaults/VERSION", kv_text(installed));
		// The installed system's zone, set again by the migrations of every run.
		if (!sb.exists("/etc/vexoinfo.conf"))
			sb.file("/etc/vexoinfo.conf", "timezone=\"UTC\"\n");
		if (!sb.exists("/.zoneinfo"))
			lay_zones(sb);
		if (!sb.exists(kWorkDir + "/VERSION"))
			sb.file(kWorkDir + "/VERSION", kv_text(upgrade));
		sb.symlink(UPDATER_PATH, kProgram);
		if (initrd)
			sb.dir("/initrd");
		sb.proc_file("/proc/mounts", mounts);
		if (flashed && !sb.exists("/.testkit/dev/mtd5"))
			flash.lay(sb);
		sb.kemu(kemu + (flashed ? flash.kemu() : ""));
		// The operating system's key reader prints a platform key's value: key=value or
		// key="value", a value without quotes inside. The shell's own read, as every run asks
		// several times.
		sb.fake("/bin/get_key_value")
			.script("while IFS= read -r l || [ -n \"$l\" ]; do\n"
				"  case $l in \"$2=\"*) v=${l#\"$2=\"}; v=${v#\\\"}; v=${v%\\\"}\n"
				"    case $v in *\\\"*) ;; *) printf '%s\\n' \"$v\";; esac;; esac\n"
				"done < \"$1\"\n");
		sb.fake("/sbin/sfdisk").script("case \"$3\" in -N1) echo '" + part1 + "';; -N3) echo '" + part3 + "';; esac\n");
		sb.fake("/bin/mount");
		sb.fake("/bin/umount");
	}

	// The texts of the update log without their time stamps; a line without a well-formed
	// stamp is kept whole, marked "unstamped: ".
	std::vector<std::string> log_texts()
	{
		std::vector<std::string> texts;
		if (!sb.exists("/var/log/vexoupdate.log"))
			return texts;
		const std::regex stamped(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\t(.*))");
		std::string log = sb.read("/var/log/vexoupdate.log");
		for (size_t pos = 0; pos < log.size();) {
			size_t eol = log.find('\n', pos);
			std::string line = log.substr(pos, eol - pos);
			pos = eol == std::string::npos ? log.size() : eol + 1;
			std::smatch m;
			texts.push_back(std::regex_match(line, m, stamped) ? m[1].str() : "unstamped: " + line);
		}
		return texts;
	}

	// Syslog messages with their line numbers replaced by N: "updater.cpp:N text" (also
	// "file.cpp:N(Tag) text"), and "Tag(N):" where a message names a function tag and a line.
	std::vector<std::string> syslog() { return testkit::unlined(sb.syslog()); }
};

} // namespace vexo::test::updater
