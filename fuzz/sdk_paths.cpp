// Volume and disk paths: any path parses to a volume number and place, or to none; the volume
// path found for a path is a volume path that fits its field; a disk name splits into the text
// before its partition number and that number, within the room given.
#include <cstring>
#include <string>
#include <vector>

#include "harness.hpp"
#include "vexosdk/disk.h"
#include "vexosdk/volume.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	const int room = 1 + in.byte() % 64;
	const std::string path = in.field('\0');

	VOLUME_PATH_INFO info;
	const int r = VolumePathParse(path.c_str(), &info);
	FUZZ_CHECK(r == 0 || r == 1);

	VOLUME_PATH_INFO_EX ex;
	std::memset(&ex, 0, sizeof ex);
	if (VolumePathParseEx(path.c_str(), &ex) == 0) {
		const size_t n = strnlen(ex.szVolumePath, sizeof ex.szVolumePath);
		FUZZ_CHECK(n > 0 && n < sizeof ex.szVolumePath);
		// Numbers are read as scanf reads them ("/volume02" is "/volume2"), so the path found
		// need not be the text's own prefix; it is always a volume path.
		FUZZ_CHECK(std::strncmp(ex.szVolumePath, "/volume", 7) == 0 && path.compare(0, 7, "/volume") == 0);
	}

	std::vector<char> part(static_cast<size_t>(room) + 1, '\x7f');
	const int num = VEXODiskPartitionNumGet(path.c_str(), part.data(), room);
	FUZZ_CHECK(part[static_cast<size_t>(room)] == '\x7f');
	if (num >= 0) {
		const size_t n = strnlen(part.data(), static_cast<size_t>(room));
		FUZZ_CHECK(n < static_cast<size_t>(room) && path.compare(0, n, part.data()) == 0);
		if (n < static_cast<size_t>(room) - 1 && num > 0)
			FUZZ_CHECK(n < path.size() && path[n] >= '1' && path[n] <= '9');
	}

	std::vector<char> disk(path.size() + 1 + static_cast<size_t>(room), '\x7f');
	if (VEXODiskPartitionNumRemove(path.c_str(), disk.data(), static_cast<int>(disk.size())) == 0) {
		const std::string d(disk.data());
		FUZZ_CHECK(path.compare(0, d.size(), d) == 0);
		FUZZ_CHECK(d.find_first_of("0123456789") == std::string::npos);
	}
	return 0;
}
