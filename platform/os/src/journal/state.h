// The stand-ins' own state files: key="value" lines, each file replaced whole.
#pragma once

#include <map>
#include <string>

namespace vexo::os {

using State = std::map<std::string, std::string>;

// The pairs of the file; none when it is missing.
State state_read(const char *path);
// Replaces the file (its folders under "/var/lib/vexoos" made) with the pairs. 0, or the
// error code of the failure.
int state_write(const char *path, const State &state);
// Makes the folders above path that are missing (mode 0755).
void make_parents(const char *path);
// An int of the state, fallback when absent.
int state_int(const State &state, const char *key, int fallback);
// Whether the text is a port number from 1 to 65535 in decimal.
bool port_text(const char *text);
// Whether the text may stand in a line of a settings file: no control character, no '"'.
bool line_safe(const char *text);

} // namespace vexo::os
