// Unpacking an archive that came from outside: a gzip-compressed tar read member by member
// before and while "/bin/tar" writes it, so that only plain files and folders with relative
// names come out, within a total size and a member count, with modes of our own and owned by
// the unpacking user.
#pragma once

#include <string>

namespace vexo::confbkp {

// The caps on one archive: the total size of its members and their count.
struct UntarLimits {
	unsigned long long maxBytes;
	unsigned long maxMembers;
};

// The caps of this appliance: "confbkp_unpack_max_kb" and "confbkp_unpack_max_members" of
// "/etc.defaults/vexoinfo.conf" where set to a positive number, else 256 MiB and 4096.
UntarLimits untar_limits();

enum class Untar {
	Done,    // unpacked whole
	NotGzip, // the file is no gzip stream at all: nothing was written
	Refused, // a gzip stream that is no clean tar archive within the caps: nothing was left
};

// Which members are unpacked, by normalised name (relative, no "." or empty parts, no trailing
// "/"); the others are read past. Links, devices and names that climb out refuse the archive
// whatever the filter says.
using UntarKeep = bool (*)(const std::string &name, bool folder);

// Unpacks archive into folder: checks it whole first, then unpacks what keep accepts (every
// plain file and folder when keep is null) into a fresh private subfolder, with files 0600 and
// folders 0700, and moves its top entries into folder, which is left with mode 0700.
Untar untar_checked(const char *archive, const char *folder, UntarKeep keep);

} // namespace vexo::confbkp
