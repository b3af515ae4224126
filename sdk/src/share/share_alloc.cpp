/*
 * Checks a template share and copies it into a single zeroed block, the struct in front and its
 * texts behind it. The template is left untouched, so its texts may be temporaries of the caller.
 * A refused template sets an error code and gives null.
 */
#include <cstdlib>
#include <cstring>

#include "share/share_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

// A text that would add a line of its own to the SMB configuration.
bool has_control(const char *s)
{
	for (; s && *s; s++)
		if (static_cast<unsigned char>(*s) < 0x20 || *s == 0x7F)
			return true;
	return false;
}

} // namespace

extern "C" VEXOSHARE *VEXOShareAlloc(const VEXOSHARE *tmpl)
{
	return vexo::guard<VEXOSHARE *>(nullptr, [&]() -> VEXOSHARE * {
		if (!tmpl || !tmpl->name || !tmpl->path || tmpl->browseable < 0 || tmpl->ftpFlags < 0) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return nullptr;
		}
		if (!VEXOShareNameIsValid(tmpl->name)) {
			VERR(0x1200);
			return nullptr;
		}
		if (tmpl->path[0] != '/') {
			VERR(0x9A00);
			return nullptr;
		}
		const char *const *t = vexo::share::texts(tmpl);
		// Starts at 1 because the name, text 0, has passed VEXOShareNameIsValid.
		for (int i = 1; i < vexo::share::kTextCount; i++)
			if (has_control(t[i])) {
				VERR(VLIBC_ERR_BAD_PARAM);
				return nullptr;
			}
		// Must count just the texts the copy loop below places: "ab" and "/v" add 3 + 3 bytes, an
		// empty comment none.
		std::size_t cb = sizeof(VEXOSHARE);
		for (int i = 0; i < vexo::share::kTextCount; i++)
			if (t[i] && *t[i])
				cb += std::strlen(t[i]) + 1;
		auto *s = static_cast<VEXOSHARE *>(std::calloc(1, cb));
		if (!s) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return nullptr;
		}
		// Texts from the end of the block backwards; empty ones share the name's NUL.
		char *end = reinterpret_cast<char *>(s) + cb;
		char *last = end - 1;
		// Walks the text pointers as an array from name on, so these members must stay adjacent
		// and in the order of texts().
		char **dst = &s->name;
		for (int i = 0; i < vexo::share::kTextCount; i++) {
			if (!t[i] || !*t[i]) {
				dst[i] = last;
				continue;
			}
			std::size_t n = std::strlen(t[i]) + 1;
			end -= n;
			std::memcpy(end, t[i], n);
			dst[i] = end;
		}
		s->browseable = tmpl->browseable;
		s->ftpFlags = tmpl->ftpFlags;
		s->status = tmpl->status;
		s->keyLength = tmpl->keyLength;
		s->version = 2;
		// Comes last, since the size is worked out from the fields set above.
		s->size = vexo::share::packed_size(vexo::share::texts(s), s->version, s->browseable, s->ftpFlags, s->status,
						   s->keyLength);
		return s;
	});
}
