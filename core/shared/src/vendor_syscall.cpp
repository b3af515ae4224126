/*
 * Issues a vendor call under its plain number on ARM; elsewhere 427 goes out as 0x7000 + 427 =
 * 0x71AB.
 */
#include <unistd.h>
#include <sys/syscall.h>

#include "vexo/vendor_syscall.hpp"

namespace vexo {

long vendor_syscall(long nr, long a1, long a2, long a3, long a4)
{
#if defined(__arm__)
	return ::syscall(nr, a1, a2, a3, a4);
#else
	return ::syscall(kVendorSyscallBase + nr, a1, a2, a3, a4);
#endif
}

} // namespace vexo
