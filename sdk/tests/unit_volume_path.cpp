/*
 * Checks the two parsers that find the volume in a path by its text. VolumePathParse yields a
 * number and a location and answers 1 for a match, 0 for none and -1 for a null argument.
 * VolumePathParseEx yields the volume's own path and a location, and answers 0 for a match and -1
 * otherwise. The two accept different paths: "/volumeUSB1" is enough for the first, while the
 * second also wants the share below it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "vexocore/error.h"
#include "vexosdk/volume.h"

namespace vexo::test::sdk {

namespace {

TEST(VolumePathParse, PrefixGivesLocationAndDigitsTheNumber)
{
	// A prefix without digits is a match with number 0, so the number alone does not tell a match
	// from a miss. Digits too large for an int, as in 99999999999, make the path no volume.
	const struct {
		const char *path;
		int result, number, location;
	} kCases[] = {
		{"/volume", 1, 0, VEXO_VOL_LOC_INTERNAL},
		{"/volume1", 1, 1, VEXO_VOL_LOC_INTERNAL},
		{"/volume12/share/dir", 1, 12, VEXO_VOL_LOC_INTERNAL},
		{"/volume3/", 1, 3, VEXO_VOL_LOC_INTERNAL},
		{"/volumeX2/share", 1, 2, VEXO_VOL_LOC_EUNIT},
		{"/volumeX", 1, 0, VEXO_VOL_LOC_EUNIT},
		{"/volumeUSB1/usbshare", 1, 1, VEXO_VOL_LOC_USB},
		{"/volumeUSB", 1, 0, VEXO_VOL_LOC_USB},
		{"/volumeSATA2/satashare1-1", 1, 2, VEXO_VOL_LOC_SATA},
		{"/volumeSATA/satashare", 1, 0, VEXO_VOL_LOC_SATA},
		{"/volumeGluster3/brick", 1, 3, VEXO_VOL_LOC_GLUSTER},
		// only digits may follow "/volume" and "/volumeX"
		{"/volumes", 0, 0, 0},
		{"/volume1a", 0, 0, 0},
		{"/volumeXa/share", 0, 0, 0},
		{"/volume1.snap_2", 0, 0, 0},
		{"/volume99999999999", 0, 0, 0},
		{"/tmp", 0, 0, 0},
		{"volume1", 0, 0, 0},
		{"", 0, 0, 0},
	};
	for (auto &c : kCases) {
		// The number starts at -7, which no row expects, so a match that leaves it unset fails.
		// Refused rows compare the result only.
		VOLUME_PATH_INFO out = {-7, -7};
		EXPECT_EQ(VolumePathParse(c.path, &out), c.result) << c.path;
		if (c.result == 1) {
			EXPECT_EQ(out.volumeNumber, c.number) << c.path;
			EXPECT_EQ(out.location, c.location) << c.path;
		}
	}
}

TEST(VolumePathParseEx, PatternsInOrder)
{
	// The more specific pattern has to be tried first: "/volume1.snap_3" would otherwise stop at
	// "/volume1", which is what "/volume1.snap_x" falls back to. Trailing text is tolerated here,
	// so "/volume12abc" gives "/volume12", though VolumePathParse refuses "/volume1a". A null
	// volume marks a path that must be refused.
	const struct {
		const char *path, *volume;
		int location;
	} kCases[] = {
		{"/volume1.snap_3/share/a", "/volume1.snap_3", VEXO_VOL_LOC_INTERNAL},
		{"/volume1/share/a", "/volume1", VEXO_VOL_LOC_INTERNAL},
		{"/volume1", "/volume1", VEXO_VOL_LOC_INTERNAL},
		{"/volume12abc", "/volume12", VEXO_VOL_LOC_INTERNAL}, // the first conversion suffices
		{"/volume1.snap_x/share", "/volume1", VEXO_VOL_LOC_INTERNAL},
		{"/volumeGluster2/brick", "/volumeGluster2", VEXO_VOL_LOC_GLUSTER},
		{"/volumeX1/share", "/volumeX1", VEXO_VOL_LOC_EUNIT},
		{"/volumeUSB1/usbshare1-2/dir", "/volumeUSB1/usbshare1-2", VEXO_VOL_LOC_USB},
		{"/volumeUSB1/usbshare/x", "/volumeUSB1/usbshare", VEXO_VOL_LOC_USB},
		{"/volumeUSB1/usbshare", "/volumeUSB1/usbshare", VEXO_VOL_LOC_USB},
		{"/volumeSATA1/satashare2-3/x", "/volumeSATA1/satashare2-3", VEXO_VOL_LOC_SATA},
		{"/volumeSATA1/satashare/x", "/volumeSATA1/satashare", VEXO_VOL_LOC_SATA},
		{"/volumeSATA/satashare4-5/x", "/volumeSATA/satashare4-5", VEXO_VOL_LOC_SATA},
		{"/volumeSATA/satashare", "/volumeSATA/satashare", VEXO_VOL_LOC_SATA},
		{"/volumeSATA/satashareX", "/volumeSATA/satashare", VEXO_VOL_LOC_SATA},
		{"/tmp", nullptr, 0},
		{"/volumeUSB1", nullptr, 0},
		{"/volumeUSB1/other/x", nullptr, 0},
		{"/volumeUSB1/usbshare1/x", nullptr, 0},
		{"/volumeSATA/other", nullptr, 0},
	};
	for (auto &c : kCases) {
		VOLUME_PATH_INFO_EX out = {};
		int rc = VolumePathParseEx(c.path, &out);
		if (!c.volume) {
			EXPECT_EQ(rc, -1) << c.path;
			continue;
		}
		EXPECT_EQ(rc, 0) << c.path;
		EXPECT_STREQ(out.szVolumePath, c.volume) << c.path;
		EXPECT_EQ(out.location, c.location) << c.path;
	}
}

TEST(VolumePathParseEx, LongItemsAreCutNotOverrun)
{
	// The thousand characters stand where the share name belongs and do not match it, so the path
	// is refused however long that part is.
	std::string longShare = "/volumeUSB1/" + std::string(1000, 'u') + "/x";
	VOLUME_PATH_INFO_EX out = {};
	EXPECT_EQ(VolumePathParseEx(longShare.c_str(), &out), -1);
	// The snapshot number has 301 digits and the call still succeeds. The length check then shows
	// that the stored path ends inside its buffer.
	std::string longSnap = "/volume1.snap_1" + std::string(300, '0') + "/x";
	EXPECT_EQ(VolumePathParseEx(longSnap.c_str(), &out), 0);
	EXPECT_LT(std::strlen(out.szVolumePath), sizeof out.szVolumePath);
}

TEST(VolumePathParse, NullArgumentsAreBadParameters)
{
	VOLUME_PATH_INFO info;
	VOLUME_PATH_INFO_EX ex = {};
	VLIBCErrSet(0);
	EXPECT_EQ(VolumePathParse(nullptr, &info), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	EXPECT_EQ(VolumePathParse("/volume1", nullptr), -1);
	// Cleared again so that the code left by the calls above cannot pass for one set by
	// VolumePathParseEx.
	VLIBCErrSet(0);
	EXPECT_EQ(VolumePathParseEx(nullptr, &ex), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	VLIBCErrSet(0);
	// The result is -1 here as for a null argument, so a caller has to clear the error code
	// beforehand and read it afterwards to tell the two apart.
	EXPECT_EQ(VolumePathParseEx("/tmp", &ex), -1);
	EXPECT_EQ(VLIBCErrGet(), 0); // no volume is not an error of the caller
}

} // namespace

} // namespace vexo::test::sdk
