// Process-wide collation state and the UTF-8 to UTF-16 steps shared by the Unicode functions.
#pragma once

#include <cstdint>
#include <unicode/ucol.h>

#include "vexo/unique_fd.hpp"

namespace vexo::unicode {

// The collation locale name. Nothing in the system sets it, so it stays empty (the root
// collation); the same name is given to ICU's upper-casing.
extern char g_szLocale[32];
// Set once the name was found among the accepted names.
extern bool g_bLocaleAccepted;
// Opened on first use, never closed or reopened.
extern UCollator *g_pCollator;

using U16Buf = UniqueMalloc<UChar>;

// sz as UTF-16 in a fresh buffer of 2 x bytes + 1 units; *pcch gets its length.
// Empty on failure, with 0x0200 or 0x8000 recorded.
U16Buf from_utf8(const char *sz, int32_t *pcch);

// sz as upper-cased UTF-16 in a fresh buffer; *pcch gets its length.
// Empty on failure, with 0x0200 or 0x8000 recorded.
U16Buf upper_from_utf8(const char *sz, int32_t *pcch);

} // namespace vexo::unicode
