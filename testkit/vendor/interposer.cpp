#include "vendor/interposer.h"

#include <cerrno>
#include <cstdarg>
#include <dlfcn.h>

#include "vexo/vendor_syscall.hpp"

namespace {

// The appliance's number of call nr as the product issues it on this architecture, or -1 when it
// is no vendor call: on the appliance's own architecture a vendor call keeps its number, on any
// other it is moved above vexo::kVendorSyscallBase (see vexo::vendor_syscall).
long vendor_number(long nr)
{
#if defined(__arm__)
	for (long v : vexo::kVendorSyscalls)
		if (nr == v)
			return v;
	return -1;
#else
	const long v = nr - vexo::kVendorSyscallBase;
	return v >= 0 && v < vendor_calls::kMaxVendor ? v : -1;
#endif
}

} // namespace

extern "C" long syscall(long nr, ...)
{
	va_list ap;
	va_start(ap, nr);
	long a[vendor_calls::kArgWords];
	for (long &x : a)
		x = va_arg(ap, long);
	va_end(ap);

	if (const long v = vendor_number(nr); v >= 0) {
		int err = 0;
		const long result = vendor_calls::answer(v, a, err);
		if (result < 0)
			errno = err;
		return result;
	}
	if (vendor_calls::other) {
		long result = 0;
		int err = 0;
		if (vendor_calls::other(nr, a, result, err)) {
			if (result < 0)
				errno = err;
			return result;
		}
	}
	// The same words in the same places, so that 64-bit arguments stay in their register pairs.
	static auto next = reinterpret_cast<long (*)(long, ...)>(::dlsym(RTLD_NEXT, "syscall"));
#if defined(__arm__)
	return next(nr, a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
#else
	return next(nr, a[0], a[1], a[2], a[3], a[4], a[5]);
#endif
}
