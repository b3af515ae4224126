/*
 * Builds the word in one pass, so it's comes out as 'it'\''s'.
 */
#include "vexo/shell.hpp"

namespace vexo {

std::string shell_quote(std::string_view text)
{
	std::string out;
	out.reserve(text.size() + 2);
	out += '\'';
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
