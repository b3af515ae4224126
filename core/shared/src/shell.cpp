#include "vexo/shell.hpp"

namespace vexo {

std::string shell_quote(std::string_view text)
{
	// Inside single quotes every character stands for itself except the quote, which closes
	// the word, gets escaped and reopens it.
	std::string out = "'";
	for (char c : text) {
		if (c == '\'')
			out += "'\\''";
		else
			out += c;
	}
	out += '\'';
	return out;
}

} // namespace vexo
