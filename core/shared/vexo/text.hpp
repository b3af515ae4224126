// Small text edits shared by the libraries.
#pragma once

namespace vexo {

// Turns every line break (line feed or carriage return) of sz into a space, in place, so that
// the text fits on one line of a file written one setting per line. NULL is left alone.
inline void line_breaks_to_spaces(char *sz)
{
	for (; sz && *sz; sz++)
		if (*sz == '\n' || *sz == '\r')
			*sz = ' ';
}

} // namespace vexo
