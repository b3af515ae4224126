// What the file-index functions share: the support predicates, the share's store paths and the
// queue file.
#pragma once

#include <string>

namespace vexo::findex {

// A platform key of "/etc.defaults/vexoinfo.conf" compared with "yes" without case, read once
// per process.
bool supports(const char *key);

// The path of the share's store file (name) for the share folder sharePath; "" with the error
// set when it does not fit.
std::string store_path(const std::string &sharePath, const char *name);

// The share's store file (name) into out: its length, or -1 with the error set.
int share_store_path(const char *shareName, const char *name, char *out, int size);

// Where a path lies: its share folder and the part below it.
struct Place {
	std::string path;      // absolute, canonical where it could be
	std::string sharePath;
	std::string shareName;
	std::string rel;       // below the share folder, without the leading "/"
	bool recycled = false; // in the share's recycle bin
};
// Resolves path for the queue: false with 0x0D00 (bad, not indexable, no share) or 0xD200 (the
// share has no file index).
bool place(const char *path, Place &out);

// Appends line to the queue file under its lock, or for an empty line only takes and releases
// the lock. once: written only when neither the queue nor its ".tmp" holds that line. False
// with the error set (and logged).
bool append(const std::string &queue, const std::string &line, bool once);

} // namespace vexo::findex
