#include <cctype>
#include <cstring>

#include "vexoos/ui_text.hpp"

namespace {

// The number after prefix at the start of path, up to the next "/" or the end; "" when path
// does not start so.
std::string number_after(const std::string &path, const char *prefix)
{
	const std::size_t n = std::strlen(prefix);
	if (path.compare(0, n, prefix) != 0)
		return "";
	std::size_t end = n;
	while (end < path.size() && std::isdigit(static_cast<unsigned char>(path[end])))
		++end;
	if (end == n || (end < path.size() && path[end] != '/'))
		return "";
	return path.substr(n, end - n);
}

} // namespace

// A conversion that changes nothing: not journalled.
std::string Volume::ToUIUsbSataVolumeStr(const std::string &volumePath)
{
	static const struct {
		const char *prefix;
		const char *word;
	} kinds[] = {{"/volumeUSB", "USB Disk "}, {"/volumeSATA", "eSATA Disk "}, {"/volume", "Volume "}};
	for (const auto &kind : kinds) {
		const std::string number = number_after(volumePath, kind.prefix);
		if (!number.empty())
			return kind.word + number;
	}
	return volumePath;
}
