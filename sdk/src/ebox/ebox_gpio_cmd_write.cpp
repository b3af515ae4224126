/*
 * Sends one command word to a GPIO node as hexadecimal text, opening the node anew for each write.
 */
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "vexo/unique_fd.hpp"
#include "vexosdk/ebox.h"

extern "C" int VEXOEBoxGpioCmdWrite(const char *gpioNode, int value)
{
	if (!gpioNode)
		return 0;
	char word[16];
	// 768 goes out as "0x300", with no newline; the longest word, "0xffffffff", is 10 characters
	// and fits.
	const int len = std::snprintf(word, sizeof word, "0x%x", static_cast<unsigned>(value));
	vexo::UniqueFd fd(::open(gpioNode, O_WRONLY | O_CLOEXEC));
	if (!fd)
		return 0;
	return ::write(fd.get(), word, static_cast<size_t>(len)) > 0 ? 1 : 0;
}
