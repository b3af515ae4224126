/*
 * Tells whether a file system of a wanted type is mounted at a path or below it. The mount table
 * is read whole from /proc/mounts, and each line's mount point is decoded and compared with the
 * path as text, while its type name is turned into a bit and tested against the caller's mask. The
 * path is not resolved, so a link in it is compared as written. The first match ends the search
 * with 1; no match gives 0 and a failure -1.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexocore/diag.h"
#include "vexoos/volume.h"

namespace {

// The type bit of a mount table's type name; remote file systems count as CIFS.
int type_bit(const std::string &type)
{
	static const struct {
		const char *name;
		int bit;
	} kTypes[] = {{"vfat", VEXO_FSBIT_VFAT},       {"ext2", VEXO_FSBIT_EXT3},      {"ext3", VEXO_FSBIT_EXT3},
		      {"ext4", VEXO_FSBIT_EXT4},       {"ntfs", VEXO_FSBIT_NTFS},      {"fuseblk", VEXO_FSBIT_NTFS},
		      {"cifs", VEXO_FSBIT_CIFS},       {"smbfs", VEXO_FSBIT_CIFS},     {"nfs", VEXO_FSBIT_CIFS},
		      {"nfs4", VEXO_FSBIT_CIFS},       {"hfsplus", VEXO_FSBIT_HFSPLUS}, {"iso9660", VEXO_FSBIT_ISO9660},
		      {"udf", VEXO_FSBIT_UDF},         {"btrfs", VEXO_FSBIT_BTRFS},    {"zfs", VEXO_FSBIT_ZFS}};
	for (const auto &t : kTypes)
		if (type == t.name)
			return t.bit;
	// A type without a bit gives 0, which no mask can match, so such mounts are passed over.
	return 0;
}

// A mount table field with its octal escapes ("\040") decoded.
std::string unescaped(const char *field)
{
	std::string out;
	for (const char *p = field; *p; p++) {
		// Each digit test runs only if the one before it held, so a backslash near the end of the
		// field does not read past its NUL. "\040" gives 0 * 64 + 4 * 8 + 0 = 32, a space.
		if (p[0] == '\\' && p[1] >= '0' && p[1] <= '7' && p[2] >= '0' && p[2] <= '7' && p[3] >= '0' && p[3] <= '7') {
			out += static_cast<char>((p[1] - '0') * 64 + (p[2] - '0') * 8 + (p[3] - '0'));
			p += 3;
		} else {
			out += *p;
		}
	}
	return out;
}

} // namespace

extern "C" int VEXOFSHasMountPointType(const char *szPath, int fsTypeBits)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOFSHasMountPointType",
						     {vexo::os::arg(szPath), std::to_string(fsTypeBits)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szPath && szPath[0] == '/', -1);
		std::string table;
		if (!vexo::read_file("/proc/mounts", table)) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		std::string base = szPath;
		// Trailing slashes go, since mount points are compared without them; "/" itself stays.
		while (base.size() > 1 && base.back() == '/')
			base.pop_back();
		for (const std::string &line : vexo::split_lines(table)) {
			char dev[1024], mnt[1024], type[64];
			// The widths are one less than the arrays, which leaves room for the NUL.
			if (std::sscanf(line.c_str(), "%1023s %1023s %63s", dev, mnt, type) != 3)
				continue;
			const std::string at = unescaped(mnt);
			// The character after the prefix must be a slash, or "/volume10" would count as below
			// "/volume1". The root is excepted, as its own slash already ends the prefix.
			const bool below = at == base || (at.size() > base.size() && at.compare(0, base.size(), base) == 0 &&
							  (base == "/" || at[base.size()] == '/'));
			if (below && (type_bit(type) & fsTypeBits))
				return 1;
		}
		return 0;
	});
}
