// Preloaded into every target program of the ARM tree, which runs under qemu-arm on this host's
// kernel. There the appliance's vendor call numbers name real, unrelated calls of the host
// (403 clock_gettime64, 405 clock_adjtime64, 413 pselect6_time64 ...), so this library answers
// them ENOSYS, as a kernel without the vendor calls does, and passes every other call through
// (the interposer is vendor/interposer.cpp).
#include <cerrno>
#include <cstdlib>

#include "vendor/interposer.h"

namespace {

// Loaded through LD_PRELOAD from the emulator's command line: the variable goes, so that the
// host's own programs a test starts do not try to load a 32-bit ARM library.
[[gnu::constructor]] void forget_preload()
{
	::unsetenv("LD_PRELOAD");
}

} // namespace

long vendor_calls::answer(long, const long *, int &err)
{
	err = ENOSYS;
	return -1;
}
