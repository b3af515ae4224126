// Texts the stand-ins write into line-based files.
#pragma once

namespace vexo::os {

// Whether text holds no control character (a line break would start a line of its own).
bool plain_text(const char *text);

} // namespace vexo::os
