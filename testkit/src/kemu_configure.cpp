#include "testkit/kemu.hpp"

#include <dlfcn.h>
#include <stdexcept>

#include "testkit/tempdir.hpp"

namespace testkit {

void kemu_configure(const std::string &config)
{
	auto reload = reinterpret_cast<void (*)()>(::dlsym(RTLD_DEFAULT, "kemu_reload"));
	if (!reload)
		throw std::runtime_error("the kernel-emulation preload is not loaded (not inside a sandbox?)");
	write_file("/.testkit/kemu.conf", config);
	reload();
}

} // namespace testkit
