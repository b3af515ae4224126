// Command lines for the system shell built from outside text (file names, names read from a
// device): each such piece goes in as one quoted word, so that no character of it can change
// what the shell runs.
#pragma once

#include <string>
#include <string_view>

namespace vexo {

// text as one single-quoted shell word: 'it'\''s' for it's.
std::string shell_quote(std::string_view text);

} // namespace vexo
