// The file manager library's last error of this process.
#pragma once

namespace vexo::os::wfm {

int fail(int error);

} // namespace vexo::os::wfm
