// The hardware control device ("bios <path>"): the fixture file at path (Sandbox::dev_file, or
// a file a test lays at "/dev/vexobios") stands for the board's control device. Every request
// on a descriptor of it is traced (op ioctl) as "<path> 0x<request> <argument bytes in hex>",
// the argument's size being the one the request number encodes, so a test can assert the
// exact record a caller sent; the request then succeeds with result 0, the argument unchanged.
// Rules of op ioctl match "<path>:0x<request>" (lower-case hex, eight digits), so
// "fail ioctl 1 EIO path=/dev/vexobios:0xc1344b13" fails the first such request.
#include <cerrno>
#include <cstdio>
#include <linux/ioctl.h>
#include <string>

#include "kemu.h"

using kemu::Op;

namespace {

const bool g_registered = (kemu::register_file_word("bios"), true);

} // namespace

namespace kemu {

bool bios_ioctl(int fd, unsigned long req, void *arg, int &result)
{
	const std::string path = kemu::file_of("bios", fd);
	if (path.empty())
		return false;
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
	} else {
		result = 0;
	}
	return true;
}

} // namespace kemu
