// Configuring the kernel-emulation preload.
#pragma once

#include <string>

namespace testkit {

// The status a process in the sandbox ends with when the configuration it reads is bad (the
// fault goes to its standard error).
constexpr int kKemuBadConfigStatus = 121;

// Checks a configuration with the preload's own parser; throws std::invalid_argument naming the
// first fault ("line <n>: ..."): an unknown word, operation, errno or option, or a bad number.
// Sandbox::kemu() and kemu_configure() check what they write.
void kemu_check(const std::string &config);

// Writes /.testkit/kemu.conf and makes this process's preload read it again (the preload reads
// it once per process otherwise). Only valid inside a sandbox.
void kemu_configure(const std::string &config);

} // namespace testkit
