// The reading rules of settings files, written out again independently of the library, so that
// the harnesses can tell which lines a change may touch.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The file split into lines, each with its newline; a last line without one gets it, as every
// rewrite of the file gives it.
inline std::vector<std::string> lines_of(std::string_view text)
{
	std::vector<std::string> out;
	while (!text.empty()) {
		size_t eol = text.find('\n');
		size_t len = eol == std::string_view::npos ? text.size() : eol + 1;
		out.emplace_back(text.substr(0, len));
		if (out.back().back() != '\n')
			out.back() += '\n';
		text.remove_prefix(len);
	}
	return out;
}

// White space off both ends, then one pair of enclosing double quotes.
inline std::string trimmed(std::string_view s)
{
	const char *blanks = " \t\r\n";
	size_t b = s.find_first_not_of(blanks);
	if (b == std::string_view::npos)
		return "";
	s = s.substr(b, s.find_last_not_of(blanks) - b + 1);
	if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
		s = s.substr(1, s.size() - 2);
	return std::string(s);
}

// Not a comment ("#" or ";" in column 0), and the text before its first "=" is key (as a C
// string: a NUL byte ends it).
inline bool is_key_line(std::string_view line, std::string_view key)
{
	if (!line.empty() && (line[0] == '#' || line[0] == ';'))
		return false;
	std::string_view k = line.substr(0, line.find('='));
	return trimmed(k.substr(0, k.find('\0'))) == key;
}

// A value that reads back as written: one line, nothing the reader trims.
inline bool plain_value(std::string_view v)
{
	return v.find_first_of("\r\n") == std::string_view::npos && trimmed(v) == v;
}

// A key that reads back as written.
inline bool plain_key(std::string_view k)
{
	return !k.empty() && k.find_first_of("=\r\n") == std::string_view::npos && trimmed(k) == k &&
	       k[0] != '#' && k[0] != ';';
}

} // namespace fuzz
