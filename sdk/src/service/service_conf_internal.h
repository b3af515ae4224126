// Shared internals of the service port file readers.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexosdk/service_port.h"

namespace vexo::service {

// A buffer of the record's grown by VLIBCStrCat and such: freed with free().
struct FreeDeleter {
	void operator()(void *p) const noexcept { std::free(p); }
};

struct PortsDeleter {
	void operator()(VEXO_SERVICE_CONF_PORT *p) const noexcept { VEXOServiceConfPortsFree(p); }
};
using PortsPtr = std::unique_ptr<VEXO_SERVICE_CONF_PORT, PortsDeleter>;

struct SectionDeleter {
	void operator()(VEXO_SERVICE_CONF_SECTION *p) const noexcept { VEXOServiceConfSectionFree(p); }
};
using SectionPtr = std::unique_ptr<VEXO_SERVICE_CONF_SECTION, SectionDeleter>;

struct HashDeleter {
	void operator()(VLIBSZHASH *p) const noexcept { VLIBCSzHashFree(p); }
};
using HashPtr = std::unique_ptr<VLIBSZHASH, HashDeleter>;

struct ListDeleter {
	void operator()(VLIBSZLIST *p) const noexcept { VLIBCSzListFree(p); }
};
using ListPtr = std::unique_ptr<VLIBSZLIST, ListDeleter>;

// An empty hash or list for the core's readers, which fill the caller's; out of memory throws.
HashPtr new_hash();
ListPtr new_list();

// The text with spaces, tabs, CR and LF trimmed from both ends.
std::string trimmed(const std::string &text);

// Copies text into the fixed field of size bytes, cut to fit.
void copy_field(char *field, size_t size, const std::string &text);
template <size_t N> void copy_field(char (&field)[N], const std::string &text)
{
	copy_field(field, N, text);
}

// Splits "section:key" at its first ":" into two trimmed fields.
template <size_t S, size_t K> void split_ui_ref(const char *ref, char (&section)[S], char (&key)[K])
{
	const std::string text = ref ? ref : "";
	const size_t colon = text.find(':');
	copy_field(section, trimmed(text.substr(0, colon)));
	copy_field(key, colon == std::string::npos ? std::string() : trimmed(text.substr(colon + 1)));
}

// A settings value that reads "yes" in any case, surrounding spaces allowed.
bool is_yes(const char *value);

} // namespace vexo::service
