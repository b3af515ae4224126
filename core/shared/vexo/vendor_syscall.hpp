// The appliance kernel's own system calls. Every vendor call goes through vendor_syscall().
#pragma once

namespace vexo {

// The vendor call numbers, as the appliance's ARM kernel numbers them.
enum VendorSyscall : long {
	kSysVexoStat = 401,      // extended stat of a path
	kSysVexoLStat = 402,     // extended lstat of a path
	kSysVexoFStat = 403,     // extended fstat of a descriptor
	kSysMtdDriverBuffer = 405, // allocate (1) or release (0) the MTD driver buffer
	kSysAclSupport = 413,    // does a path or descriptor support the appliance's ACLs
	kSysArchiveSet = 427,    // set the archive word of an open file
};

// Every vendor call number above (the ARM tree's test preload answers these ENOSYS).
inline constexpr long kVendorSyscalls[] = {kSysVexoStat, kSysVexoLStat, kSysVexoFStat,
					   kSysMtdDriverBuffer, kSysAclSupport, kSysArchiveSet};

// Numbers at and above this are vendor calls moved out of every real kernel's range: on any
// other architecture than the appliance's, a vendor number may name a real, unrelated call
// (427 is io_uring_register on x86-64), so there the call is issued as kVendorSyscallBase + nr,
// which no kernel implements (ENOSYS) unless an emulation answers it.
constexpr long kVendorSyscallBase = 0x7000;

// Issues vendor call nr with up to four arguments; the result and errno are the kernel's.
long vendor_syscall(long nr, long a1 = 0, long a2 = 0, long a3 = 0, long a4 = 0);

} // namespace vexo
