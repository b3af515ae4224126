// Preloaded in the qemu guest: the appliance's MTD driver requests that the Debian kernel lacks,
// answered over the real MTD devices, every other ioctl passed to the kernel.
//   - The partition resize (start, size): this kernel's devices cannot move or grow, so a
//     request is taken only when it names the device's own extent: its flash base as listed in
//     /etc/vexo-guest-bases ("<device> <base>" lines) and its size; any other is EINVAL.
//   - The FIS entry change: rewrites the flash base, size and data length of the directory
//     entry of that name in the device it is sent to, as the driver does: the erase block that
//     holds it is read, erased (MEMERASE) and written again. EINVAL when no entry has the name.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <mtd/mtd-user.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "vexosdk/mtd.h"

namespace {

constexpr unsigned long kResize = 0x40084D16;
constexpr unsigned long kFisEntry = 0x401C4D17;

using IoctlFn = int (*)(int, unsigned long, ...);

IoctlFn real_ioctl()
{
	static IoctlFn fn = reinterpret_cast<IoctlFn>(::dlsym(RTLD_NEXT, "ioctl"));
	return fn;
}

bool device_of(int fd, char *path, size_t n)
{
	char link[64];
	std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
	ssize_t len = ::readlink(link, path, n - 1);
	if (len <= 0)
		return false;
	path[len] = '\0';
	return true;
}

// The flash base listed for the device, or false.
bool base_of(const char *dev, unsigned long &base)
{
	FILE *f = std::fopen("/etc/vexo-guest-bases", "re");
	if (!f)
		return false;
	char name[PATH_MAX];
	bool found = false;
	while (!found && std::fscanf(f, "%4095s %lu", name, &base) == 2)
		found = std::strcmp(name, dev) == 0;
	std::fclose(f);
	return found;
}

int resize(int fd, const VEXO_MTD_PARTITION_RESIZE &req)
{
	char dev[PATH_MAX];
	unsigned long base;
	mtd_info_user info{};
	if (!device_of(fd, dev, sizeof dev) || !base_of(dev, base) || real_ioctl()(fd, MEMGETINFO, &info) != 0)
		return EINVAL;
	return req.start == base && req.size == info.size ? 0 : EINVAL;
}

int fis_entry(int fd, const VEXO_MTD_FIS_ENTRY &req)
{
	mtd_info_user info{};
	if (real_ioctl()(fd, MEMGETINFO, &info) != 0 || info.erasesize == 0)
		return EIO;
	VEXO_FIS_DIR_ENTRY e;
	for (off_t off = 0; off + static_cast<off_t>(sizeof e) <= static_cast<off_t>(info.size); off += sizeof e) {
		if (::pread(fd, &e, sizeof e, off) != static_cast<ssize_t>(sizeof e))
			return EIO;
		if (static_cast<unsigned char>(e.name[0]) == 0xFF)
			break;
		if (std::strncmp(e.name, req.szName, sizeof e.name) != 0)
			continue;
		const off_t first = off / info.erasesize * info.erasesize;
		std::vector<char> block(info.erasesize);
		if (::pread(fd, block.data(), block.size(), first) != static_cast<ssize_t>(block.size()))
			return EIO;
		e.flashBase = req.start;
		e.size = req.size;
		e.dataLength = req.datalen;
		std::memcpy(block.data() + (off - first), &e, sizeof e);
		erase_info_user er{static_cast<uint32_t>(first), info.erasesize};
		if (real_ioctl()(fd, MEMERASE, &er) != 0)
			return EIO;
		return ::pwrite(fd, block.data(), block.size(), first) == static_cast<ssize_t>(block.size()) ? 0 : EIO;
	}
	return EINVAL;
}

} // namespace

extern "C" int ioctl(int fd, unsigned long req, ...)
{
	va_list ap;
	va_start(ap, req);
	void *arg = va_arg(ap, void *);
	va_end(ap);
	if (req != kResize && req != kFisEntry)
		return real_ioctl()(fd, req, arg);
	int err;
	if (req == kResize) {
		VEXO_MTD_PARTITION_RESIZE r;
		std::memcpy(&r, arg, sizeof r);
		err = resize(fd, r);
	} else {
		VEXO_MTD_FIS_ENTRY f;
		std::memcpy(&f, arg, sizeof f);
		err = fis_entry(fd, f);
	}
	if (err) {
		errno = err;
		return -1;
	}
	return 0;
}
