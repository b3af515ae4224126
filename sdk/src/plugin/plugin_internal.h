// What the plug-in runner's functions share: the error state kept across a call, the module
// versions, and the version question put to a candidate program.
#pragma once

#include <string>

#include "vexocore/error.h"

namespace vexo::sdk::plugin {

// Puts the caller's error code back at the end of the call when the call changed it, recorded
// at the file and line given (the function's own).
class KeepErr {
public:
	KeepErr(const char *file, int line) : code_(VLIBCErrGet()), file_(file), line_(line) {}
	~KeepErr()
	{
		if (VLIBCErrGet() != code_)
			VLIBCErrSetEx(code_, file_, line_);
	}
	KeepErr(const KeepErr &) = delete;
	KeepErr &operator=(const KeepErr &) = delete;

private:
	int code_;
	const char *file_;
	int line_;
};

// The version of a module; false for a name not in the table.
bool module_version(const char *module, int &major, int &minor);

// Runs path with the single argument "--sdk-mod-ver" and gives the first line of its standard
// output (at most 1023 bytes). False with 0x0900 when it could not be started, 0x0A00 when it
// printed nothing.
bool ask_version(const std::string &path, std::string &answer);

} // namespace vexo::sdk::plugin

#define VEXO_PLUGIN_KEEP_ERR() ::vexo::sdk::plugin::KeepErr keep_err_(VEXO_SRC_FILE, __LINE__)
