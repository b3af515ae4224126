// What the steps that read and write files line by line share.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <unistd.h>

namespace updt {

// A line read whole with getline(&text, &cap, ...), freed at the end.
struct LineBuffer {
	char *text = nullptr;
	size_t cap = 0;
	LineBuffer() = default;
	LineBuffer(const LineBuffer &) = delete;
	LineBuffer &operator=(const LineBuffer &) = delete;
	~LineBuffer() { std::free(text); }
};

// Writes all of text to fd; false on a write error.
inline bool WriteAll(int fd, std::string_view text)
{
	while (!text.empty()) {
		const ssize_t w = ::write(fd, text.data(), text.size());
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return false;
		text.remove_prefix(static_cast<size_t>(w));
	}
	return true;
}

} // namespace updt
