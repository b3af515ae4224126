// The parts of a path between its "/"s, for the checks that a path given from outside stays
// below the folder it is joined to.
#pragma once

#include <cstddef>
#include <string_view>

namespace vexo {

// Calls part(text) for each text between "/"s, empty ones included, in order, while it returns
// true. False for a NUL anywhere or when a part was refused; true otherwise.
template <class Part>
bool each_path_part(std::string_view path, Part &&part)
{
	if (path.find('\0') != std::string_view::npos)
		return false;
	std::size_t at = 0;
	while (at <= path.size()) {
		std::size_t end = path.find('/', at);
		if (end == std::string_view::npos)
			end = path.size();
		if (!part(path.substr(at, end - at)))
			return false;
		at = end + 1;
	}
	return true;
}

// No ".." part and no NUL: joined to a folder, the path cannot climb out of it.
inline bool stays_below(std::string_view path)
{
	return each_path_part(path, [](std::string_view part) { return part != ".."; });
}

} // namespace vexo
