#include "text/text.h"

namespace vexo::os {

bool plain_text(const char *text)
{
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
		if (*p < 0x20 || *p == 0x7f)
			return false;
	return true;
}

} // namespace vexo::os
