// The extended stat calls shared by the VLIBCFile*Stat functions and VLIBCFileCrtimeGet.
#pragma once

#include "vexocore/file_stat.h"

namespace vexo::filestat {

enum class Kind {
	Stat,  // a path, following a final symbolic link
	LStat, // a path, not following it
	FStat, // an open descriptor
};

// One extended stat of path (Stat, LStat) or fd (FStat) asking flags, into *pSt (zeroed first),
// with the library's rules applied: the archive word's bits 0x3E0 cleared unless its bit 0x200
// is set, and a creation time reported as 0 or -1 seconds replaced by the earliest of the
// other three times, taken from *pSt when VEXOST_BASIC was asked, else from pKnown when given,
// else from a second call. 0, or -1 with 0x0A00 (errno is the failed call's).
//
// On a kernel without the call (ENOSYS, as on any host other than the appliance) the record
// is filled from statx: the ordinary fields, the birth time as creation time when the file
// system keeps one, and no archive word; a caseless last component is then looked up in its
// directory with the library's caseless comparison.
int ext_stat(Kind kind, const char *path, int fd, int flags, VEXOSTAT *pSt, const VEXOSTAT *pKnown = nullptr);

} // namespace vexo::filestat
