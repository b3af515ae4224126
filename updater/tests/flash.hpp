// The RedBoot/FIS flash of the sample appliance: six MTD partitions as fixture files
// /dev/mtd0../dev/mtd5 (each an emulated NOR device), the last holding the FIS directory that
// describes them all.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "testkit/sandbox.hpp"
#include "vexosdk/mtd.h"

namespace vexo::test::updater {

// The fields of a FIS directory entry (VEXO_FIS_DIR_ENTRY) that the tests set and compare.
struct FisEntry {
	std::string name;
	uint32_t base = 0;
	uint32_t size = 0;
	uint32_t datalen = 0;
	bool operator==(const FisEntry &) const = default;
};

inline std::ostream &operator<<(std::ostream &os, const FisEntry &e)
{
	return os << "{" << e.name << " base=0x" << std::hex << e.base << " size=0x" << e.size << " datalen=0x"
		  << e.datalen << std::dec << "}";
}

// n bytes of a pattern that differs from seed to seed and from block to block.
inline std::string pattern(char seed, size_t n)
{
	std::string s(n, '\0');
	uint32_t x = 2654435761u * static_cast<unsigned char>(seed) + 1;
	for (size_t i = 0; i < n; i++) {
		x = x * 1103515245u + 12345u;
		s[i] = static_cast<char>(x >> 16);
	}
	return s;
}

inline std::string padded(const std::string &data, size_t size)
{
	std::string s = data.substr(0, size);
	s.resize(size, '\xff');
	return s;
}

inline std::vector<FisEntry> parse_fis(const std::string &dir)
{
	std::vector<FisEntry> out;
	VEXO_FIS_DIR_ENTRY e;
	for (size_t off = 0; off + sizeof e <= dir.size(); off += sizeof e) {
		std::memcpy(&e, dir.data() + off, sizeof e);
		if (static_cast<unsigned char>(e.name[0]) == 0xFF)
			break;
		out.push_back({std::string(e.name, strnlen(e.name, sizeof e.name)), e.flashBase, e.size, e.dataLength});
	}
	return out;
}

struct Flash {
	static constexpr uint32_t kBlock = 0x4000; // erase block of every partition

	struct Part {
		std::string device;
		FisEntry entry;
		std::string data; // the image; the rest of the partition is erased (0xFF)
	};

	// The default layout (blocks of 16 KiB): RedBoot 4 blocks with 1 spare, zImage 8 with 1,
	// rd.gz 6 with 2, then the fixed vendor, RedBoot Config and FIS Directory of 1 block each.
	std::vector<Part> parts = {
		make("/dev/mtd0", "RedBoot", 0x00000, 4, pattern('B', 40000)),
		make("/dev/mtd1", "zImage", 0x10000, 8, pattern('K', 100000)),
		make("/dev/mtd2", "rd.gz", 0x30000, 6, pattern('R', 50000)),
		make("/dev/mtd3", "vendor", 0x48000, 1, pattern('V', 100)),
		make("/dev/mtd4", "RedBoot Config", 0x4C000, 1, pattern('C', 4096)),
		make("/dev/mtd5", "FIS Directory", 0x50000, 1, ""),
	};
	// Directory entries of no partition device (after the others).
	std::vector<FisEntry> extraEntries;
	// Further options of every partition's emulated device (" nolock": a chip without locking).
	std::string deviceOptions;

	static Part make(const std::string &dev, const std::string &name, uint32_t base, uint32_t blocks,
			 const std::string &data)
	{
		return {dev, {name, base, blocks * kBlock, static_cast<uint32_t>(data.size())}, data};
	}

	Part &part(const std::string &name)
	{
		for (auto &p : parts)
			if (p.entry.name == name)
				return p;
		throw std::out_of_range(name);
	}

	std::vector<FisEntry> entries() const
	{
		std::vector<FisEntry> out;
		for (auto &p : parts)
			out.push_back(p.entry);
		out.insert(out.end(), extraEntries.begin(), extraEntries.end());
		return out;
	}

	// The bytes of the FIS directory device for these entries.
	static std::string directory(const std::vector<FisEntry> &entries, size_t size)
	{
		std::string dir;
		for (auto &e : entries) {
			VEXO_FIS_DIR_ENTRY entry{};
			std::memcpy(entry.name, e.name.data(), std::min(e.name.size(), sizeof entry.name));
			entry.flashBase = entry.memBase = e.base;
			entry.size = e.size;
			entry.dataLength = e.datalen;
			dir.append(reinterpret_cast<const char *>(&entry), sizeof entry);
		}
		return padded(dir, size);
	}

	// The bytes of each device, by device path.
	std::vector<std::pair<std::string, std::string>> images() const
	{
		std::vector<std::pair<std::string, std::string>> out;
		for (auto &p : parts)
			out.emplace_back(p.device, p.entry.name == "FIS Directory" ? directory(entries(), p.entry.size)
										: padded(p.data, p.entry.size));
		return out;
	}

	void lay(testkit::Sandbox &sb) const
	{
		for (auto &[dev, bytes] : images())
			sb.dev_file(dev, bytes);
	}

	std::string kemu() const
	{
		std::string lines;
		for (auto &p : parts)
			lines += "mtd " + p.device + " erase=" + std::to_string(kBlock) + " type=nor" + deviceOptions + "\n";
		return lines;
	}

	// What a device holds after a run.
	static std::string read(const testkit::Sandbox &sb, const std::string &dev)
	{
		return sb.read("/.testkit" + dev);
	}
};

} // namespace vexo::test::updater
