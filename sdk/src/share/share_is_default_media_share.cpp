/*
 * Returns VEXO_SHARE_MEDIA_INDEX for the name of a media share, without case, and 0 otherwise.
 */
#include <cstring>
#include <strings.h>

#include "share/share_internal.h"

extern "C" int VEXOShareIsDefaultMediaShare(const char *name)
{
	if (!name)
		return 0;
	// The media shares, as one comma-separated text.
	const char *list = "photo,video,music,homes";
	const std::size_t n = std::strlen(name);
	for (const char *at = list; *at;) {
		const char *comma = std::strchr(at, ',');
		const std::size_t len = comma ? static_cast<std::size_t>(comma - at) : std::strlen(at);
		// Just n characters are compared, so without the length test "pho" would match "photo".
		if (len == n && strncasecmp(at, name, n) == 0)
			return VEXO_SHARE_MEDIA_INDEX;
		at += len + (comma ? 1 : 0);
	}
	return 0;
}
