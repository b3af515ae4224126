// The hardware control device ("bios <path> [0x<request>=<value>]..."): the fixture file at
// path (Sandbox::dev_file, or a file a test lays at "/dev/vexobios") stands for the board's
// control device. Every request on a descriptor of it is traced (op ioctl) as "<path>
// 0x<request> <argument bytes in hex>", the argument's size being the one the request number
// encodes, so a test can assert the exact record a caller sent; the request then succeeds with
// result 0. A request given an answer ("0x80044b29=1": the board type) that reads back fills
// its argument with the value, in the host's byte order and the argument's size (at most 8
// bytes); any other leaves the argument unchanged.
// Rules of op ioctl match "<path>:0x<request>" (lower-case hex, eight digits), so
// "fail ioctl 1 EIO path=/dev/vexobios:0xc1344b13" fails the first such request.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <linux/ioctl.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kemu.h"

using kemu::Op;

namespace {

struct Device {
	kemu::FileId id;
	std::map<unsigned long, uint64_t> answers; // by request
};

std::mutex g_mu;
std::vector<Device> *g_devs = new std::vector<Device>;
std::atomic<bool> g_any{false};

void reset()
{
	std::lock_guard<std::mutex> lock(g_mu);
	g_devs->clear();
	g_any = false;
}

void line(const std::vector<std::string> &w)
{
	if (w.size() < 2)
		return;
	Device d{kemu::FileId(w[1]), {}};
	for (size_t i = 2; i < w.size(); i++) {
		const size_t eq = w[i].find('=');
		if (eq != std::string::npos)
			d.answers[std::strtoul(w[i].c_str(), nullptr, 0)] = std::strtoull(w[i].c_str() + eq + 1, nullptr, 0);
	}
	std::lock_guard<std::mutex> lock(g_mu);
	g_devs->push_back(std::move(d));
	g_any = true;
}

const bool g_registered = (kemu::register_directive({"bios", reset, line}), true);

} // namespace

namespace kemu {

bool bios_ioctl(int fd, unsigned long req, void *arg, int &result)
{
	Device dev{kemu::FileId(""), {}};
	if (!kemu::fixture_behind(fd, *g_devs, g_mu, g_any, dev))
		return false;
	const std::string &path = dev.id.path();
	char name[16];
	std::snprintf(name, sizeof name, "0x%08lx", req);
	std::string detail = path + " " + name + " ";
	const size_t size = _IOC_SIZE(req);
	const unsigned char *p = static_cast<const unsigned char *>(arg);
	for (size_t i = 0; p && i < size; i++) {
		char b[3];
		std::snprintf(b, sizeof b, "%02x", p[i]);
		detail += b;
	}
	int err = kemu::inject(Op::Ioctl, path + ":" + name);
	kemu::trace(Op::Ioctl, detail, err);
	if (err) {
		errno = err;
		result = -1;
		return true;
	}
	auto answer = dev.answers.find(req);
	if (answer != dev.answers.end() && (_IOC_DIR(req) & _IOC_READ) && arg)
		std::memcpy(arg, &answer->second, std::min<size_t>(size, sizeof answer->second));
	result = 0;
	return true;
}

} // namespace kemu
