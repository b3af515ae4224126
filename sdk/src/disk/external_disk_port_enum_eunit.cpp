/*
 * Writes the expansion units' disk names into the caller's buffer as one string, each followed by
 * a space. With mustOpen set, a disk whose /dev node does not open read-write is skipped.
 */
#include <cstring>
#include <fcntl.h>

#include "disk_internal.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexosdk/disk.h"

extern "C" int VEXOExternalDiskPortEnumEunit(int mustOpen, char *names, unsigned size)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(names, -1);
		std::vector<std::string> devices;
		if (!vexo::disk::eunit_devices(devices)) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		std::string out;
		for (const std::string &name : devices) {
			if (mustOpen && !vexo::UniqueFd(::open(("/dev/" + name).c_str(), O_RDWR | O_CLOEXEC)))
				continue;
			out += name + " ";
		}
		// The closing NUL takes a byte too: "sda sdb " has 8 characters and needs a size of 9.
		if (out.size() >= size) {
			VERR(VEXO_DISK_ERR_NAMES_TOO_LONG);
			return -1;
		}
		std::memcpy(names, out.c_str(), out.size() + 1);
		return 0;
	});
}
