// Mount-table lines: any text read as a mount table the way the volume functions read
// "/proc/mounts". A mount is read-only exactly when its options begin with "ro" or hold
// "corrupt"; every type name maps to a known type or to none.
#include <cstdio>
#include <cstring>
#include <mntent.h>

#include "harness.hpp"
#include "volume/volume_internal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	std::string text(reinterpret_cast<const char *>(data), size);
	FILE *fp = ::fmemopen(text.data(), text.size() + 1, "r");
	if (!fp)
		return 0;
	mntent ent{};
	char buf[4096];
	while (const mntent *m = ::getmntent_r(fp, &ent, buf, sizeof buf)) {
		const bool ro = std::strncmp(m->mnt_opts, "ro", 2) == 0 || std::strstr(m->mnt_opts, "corrupt");
		FUZZ_CHECK(vexo::volume::mount_is_read_only(m->mnt_opts) == ro);
		const int idx = vexo::volume::fs_type_name_index(m->mnt_type);
		FUZZ_CHECK(idx >= -1 && idx < static_cast<int>(vexo::volume::kFsTypeCount));
		if (idx >= 0)
			FUZZ_CHECK(std::strncmp(vexo::volume::kFsTypeNames[idx], m->mnt_type, 10) == 0);
		vexo::volume::fs_type_bit(m->mnt_type);
		const int type = vexo::volume::fs_type_of_mount(m->mnt_type, 0, m->mnt_freq & 1);
		FUZZ_CHECK(type >= -1);
	}
	std::fclose(fp);
	return 0;
}
