// What the extended-attribute store's functions share: how an object path splits, the
// shortening of long names in the file form, and the resource fork.
#pragma once

#include <string>

namespace vexo::ea {

// Longest path the store builds, without its NUL.
inline constexpr std::size_t kPathMax = 4095;

// An object path without one trailing "/": the text before its last "/" and after it.
struct Split {
	bool slash = false; // the path has a "/"
	std::string parent;
	std::string name;
};
Split split(const char *objectPath);

// The "@eaDir" folder of the object: kind 0 "<parent>/@eaDir/<name>", kind 1 "<parent>/@eaDir".
std::string dir_part(const Split &s, int kind);

// A name of more than 242 bytes cut to 242: its head, a check character and its extension.
inline constexpr std::size_t kShortName = 242;
std::string shorten(const std::string &name);

// Copies text into out (size bytes): false with 0xC300 and ENAMETOOLONG when it does not fit
// or is longer than kPathMax.
bool put(const std::string &text, char *out, int size);

// Writes value as the object's resource fork ("<path>/rsrc"): 0 or -1.
int write_fork(const char *path, const void *value, int size, int flags);

} // namespace vexo::ea
