// What the flash patch tests share: the run's progress lines, the flash's bytes by device, the
// directory read back, and the images the cases install.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "appliance.hpp"

namespace vexo::test::updater {

inline constexpr uint32_t B = Flash::kBlock;
inline const std::string kAfterFlash = "R:0:        ";
inline const std::string kPatchFailed = "P:-20:      ";
inline const std::string kBackup = kWorkDir + "/b@ckup";

inline bool logged_part(const std::vector<std::string> &lines, const std::string &part)
{
	for (auto &l : lines)
		if (l.find(part) != std::string::npos)
			return true;
	return false;
}

using Bytes = std::map<std::string, std::string>; // device -> content

inline Bytes flash_bytes(Appliance &a)
{
	Bytes out;
	for (auto &p : a.flash.parts)
		out[p.device] = Flash::read(a.sb, p.device);
	return out;
}

inline std::vector<FisEntry> directory(Appliance &a)
{
	return parse_fis(Flash::read(a.sb, "/dev/mtd5"));
}

// Devices compared one by one, so that a failure names the partition instead of printing
// megabytes.
inline void expect_flash(const Bytes &got, const Bytes &want)
{
	for (auto &[dev, bytes] : want) {
		ASSERT_TRUE(got.count(dev)) << dev;
		EXPECT_EQ(got.at(dev).size(), bytes.size()) << dev;
		EXPECT_TRUE(got.at(dev) == bytes) << dev << " differs";
	}
}

inline Bytes laid_bytes(const Flash &f)
{
	Bytes out;
	for (auto &[dev, bytes] : f.images())
		out[dev] = bytes;
	return out;
}

inline int erases_of(Appliance &a, const std::string &dev)
{
	int n = 0;
	for (auto &t : a.sb.kemu_trace())
		n += t.rfind("ioctl " + dev + " MEMERASE", 0) == 0;
	return n;
}

inline std::string new_image(char seed, size_t n)
{
	return pattern(seed, n);
}


inline const std::string kKernel = new_image('k', 120000); // 8 blocks: fits the 8 of zImage
inline const std::string kRamdisk = new_image('r', 70000);
inline const std::string kBigKernel = new_image('k', 8 * B + 1); // one block more than zImage has

} // namespace vexo::test::updater
