// The legacy raw backup file "configbackup.qcf" of the first two backup versions: its head, the
// walk over its records, and the readers of its share and group records. Whatever the file
// holds, the walk ends, each record reads as a whole or fails, a reader never takes more than
// its record, and what it gives is whole: every share name and every group is there.
#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

#include "harness.hpp"
#include "vexobackup/confbkp_legacy.h"
#include "vexobackup/confbkp_share.h"
#include "vexocore/szlist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// The folder of a legacy backup: the raw file and, beside it, each record's payload file.
	const std::string dir = fuzz::scratch() + "/qcf";
	FUZZ_CHECK(::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST);
	fuzz::put_file(dir + "/" CONFBKP_V1_FILE_NAME, std::string_view(reinterpret_cast<const char *>(data), size));

	VEXO_CONFBKP *ctx = ConfBkpAllocV1V2(dir.c_str(), 1);
	if (!ctx)
		return 0;
	long command = 0;
	// Each record takes at least its 12-byte head: the walk cannot outlast the file.
	size_t records = 0;
	while (ConfBkpGetNextFd(ctx, &command) == 0) {
		FUZZ_CHECK(++records <= size / 12);
		if (command == CONFBKP_V1_CMD_SHARE) {
			VLIBSZLIST *names = VLIBCSzListAlloc(0);
			FUZZ_CHECK(names != nullptr);
			if (VEXOConfbkpShareEnum(ctx, &names) == 0)
				for (int i = 0; i < names->nItem; i++)
					FUZZ_CHECK(VLIBCSzListGet(names, i) != nullptr);
			VLIBCSzListFree(names);
		} else if (command == CONFBKP_V1_CMD_GROUP) {
			ConfBkpGroupInfo **groups = nullptr;
			int count = -1;
			if (ConfGroupAllocV1(ctx, &groups, &count) == 0) {
				FUZZ_CHECK(count >= 0);
				for (int i = 0; i < count; i++)
					FUZZ_CHECK(groups[i] && groups[i]->name && groups[i]->description && groups[i]->pMembers);
				ConfGroupFreeV1(groups, count);
			}
		}
	}
	FUZZ_CHECK(VEXOConfbkpClose(ctx) == 0);
	std::free(ctx);
	return 0;
}
