// The appliance kernel's vendor system calls, answered through the shared interposer
// (vendor/interposer.cpp): an emulation registered for the number answers, else a fixed answer
// from the configuration ("vendor <nr> <result> [errno]"), else ENOSYS, as a kernel without the
// call does; no vendor call reaches this host's kernel. Every call is traced (op vendor) as
// "<nr> <first two arguments> = <result>", and rules of op vendor match the number.
#include <cerrno>
#include <string>

#include "kemu.h"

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

long vendor_calls::answer(long nr, const long a[kArgWords], int &err)
{
	std::string detail = std::to_string(nr);
	for (int i = 0; i < 2; i++)
		detail.append(" ").append(std::to_string(a[i]));
	if (int injected = kemu::inject(kemu::Op::Vendor, std::to_string(nr))) {
		kemu::trace(kemu::Op::Vendor, detail, injected);
		err = injected;
		return -1;
	}
	long result;
	err = 0;
	if (kemu::vendor_answer(nr, result, err)) {
	} else if (kemu::g_handlers[nr]) {
		result = kemu::g_handlers[nr](a, err);
	} else {
		result = -1;
		err = ENOSYS;
	}
	kemu::trace(kemu::Op::Vendor, detail + " = " + std::to_string(result));
	return result;
}
