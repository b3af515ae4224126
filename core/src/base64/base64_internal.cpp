/*
 * Maps a character to its index in kAlphabet by range: 'a' gives 26, '0' gives 52, "=" gives -1.
 */
#include "base64_internal.h"

namespace vexo::base64 {

int value(char c)
{
	if (c >= 'A' && c <= 'Z')
		return c - 'A';
	if (c >= 'a' && c <= 'z')
		return c - 'a' + 26;
	if (c >= '0' && c <= '9')
		return c - '0' + 52;
	if (c == '+')
		return 62;
	if (c == '/')
		return 63;
	return -1;
}

} // namespace vexo::base64
