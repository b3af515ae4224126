// Fixtures of the disk, expansion-unit and SMART tests inside an appliance root: the platform's
// port maps, SCSI hosts with expansion-unit info nodes, the hardware control device and the
// preload's trace of device requests.
#pragma once

#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "testkit/log_lines.hpp"
#include "testkit/kemu.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::sdk {

// Writes path, creating its parent folders.
inline void lay(const std::string &path, const std::string &content)
{
	for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
		::mkdir(path.substr(0, slash).c_str(), 0755);
	testkit::write_file(path, content);
}

// sda and sdb internal, sdc USB, sdd, sde and the unit letter sdi on eSATA, sdf a cache device.
inline const std::string kPortMaps = "internalportcfg=\"0x3\"\nusbportcfg=\"0x4\"\nesataportcfg=\"0x118\"\n"
				     "cacheportcfg=\"0x20\"\n";

inline void platform(const std::string &text = kPortMaps)
{
	lay("/etc.defaults/vexoinfo.conf", text);
}

// The info node of SCSI host n.
inline std::string host_node(int n)
{
	return "/sys/class/scsi_host/host" + std::to_string(n) + "/vexo_pm_info";
}

// An expansion-unit host: chip id, module, model and devices, plus more lines.
inline void unit_host(int n, const std::string &chip, const std::string &emid, const std::string &model,
		      const std::string &devices, const std::string &more = "")
{
	lay(host_node(n), "vendorid=0x1b4b\ndeviceid=" + chip + "\nEMID=" + emid + "\nUnique=" + model +
				  "\nvexo_device_list=" + devices + "\nerror_handle=no\n" + more);
}

// The preload's configuration: the hardware control device answering the board type, the
// requests traced, and more lines.
inline void configure(int boardType, const std::string &more = "")
{
	testkit::write_file("/dev/vexobios", "");
	testkit::kemu_configure("bios /dev/vexobios 0x80044b29=" + std::to_string(boardType) + "\ntrace ioctl\n" + more);
	::unlink("/.testkit/kemu.trace");
}

// The device requests traced since the last call, without "ioctl ".
inline std::vector<std::string> requests()
{
	std::vector<std::string> out;
	if (!testkit::exists("/.testkit/kemu.trace"))
		return out;
	const std::string text = testkit::read_file("/.testkit/kemu.trace");
	for (size_t pos = 0; pos < text.size();) {
		const size_t eol = text.find('\n', pos);
		const std::string line = text.substr(pos, eol - pos);
		pos = eol == std::string::npos ? text.size() : eol + 1;
		if (line.rfind("ioctl ", 0) == 0)
			out.push_back(line.substr(6));
	}
	::unlink("/.testkit/kemu.trace");
	return out;
}

// Syslog lines with their line numbers as N; each call returns the lines since the last.
class Log {
public:
	std::vector<std::string> take()
	{
		auto all = testkit::unlined(cap_.messages());
		std::vector<std::string> fresh(all.begin() + static_cast<long>(std::min(seen_, all.size())), all.end());
		seen_ = all.size();
		return fresh;
	}
	std::vector<testkit::SyslogRecord> records() { return cap_.records(); }

private:
	testkit::SyslogCapture cap_{"/dev/log"};
	size_t seen_ = 0;
};

} // namespace vexo::test::sdk
