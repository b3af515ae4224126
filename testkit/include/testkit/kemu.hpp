// Configuring the kernel-emulation preload from a test running inside the sandbox.
#pragma once

#include <string>

namespace testkit {

// Writes /.testkit/kemu.conf and makes this process's preload read it again (the preload reads
// it once per process otherwise). Only valid inside a sandbox.
void kemu_configure(const std::string &config);

} // namespace testkit
