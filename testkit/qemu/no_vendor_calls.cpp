// Preloaded into every target program of the ARM tree, which runs under qemu-arm on this host's
// kernel. There the appliance's vendor call numbers name real, unrelated calls of the host
// (403 clock_gettime64, 405 clock_adjtime64, 413 pselect6_time64 ...), so this library answers
// them ENOSYS, as a kernel without the vendor calls does, and passes every other call through.
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>

#include "vexo/vendor_syscall.hpp"

namespace {

// Loaded through LD_PRELOAD from the emulator's command line: the variable goes, so that the
// host's own programs a test starts do not try to load a 32-bit ARM library.
[[gnu::constructor]] void forget_preload()
{
	::unsetenv("LD_PRELOAD");
}

bool is_vendor(long nr)
{
	for (long v : vexo::kVendorSyscalls)
		if (nr == v)
			return true;
	return false;
}

} // namespace

extern "C" long syscall(long nr, ...)
{
	if (is_vendor(nr)) {
		errno = ENOSYS;
		return -1;
	}
	// The kernel takes at most seven argument words on ARM; passing the same words on in the same
	// places keeps 64-bit arguments in their register pairs.
	va_list ap;
	va_start(ap, nr);
	long a[7];
	for (long &x : a)
		x = va_arg(ap, long);
	va_end(ap);
	static auto next = reinterpret_cast<long (*)(long, ...)>(::dlsym(RTLD_NEXT, "syscall"));
	return next(nr, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
}
