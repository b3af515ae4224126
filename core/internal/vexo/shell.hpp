// Building shell command lines that name outside paths.
#pragma once

#include <string>
#include <string_view>

namespace vexo {

// text as one shell word that stands for exactly text, whatever it holds: single-quoted, each
// single quote of text written as '\'' (close, an escaped quote, reopen). Nothing inside single
// quotes is special to the shell, so no name can start a command, expand or split.
std::string shell_quote(std::string_view text);

} // namespace vexo
