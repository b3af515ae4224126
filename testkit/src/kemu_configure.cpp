#include "testkit/kemu.hpp"

#include <dlfcn.h>
#include <stdexcept>

#include "testkit/sandbox.hpp"
#include "testkit/tempdir.hpp"

namespace testkit {

void kemu_check(const std::string &config)
{
	// Inside a sandbox this is the preload already loaded; outside, the library is loaded beside
	// the test without taking part in its symbol lookups (RTLD_LOCAL), only for its parser.
	using check_fn = int (*)(const char *, char *, size_t);
	static const check_fn check = [] {
		void *lib = ::dlopen(kemu_library().c_str(), RTLD_NOW | RTLD_LOCAL);
		void *fn = lib ? ::dlsym(lib, "kemu_check") : nullptr;
		if (!fn)
			throw std::runtime_error("the kernel-emulation library cannot be loaded: " + kemu_library());
		return reinterpret_cast<check_fn>(fn);
	}();
	char fault[8192];
	if (check(config.c_str(), fault, sizeof fault) != 0)
		throw std::invalid_argument("bad kernel-emulation configuration, " + std::string(fault));
}

void kemu_configure(const std::string &config)
{
	auto reload = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "kemu_reload"));
	if (!reload)
		throw std::runtime_error("the kernel-emulation preload is not loaded (not inside a sandbox?)");
	kemu_check(config);
	write_file("/.testkit/kemu.conf", config);
	reload();
}

} // namespace testkit
