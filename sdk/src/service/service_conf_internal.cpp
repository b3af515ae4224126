/*
 * Supplies the service port readers with owned hashes and lists, sorted directory listings and
 * small text helpers. An allocation that fails throws, so a returned holder is not null. The text
 * helpers build on trimmed, which is_yes applies before it compares.
 */
#include "service_conf_internal.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <new>
#include <strings.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"

// The port entry is six 32-bit words on the target: five fields, then the next pointer.
static_assert(sizeof(void *) != 4 || sizeof(VEXO_SERVICE_CONF_PORT) == 24);

namespace vexo::service {

HashPtr new_hash()
{
	HashPtr hash(vexo::across([] { return VLIBCSzHashAlloc(0); }));
	if (!hash)
		throw std::bad_alloc();
	return hash;
}

ListPtr new_list()
{
	ListPtr list(vexo::across([] { return VLIBCSzListAlloc(0); }));
	if (!list)
		throw std::bad_alloc();
	return list;
}

// Appends to names without clearing it, and leaves it untouched when the directory cannot be read.
bool sorted_entries(const char *dir, std::vector<std::string> &names)
{
	struct dirent **entries = nullptr;
	const int n = ::scandir(dir, &entries, nullptr, ::alphasort);
	if (n < 0) {
		VERR(VLIBC_ERR_EXEC);
		return false;
	}
	struct Entries {
		struct dirent **list;
		int n;
		~Entries()
		{
			for (int i = 0; i < n; i++)
				std::free(list[i]);
			std::free(list);
		}
	} owned{entries, n};
	for (int i = 0; i < n; i++)
		if (std::strcmp(entries[i]->d_name, ".") != 0 && std::strcmp(entries[i]->d_name, "..") != 0)
			names.emplace_back(entries[i]->d_name);
	return true;
}

std::string trimmed(const std::string &text)
{
	const char *const space = " \t\r\n";
	const size_t first = text.find_first_not_of(space);
	if (first == std::string::npos)
		return {};
	// For " yes\r\n" first is 1 and the last kept position is 3, so the length is 3 - 1 + 1 = 3.
	// Blank text has returned above, so both positions exist here.
	return text.substr(first, text.find_last_not_of(space) - first + 1);
}

void copy_field(char *field, size_t size, const std::string &text)
{
	// snprintf ends the field with a NUL even when it cuts: a field of 4 bytes keeps "abc" of
	// "abcdef".
	std::snprintf(field, size, "%s", text.c_str());
}

bool is_yes(const char *value)
{
	// The null test must come first, as a std::string cannot be built from a null pointer.
	return value && ::strcasecmp(trimmed(value).c_str(), "yes") == 0;
}

} // namespace vexo::service
