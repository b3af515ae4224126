// The exports file of the NFS stand-ins: its lines read into rule lists and written back.
#pragma once

#include <string>
#include <vector>

#include "vexoos/nfs.h"

namespace vexo::os::nfs {

struct Line {
	std::string path;
	std::vector<NFS_OPTION_EXTEND> rules;
};

// One exports line; false for a line that is not "path" followed by host(options) items.
bool parse(const std::string &text, Line &out);
// The exports line of a path and its rules (no line feed).
std::string format(const Line &line);

} // namespace vexo::os::nfs
