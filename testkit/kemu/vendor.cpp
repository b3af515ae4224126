// The appliance kernel's vendor system calls. The product issues them as
// kVendorSyscallBase + number on this machine (see core/shared/vexo/vendor_syscall.hpp); an
// emulation registered for the number answers, else a fixed answer from the configuration
// ("vendor <nr> <result> [errno]"), else the call passes to the host kernel, which answers
// ENOSYS for every number in that range.
#include <cerrno>
#include <cstdarg>
#include <sys/syscall.h>
#include <unistd.h>

#include "kemu.h"
#include "vexo/vendor_syscall.hpp"

namespace kemu {

namespace {

VendorHandler g_handlers[kMaxVendor];

} // namespace

void register_vendor(long nr, VendorHandler fn)
{
	if (nr >= 0 && nr < kMaxVendor)
		g_handlers[nr] = fn;
}

} // namespace kemu

extern "C" long syscall(long nr, ...)
{
	va_list ap;
	va_start(ap, nr);
	long a[6];
	for (long &x : a)
		x = va_arg(ap, long);
	va_end(ap);

	const long vnr = nr - vexo::kVendorSyscallBase;
	if (vnr >= 0 && vnr < kemu::kMaxVendor) {
		std::string detail = std::to_string(vnr);
		for (int i = 0; i < 2; i++)
			detail += " " + std::to_string(a[i]);
		if (int err = kemu::inject(kemu::Op::Vendor, std::to_string(vnr))) {
			kemu::trace(kemu::Op::Vendor, detail, err);
			errno = err;
			return -1;
		}
		long result;
		int err = 0;
		if (kemu::vendor_answer(vnr, result, err)) {
		} else if (kemu::g_handlers[vnr]) {
			result = kemu::g_handlers[vnr](a, err);
		} else {
			result = -1;
			err = ENOSYS;
		}
		kemu::trace(kemu::Op::Vendor, detail + " = " + std::to_string(result));
		if (result < 0)
			errno = err;
		return result;
	}
	static auto fn = reinterpret_cast<long (*)(long, ...)>(kemu::next("syscall"));
	return fn(nr, a[0], a[1], a[2], a[3], a[4], a[5]);
}
