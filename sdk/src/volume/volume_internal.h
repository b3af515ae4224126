// Shared internals of the volume and file-system functions: the file-system type tables, the
// mount-table reader and path helpers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mntent.h>
#include <string>

namespace vexo::volume {

inline constexpr char kMountTable[] = "/proc/mounts";
inline constexpr char kVolumeTable[] = "/run/vexostorage/volumetab";

// The type-name table: one name per file-system type code, in fields of 10 bytes.
inline constexpr int kFsTypeCount = 13;
extern const char kFsTypeNames[kFsTypeCount][10];

// The type code of a statfs magic number, or -1.
int fs_type_of_magic(uint32_t magic);
// The type code of a mount: "ext4" and the FUSE types the magic number cannot tell (with
// gvfs only when asked), else the magic's.
int fs_type_of_mount(const char *mntType, uint32_t magic, bool withGvfs);
// The index of a mount-table type name in the type-name table, or -1.
int fs_type_name_index(const char *mntType);
// The selection bit of a mount-table type name, or 0.
unsigned fs_type_bit(const char *mntType);

// The kernel's mount table, read line by line into a 4096-byte buffer.
class MountTable {
public:
	MountTable() : fp_(::setmntent(kMountTable, "re")) {}
	~MountTable()
	{
		if (fp_)
			::endmntent(fp_);
	}
	MountTable(const MountTable &) = delete;
	MountTable &operator=(const MountTable &) = delete;

	bool is_open() const { return fp_ != nullptr; }
	// Whether the table opened; when it did not, logs why and records 0x0900 in the name of
	// the caller's file and line.
	bool opened_or_log(const char *file, int line) const;
	// The next line, or null at the end.
	const mntent *next() { return ::getmntent_r(fp_, &ent_, buf_, sizeof buf_); }

private:
	FILE *fp_;
	mntent ent_{};
	char buf_[4096];
};

// Copies src into the field, cut to its size.
template <size_t N> void copy_field(char (&dst)[N], const char *src)
{
	size_t n = ::strnlen(src, N - 1);
	std::memcpy(dst, src, n);
	dst[n] = '\0';
}

// Frees a chain of volume table rows.
void free_rows(struct _tag_VEXOVOLTABROW *row);

// Whether the mount options begin with "ro" or contain "corrupt".
bool mount_is_read_only(const char *options);

// Keeps the first n components of the absolute path ("/volumeUSB1/usbshare1/dir" with n 2 is
// "/volumeUSB1/usbshare1"). False when it has fewer.
bool cut_components(std::string &path, int n);

} // namespace vexo::volume
