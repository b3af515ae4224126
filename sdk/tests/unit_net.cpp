// Address texts: the IPv4 address and mask checks, the prefix length and the subnet comparison.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "vexocore/error.h"
#include "vexosdk/net.h"

namespace vexo::test::sdk {

namespace {

TEST(NetAddress, HostAddresses)
{
	struct Case {
		const char *text;
		int ok;
	} cases[] = {
		{"192.168.1.1", 1}, {"1.0.0.0", 1},     {"223.255.255.255", 1}, {"127.0.0.1", 0}, {"224.0.0.1", 0},
		{"0.1.2.3", 0},     {"1.2.3", 0},       {"1.2.3.256", 0},       {"1.2.3.4.5", 0}, {"1.2.3.4x", 0},
		{"1..2.3", 0},      {"", 0},            {"01234567890123456789012345678901", 0},
	};
	for (const auto &c : cases) {
		// Cleared for each row, because an accepted address must leave the code at 0 and the code
		// of a refused row would otherwise carry over.
		VLIBCErrSet(0);
		EXPECT_EQ(VEXONetIsIPAddr(c.text), c.ok) << c.text;
		EXPECT_EQ(VLIBCErrGet(), c.ok ? 0 : VLIBC_ERR_BAD_IPV4) << c.text;
	}
	EXPECT_EQ(VEXONetIsIPAddr(nullptr), 0);
	int parts[4];
	// The result is the number of parts read, so a short text gives 3 rather than a failure, and
	// the fourth element is looked at only after the call that returned 4.
	EXPECT_EQ(VEXONetSepIP("10.20.30", parts), 3);
	EXPECT_EQ(VEXONetSepIP("10.20.30.40", parts), 4);
	EXPECT_EQ(parts[3], 40);
}

TEST(NetAddress, MasksAreContiguousAndRewritten)
{
	struct Case {
		const char *text;
		int ok;
		const char *after;
	} cases[] = {
		{"255.255.255.0", 1, "255.255.255.0"}, {"255.255.255.000", 1, "255.255.255.0"},
		{"255.255.255.255", 1, "255.255.255.255"}, {"128.0.0.0", 1, "128.0.0.0"},
		{"255.0.255.0", 0, "255.0.255.0"}, {"0.0.0.0", 0, "0.0.0.0"}, {"255.255.256.0", 0, "255.255.256.0"},
	};
	for (const auto &c : cases) {
		char buf[32];
		std::strcpy(buf, c.text);
		EXPECT_EQ(VEXONetIsIPMask(buf), c.ok) << c.text;
		EXPECT_STREQ(buf, c.after);
	}
	const int m24[4] = {255, 255, 255, 0}, m0[4] = {0, 0, 0, 0}, gap[4] = {255, 0, 255, 0}, big[4] = {256, 0, 0, 0};
	EXPECT_EQ(VEXONetCalMask(m24), 24);
	EXPECT_EQ(VEXONetCalMask(m0), 0);
	VLIBCErrSet(0);
	// A mask with a gap gives 0, the same result as the valid all-zero mask above; only the error
	// code tells the two apart.
	EXPECT_EQ(VEXONetCalMask(gap), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_IPV4);
	EXPECT_EQ(VEXONetCalMask(big), 0);
}

TEST(NetAddress, FamiliesAndSubnets)
{
	// The results are the Linux values of AF_INET (2) and AF_INET6 (10), with 0 for a text of
	// neither family.
	EXPECT_EQ(VEXONetIPFamilyGet("10.0.0.1"), 2);
	EXPECT_EQ(VEXONetIPFamilyGet("fe80::1"), 10);
	EXPECT_EQ(VEXONetIPFamilyGet("8.8.8.x"), 0);
	EXPECT_EQ(VEXONetIsSameSubnet("10.0.0.1", "10.0.0.9", "255.255.255.0"), 1);
	EXPECT_EQ(VEXONetIsSameSubnet("10.0.0.1", "10.0.1.9", "255.255.255.0"), 0);
	EXPECT_EQ(VEXONetIsSameSubnet("10.0.0.1", "10.0.0.9", "ffff:ffff::"), 0);
	// The mask covers the first four groups and the addresses first differ in the seventh, so they
	// match. In the next check the first group already differs.
	EXPECT_EQ(VEXONetIsSameSubnet("fd00::1", "fd00::2:1", "ffff:ffff:ffff:ffff::"), 1);
	EXPECT_EQ(VEXONetIsSameSubnet("fd00::1", "fd01::1", "ffff:ffff::"), 0);
	VLIBCErrSet(0);
	EXPECT_EQ(VEXONetIsSameSubnet(nullptr, "10.0.0.9", "255.0.0.0"), 0);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

} // namespace

} // namespace vexo::test::sdk
