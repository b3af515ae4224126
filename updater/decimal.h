// Decimal numbers read from version records and settings files.
#pragma once

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace updt {

// sz as a whole decimal number that fits T (blanks around it and a sign allowed): false for an
// empty text, other characters, or a number out of T's range.
template <class T> bool parse_decimal(const char *sz, T &out)
{
	char *end = nullptr;
	errno = 0;
	const long long v = std::strtoll(sz, &end, 10);
	if (end == sz || errno == ERANGE || v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max())
		return false;
	while (std::isspace(static_cast<unsigned char>(*end)))
		end++;
	if (*end != '\0')
		return false;
	out = static_cast<T>(v);
	return true;
}

} // namespace updt
