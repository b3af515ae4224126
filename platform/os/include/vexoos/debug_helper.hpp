// The debug switch of the image backup tool, a setting of "/etc/vexoinfo.conf": while
// "img_backup_debug" is "yes", callers add the tool's debug argument to its command line.
#pragma once

#include <string>

namespace Protocol {

class DebugHelper {
public:
	// True while the switch is on, with text set to the argument to add ("--debug"); false,
	// text untouched, otherwise.
	static bool DebugEnable(std::string &text);
};

} // namespace Protocol
