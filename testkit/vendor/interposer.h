// The one interposer of syscall(3) that keeps the appliance's vendor calls from this host's
// kernel, built into both preloads that need it: the kernel emulation (kemu/vendor.cpp) and the
// ARM tree's preload under qemu-user (qemu/no_vendor_calls.cpp). Each defines answer(), how a
// vendor call is answered there; every other call passes on with its argument words unchanged.
#pragma once

namespace vendor_calls {

// Vendor call numbers run from 0 to below this.
constexpr long kMaxVendor = 1024;

// The argument words a call passes on: the ARM kernel takes up to seven (a 64-bit argument
// fills a register pair), x86-64 six.
#if defined(__arm__)
constexpr int kArgWords = 7;
#else
constexpr int kArgWords = 6;
#endif

// Answers vendor call nr (the appliance's number): the result, and in err the errno when it is
// negative.
long answer(long nr, const long args[kArgWords], int &err);

// A preload that emulates some ordinary call of syscall(3) defines this: true when it answered
// call nr itself (result, and in err the errno when it is negative); false passes it on.
[[gnu::weak]] bool other(long nr, const long args[kArgWords], long &result, int &err);

} // namespace vendor_calls
