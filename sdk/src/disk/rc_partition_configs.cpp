#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "disk_internal.h"
#include "vexo/guard.hpp"
#include "vexo/run.hpp"
#include "vexosdk/disk.h"

namespace {

const char kSfdisk[] = "/sbin/sfdisk";

// A whole field as a number of the base; false when it is none or out of range.
bool parse_number(const std::string &field, int base, unsigned long long max, unsigned long long &out)
{
	if (field.empty() || field[0] == '-')
		return false;
	errno = 0;
	char *end = nullptr;
	out = std::strtoull(field.c_str(), &end, base);
	return errno == 0 && *end == '\0' && out <= max;
}

} // namespace

extern "C" int RCPartitionConfigs(int partNo, const char *disk, uint64_t *startSector, int *partitionId)
{
	return vexo::guard(-1, [&] {
		if (partNo <= 0 || !disk || !startSector || !partitionId)
			return -1;
		const std::string device = std::string("/dev/") + vexo::disk::strip_dev(disk);
		const std::string part = "-N" + std::to_string(partNo);
		const char *const argv[] = {kSfdisk, "-l", "-uS", part.c_str(), device.c_str(), nullptr};
		std::string out;
		// Its exit status tells nothing more than its output does.
		vexo::run_capture(kSfdisk, argv, out, 256);
		// The first line: device, start, end, sectors, id, ...
		out.resize(std::min(out.find('\n'), out.size()));
		std::vector<std::string> fields;
		for (char *cursor = out.data(), *f; (f = strsep(&cursor, " \t"));)
			if (*f)
				fields.emplace_back(f);
		unsigned long long start, sectors, id;
		if (fields.size() < 5 || !parse_number(fields[1], 10, UINT64_MAX, start) ||
		    !parse_number(fields[3], 10, INT_MAX, sectors) || !parse_number(fields[4], 16, INT_MAX, id))
			return -1;
		*startSector = start;
		*partitionId = static_cast<int>(id);
		return static_cast<int>(sectors);
	});
}
