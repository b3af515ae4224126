/*
 * Sorts a share name into class bits by case-sensitive prefix and exact matches. The bits add up:
 * "usbshare1" gets 0x2 and 0x8, so at least 0xA.
 */
#include <cstring>

#include "share/share_internal.h"
#include "vexocore/info.h"

extern "C" int VEXOShareNameTypeGet(const char *name)
{
	// -1 has every bit set, so a caller that tests bits must rule out null first.
	if (!name)
		return -1;
	auto begins = [&](const char *p) { return std::strncmp(name, p, std::strlen(p)) == 0; };
	auto is = [&](const char *p) { return std::strcmp(name, p) == 0; };
	int bits = 0;
	if (VEXOShareIsDefaultShareName(name))
		bits |= 0x1;
	if (begins("satashare") || begins("usbshare") || is("home") || is("printers") || is("global") ||
	    (std::strchr(name, '@') && !IsEncryptionShareName(name)) || is("lost+found") || is(".") || is(".."))
		bits |= 0x2;
	if (begins("usbshare") || VLIBCIsPlugarium())
		bits |= 0x8;
	if (begins("satashare"))
		bits |= 0x10;
	return bits;
}
