#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexosdk/log.h"

namespace {

// The texts loaded so far, a section at a time, of whichever language came first; a key looked
// for and not found is kept with an empty value, so that its section is not read again.
VLIBSZHASH *g_texts = nullptr;
constexpr int kCacheSize = 2048;

// The cached template of key (loading its section when it is not cached), or null.
const char *lookup(const char *key, const char *section, const char *lang)
{
	if (const char *v = VLIBCSzHashGetValue(g_texts, key))
		return v;
	if (!g_texts && !(g_texts = VLIBCSzHashAlloc(kCacheSize))) {
		VLOG_TEXT(LOG_ERR, "malloc event hash failed");
		return nullptr;
	}
	const std::string path = std::string(VEXO_LOG_TEXT_DIR) + lang + "/events";
	if (vexo::across([&] { return VLIBCFileGetSection(path.c_str(), section, &g_texts); }) <= 0) {
		VLOG_TEXT(LOG_ERR, "section %s not found in %s", section, path.c_str());
		return nullptr;
	}
	if (const char *v = VLIBCSzHashGetValue(g_texts, key))
		return v;
	if (vexo::across([&] { return VLIBCSzHashSetValue(&g_texts, key, ""); }) < 0)
		return nullptr;
	VLOG_TEXT(LOG_ERR, "event %s not found in %s", key, section);
	return nullptr;
}

size_t length(const char *s)
{
	return s ? std::strlen(s) : 0;
}

} // namespace

extern "C" char *VEXOLogEventTextGet(unsigned eventId, const char *lang, const char *s1, const char *s2,
				     const char *s3, const char *s4)
{
	return vexo::guard<char *>(nullptr, [&]() -> char * {
		if (!lang)
			return nullptr;
		char key[16], section[16];
		std::snprintf(key, sizeof key, "%lX", static_cast<unsigned long>(eventId));
		std::snprintf(section, sizeof section, "%lX", static_cast<unsigned long>(eventId & 0xfff00000u));
		const char *tpl = lookup(key, section, lang);
		if (!tpl || !*tpl)
			return nullptr;
		const char *args[] = {s1, s2, s3, s4};
		const size_t size = std::strlen(tpl) + length(s1) + length(s2) + length(s3) + length(s4) + 1;
		char *out = static_cast<char *>(std::calloc(size, 1));
		if (!out)
			throw std::bad_alloc();
		// Copy until the buffer is full, its last byte kept for the terminator.
		size_t n = 0;
		for (const char *p = tpl; *p && n + 1 < size; ++p) {
			const char *arg = p[0] == '@' && p[1] >= '1' && p[1] <= '4' ? args[p[1] - '1'] : nullptr;
			if (arg && *arg) {
				for (const char *a = arg; *a && n + 1 < size; ++a)
					out[n++] = *a;
				++p;
			} else {
				out[n++] = *p;
			}
		}
		return out;
	});
}
