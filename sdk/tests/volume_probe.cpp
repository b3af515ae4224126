// Runs one volume or file-system function inside a sandbox and prints what it answered, for
// the tests outside that lay the mount table, statfs facts and the volume table:
//   volume_probe fsinfo PATH...        FSInfoGetAll
//   volume_probe fsinfo1 PATH          FSInfoGet
//   volume_probe fstype PATH|- [CWD]   VEXOGetFSType (with CWD: chdir there, useCwd set)
//   volume_probe avail PATH            VEXOFSGetFSAvailSize
//   volume_probe pathenum [PREFIX [FLAGS]]
//   volume_probe inmount PATH | ismnt DIR [CWD]
//   volume_probe voltab                VEXOVolumeTableEnum (rows in list order)
//   volume_probe volenum [first] [FLAGS]
//   volume_probe volget PATH
//   volume_probe brick PATH            VEXOVolumeIsUsedByGlusterfs
//   volume_probe unmount KINDS BITS    VEXOFSIsoRemoteUnmountHomeMp
// Each prints "rc=<result>", with " err=0x<code>" after a failure that left a code, then one
// line per record.
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "vexocore/error.h"
#include "vexosdk/volume.h"

namespace {

void print_rc(long long rc)
{
	std::printf("rc=%lld", rc);
	if (rc < 0 && VLIBCErrGet())
		std::printf(" err=0x%04X", VLIBCErrGet());
	std::printf("\n");
}

void print_fs(const FS_INFO *f)
{
	if (!f) {
		std::printf("null\n");
		return;
	}
	std::printf("%s dev=%s avail=%" PRIu64 " total=%" PRIu64 " state=%d type=%d\n", f->path, f->device,
		    f->availBytes, f->totalBytes, f->state, f->fsType);
}

void print_vol(const VEXOMOUNTVOLINFO *v)
{
	std::printf("vol=%d loc=%d cnr=%d type=%d dev=%s mounted=%d mnt=%s avail=%" PRIu64 " total=%" PRIu64
		    " writable=%d\n",
		    v->volumeNumber, v->location, v->container, v->fsType, v->device, v->mounted, v->mountPoint,
		    v->availBytes, v->totalBytes, v->writable);
}

long number(const char *s)
{
	return std::strtol(s, nullptr, 0);
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2)
		return 2;
	const std::string cmd = argv[1];
	const char *a = argc > 2 ? argv[2] : nullptr;
	const char *b = argc > 3 ? argv[3] : nullptr;

	if (cmd == "fsinfo") {
		VLIBSZLIST *list = VLIBCSzListAlloc(0);
		for (int i = 2; i < argc; i++)
			VLIBCSzListPush(&list, argv[i]);
		FS_INFO **infos = nullptr;
		int rc = FSInfoGetAll(list, &infos);
		print_rc(rc);
		for (int i = 0; infos && i < list->nItem; i++) {
			print_fs(infos[i]);
			FSInfoFree(infos[i]);
		}
		std::free(infos);
		VLIBCSzListFree(list);
	} else if (cmd == "fsinfo1" && a) {
		FS_INFO *info = nullptr;
		print_rc(FSInfoGet(a, &info));
		print_fs(info);
		FSInfoFree(info);
	} else if (cmd == "fstype" && a) {
		if (b && ::chdir(b) != 0)
			return 3;
		print_rc(VEXOGetFSType(std::strcmp(a, "-") == 0 ? nullptr : a, b != nullptr));
	} else if (cmd == "avail" && a) {
		std::printf("%" PRIu64 "\n", VEXOFSGetFSAvailSize(a));
	} else if (cmd == "pathenum") {
		VLIBSZLIST *list = VLIBCSzListAlloc(0);
		VEXOFS_PATH_FILTER f = {a, b ? static_cast<int>(number(b)) : 0};
		print_rc(VEXOFSPathEnum(a ? &f : nullptr, &list));
		for (int i = 0; i < list->nItem; i++)
			std::printf("%s\n", list->pszItem[i]);
		VLIBCSzListFree(list);
	} else if (cmd == "inmount" && a) {
		print_rc(VEXOFSIsInMountTable(a));
	} else if (cmd == "ismnt" && a) {
		if (b && ::chdir(b) != 0)
			return 3;
		print_rc(VEXOFSDirIsMntPoint(a));
	} else if (cmd == "voltab") {
		VEXOVOLTABROW *rows = nullptr;
		print_rc(VEXOVolumeTableEnum(&rows, nullptr, nullptr));
		std::printf("err=0x%04X\n", VLIBCErrGet());
		while (rows) {
			std::printf("%s %s status=%d task=%d cnr=%d loc=%d\n", rows->szDevPath, rows->szMountPoint,
				    rows->status, rows->task, rows->container, rows->location);
			VEXOVOLTABROW *next = rows->next;
			std::free(rows);
			rows = next;
		}
	} else if (cmd == "volenum") {
		VEXOMOUNTVOLINFO *list =
			VEXOMountVolInfoEnum(a && std::strcmp(a, "first") == 0 ? "" : nullptr, b ? static_cast<int>(number(b)) : 0);
		print_rc(list ? 0 : -1);
		for (VEXOMOUNTVOLINFO *v = list; v; v = v->next)
			print_vol(v);
		VEXOMountVolInfoFree(list);
	} else if (cmd == "volget" && a) {
		VEXOMOUNTVOLINFO v;
		std::memset(&v, 0xA5, sizeof v);
		int rc = VEXOMountVolInfoGet(a, &v);
		print_rc(rc);
		if (rc == 0)
			print_vol(&v);
		else
			std::printf("writable=%d\n", v.writable);
	} else if (cmd == "brick" && a) {
		print_rc(VEXOVolumeIsUsedByGlusterfs(a));
	} else if (cmd == "unmount" && a && b) {
		print_rc(VEXOFSIsoRemoteUnmountHomeMp(static_cast<unsigned>(number(a)), static_cast<unsigned>(number(b))));
	} else {
		return 2;
	}
	return 0;
}
