// The RedBoot FIS directory: any bytes as the start of a flash partition. The walk ends at the
// first 256-byte entry whose first byte is 0xFF and fails when the data ends before one; the
// count and the free offset agree, a buffer of that size receives exactly those entries, and one
// byte less is refused.
#include <cstring>
#include <vector>

#include "harness.hpp"
#include "vexosdk/mtd.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string dev = fuzz::scratch() + "/mtd";
	fuzz::put_file(dev, std::string_view(reinterpret_cast<const char *>(data), size));

	// What the walk must find: the index of the first entry that starts with 0xFF.
	long want = -1;
	for (size_t at = 0; at + VEXO_FIS_ENTRY_SIZE <= size; at += VEXO_FIS_ENTRY_SIZE)
		if (data[at] == 0xFF) {
			want = static_cast<long>(at / VEXO_FIS_ENTRY_SIZE);
			break;
		}

	int free_offset = -7;
	const int n = VEXOMTDGetPartitionInfo(dev.c_str(), nullptr, 0, &free_offset);
	FUZZ_CHECK(n == want);
	if (n < 0)
		return 0;
	FUZZ_CHECK(free_offset == n * VEXO_FIS_ENTRY_SIZE);
	if (n == 0)
		return 0;

	std::vector<uint8_t> entries(static_cast<size_t>(free_offset) + 1, 0xA5);
	int again = -7;
	FUZZ_CHECK(VEXOMTDGetPartitionInfo(dev.c_str(), entries.data(), free_offset, &again) == n && again == free_offset);
	FUZZ_CHECK(std::memcmp(entries.data(), data, static_cast<size_t>(free_offset)) == 0 && entries.back() == 0xA5);
	FUZZ_CHECK(VEXOMTDGetPartitionInfo(dev.c_str(), entries.data(), free_offset - 1, &again) == -1);
	return 0;
}
