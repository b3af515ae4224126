// The kernel-emulation preload's shared internals: its configuration, failure injection and
// trace. Each emulation (file operations, devices, vendor calls) lives in a source of its own and
// asks these functions whether it is configured.
#pragma once

#include <string>
#include <vector>

namespace kemu {

enum class Op {
	Open,
	Write,
	Fsync,
	Rename,
	Vendor, // the appliance kernel's own system calls (path filter: the call number)
	Flock,
	Count
};

const char *op_name(Op op);

// Lazily loads /.testkit/kemu.conf (once per process, and again on kemu_reload()).
void ensure_loaded();

// Counts this call against the failure rules of op; returns the errno to inject, or 0.
// path is the file the call acts on ("" when unknown).
int inject(Op op, const std::string &path);

// Whether op is traced, or has rules that filter on paths (so the caller should resolve one).
bool wants_path(Op op);

// Appends one line to the trace when op is traced: "<op> <detail>", and " !<errno>" when
// injected is non-zero.
void trace(Op op, const std::string &detail, int injected = 0);

// The path behind a descriptor ("" when unknown).
std::string fd_path(int fd);

// Vendor system calls: an emulation answers with the result (negative: failure with err).
constexpr long kMaxVendor = 1024;
using VendorHandler = long (*)(const long args[6], int &err);
void register_vendor(long nr, VendorHandler fn);
// A fixed answer from the configuration ("vendor <nr> <result> [errno]"), if any.
bool vendor_answer(long nr, long &result, int &err);

// The configuration lines of an emulation's own directive (the words after the directive's name),
// in file order: "statfs /volume1 1024" gives {"/volume1", "1024"} for directives("statfs").
std::vector<std::vector<std::string>> directives(const std::string &name);

// Looks up the next definition of a C library function.
void *next(const char *name);

} // namespace kemu
