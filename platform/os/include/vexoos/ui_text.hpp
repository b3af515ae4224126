// Texts of the web interface: HTML-safe names and the display names of volumes.
#pragma once

#include <string>

namespace WebUtils {

// The text with "&", "<", ">", '"' and "'" written as HTML entities; with spaces, blanks also
// become "&nbsp;".
std::string EncodeHtml(const std::string &text, bool spaces);

} // namespace WebUtils

namespace Volume {

// The name the interface shows for a volume path: "/volume1" is "Volume 1", "/volumeUSB2/..."
// is "USB Disk 2", "/volumeSATA1/..." is "eSATA Disk 1"; any other path is shown as it is.
std::string ToUIUsbSataVolumeStr(const std::string &volumePath);

} // namespace Volume
