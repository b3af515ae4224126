/*
 * Translates between the forms a file-system type takes: statfs magic number, mount-table name,
 * small type code and selection bit. The type code is also the index into the name table, so the
 * magic switch, the name checks and the table have to agree. The rest reads mount options, cuts
 * paths, frees row chains and reports a mount table that did not open.
 */
#include "volume/volume_internal.h"

#include <cstdlib>
#include <cstring>

#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexosdk/volume.h"

namespace vexo::volume {

bool MountTable::opened_or_log(const char *file, int line) const
{
	if (is_open())
		return true;
	// %m prints the errno of this moment, so no call that may change errno belongs between opening
	// the table and this check.
	VLOG_AS(LOG_ERR, file, line, "Failed to open /proc/mounts, errno=%m");
	VLIBCErrSetEx(VLIBC_ERR_OPEN, file, line);
	return false;
}

// The position of a name is its type code, so entries cannot be reordered. "glusterfs" with its
// terminator fills the 10 bytes exactly.
const char kFsTypeNames[kFsTypeCount][10] = {"vfat", "ext3",      "ext4",  "btrfs", "zfs",
					     "ntfs", "cifs",      "hfsplus", "iso9660", "udf",
					     "glusterfs", "ubifs", "gvfs"};

int fs_type_of_magic(uint32_t magic)
{
	switch (magic) {
	case 0x4D44: return 0;      // vfat
	case 0xEF53:                // ext2/3/4: the mount table tells ext4 apart
	case 0x6969:                // nfs
	case 0x01021994: return 1;  // tmpfs
	case 0x9123683E: return 3;  // btrfs
	case 0x2FC12FC1: return 4;  // zfs
	case 0x5346544E:            // ntfs
	case 0x65735546: return 5;  // FUSE: ntfs-3g unless the mount table names another
	case 0xFF534D42: return 6;  // cifs
	case 0x482B: return 7;      // hfsplus
	case 0x9660: return 8;      // iso9660
	case 0x15013346: return 9;  // udf
	case 0x24051905: return 11; // ubifs
	default: return -1;
	}
}

// Names are compared before the magic because FUSE mounts share one number: by magic alone
// "fuse.glusterfs" would come out as 5, ntfs.
int fs_type_of_mount(const char *mntType, uint32_t magic, bool withGvfs)
{
	if (std::strcmp(mntType, "ext4") == 0)
		return 2;
	if (std::strcmp(mntType, "fuse.glusterfs") == 0)
		return 10;
	if (withGvfs && std::strcmp(mntType, "fuse.gvfsd-fuse") == 0)
		return 12;
	return fs_type_of_magic(magic);
}

// Whole names are compared, so "fuse.glusterfs" gives -1 although "glusterfs" is in the table.
int fs_type_name_index(const char *mntType)
{
	for (int i = 0; i < kFsTypeCount; i++)
		if (std::strcmp(mntType, kFsTypeNames[i]) == 0)
			return i;
	return -1;
}

// The bits do not follow the type codes: btrfs has code 3 but bit 0x200.
unsigned fs_type_bit(const char *mntType)
{
	static const struct {
		const char *name;
		unsigned bit;
	} kBits[] = {{"vfat", 0x2},   {"ext3", 0x4},     {"ext4", 0x8},   {"ntfs", 0x10},
		     {"cifs", 0x20},  {"hfsplus", 0x40}, {"iso9660", 0x80}, {"udf", 0x100},
		     {"btrfs", 0x200}, {"zfs", 0x400}};
	for (auto &b : kBits)
		if (std::strcmp(mntType, b.name) == 0)
			return b.bit;
	return 0;
}

void free_rows(VEXOVOLTABROW *row)
{
	while (row) {
		VEXOVOLTABROW *next = row->next;
		std::free(row);
		row = next;
	}
}

// Only a leading "ro" counts, so "rw,errors=remount-ro" is not read-only.
bool mount_is_read_only(const char *options)
{
	return std::strncmp(options, "ro", 2) == 0 || std::strstr(options, "corrupt") != nullptr;
}

// Runs of slashes count as one. The path is shortened only after all n components are found, so it
// is unchanged on false: "/volumeUSB1/" with n 2 stays as it is.
bool cut_components(std::string &path, int n)
{
	size_t pos = 0;
	for (int i = 0; i < n; i++) {
		while (pos < path.size() && path[pos] == '/')
			pos++;
		if (pos == path.size())
			return false;
		pos = path.find('/', pos);
		if (pos == std::string::npos) {
			if (i + 1 < n)
				return false;
			pos = path.size();
		}
	}
	path.resize(pos);
	return true;
}

} // namespace vexo::volume
