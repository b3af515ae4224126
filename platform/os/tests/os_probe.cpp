// Runs one stand-in inside a sandbox and prints what it answered:
//   os_probe join SEP [ITEM...]        VLIBCStrJoin ("null" as SEP: a NULL separator)
//   os_probe locations                 VEXOVolumeSupportLocGet
//   os_probe tmp SHAREBIN SIZE         VEXOShareTmpPathGet
//   os_probe volumes MASK [first]      VEXOMountVolAllEnum
//   os_probe b64 TEXT                  SzBase64EncodeBuffer
//   os_probe copy SRC DST              VEXOFileCopy
//   os_probe keys FILE SEP             VLIBCFileGetKeys (the pairs in key order)
// Each prints "rc=<result>", with " err=0x<code>" after a failure, then what it produced.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexocore/error.h"
#include "vexocore/szlist.h"
#include "vexocore/szhash.h"
#include "vexoos/file.h"
#include "vexoos/str.h"
#include "vexoos/volume.h"

namespace {

void print_rc(int rc)
{
	std::printf("rc=%d", rc);
	if (rc < 0)
		std::printf(" err=0x%04X", VLIBCErrGet());
	std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2)
		return 2;
	const std::string op = argv[1];
	if (op == "join" && argc >= 3) {
		VLIBSZLIST *list = VLIBCSzListAlloc(512);
		for (int i = 3; i < argc; i++)
			VLIBCSzListPush(&list, argv[i]);
		char *out = nullptr;
		const int rc = VLIBCStrJoin(list, std::strcmp(argv[2], "null") ? argv[2] : nullptr, &out);
		print_rc(rc);
		if (out)
			std::printf("[%s]\n", out);
		std::free(out);
		VLIBCSzListFree(list);
		return 0;
	}
	if (op == "locations") {
		std::printf("%d\n", VEXOVolumeSupportLocGet());
		return 0;
	}
	if (op == "tmp" && argc == 4) {
		char buf[4096] = "";
		const int rc = VEXOShareTmpPathGet(argv[2], buf, std::atoi(argv[3]));
		print_rc(rc);
		if (rc == 0)
			std::printf("%s\n", buf);
		return 0;
	}
	if (op == "volumes" && argc >= 3) {
		VEXOMOUNTVOLINFO *list = VEXOMountVolAllEnum(argc > 3 ? "first" : nullptr,
							     static_cast<int>(std::strtol(argv[2], nullptr, 0)), 0);
		for (const VEXOMOUNTVOLINFO *v = list; v; v = v->next)
			std::printf("%s loc=%d\n", v->mountPoint, v->location);
		VEXOMountVolInfoFree(list);
		return 0;
	}
	if (op == "b64" && argc == 3) {
		char *text = SzBase64EncodeBuffer(argv[2], static_cast<int>(std::strlen(argv[2])));
		std::printf("%s\n", text ? text : "null");
		std::free(text);
		return 0;
	}
	if (op == "copy" && argc == 4) {
		print_rc(VEXOFileCopy(argv[2], argv[3]));
		return 0;
	}
	if (op == "keys" && argc == 4) {
		VLIBSZHASH *hash = nullptr;
		const int rc = VLIBCFileGetKeys(argv[2], argv[3], &hash);
		print_rc(rc);
		VLIBSZLIST *keys = VLIBCSzListAlloc(512);
		if (rc >= 0 && VLIBCSzHashEnumKey(hash, &keys) >= 0) {
			VLIBCSzListSortItems(keys, 1);
			for (int i = 0; i < keys->nItem; i++)
				std::printf("%s=[%s]\n", VLIBCSzListGet(keys, i), VLIBCSzHashGetValue(hash, VLIBCSzListGet(keys, i)));
		}
		VLIBCSzListFree(keys);
		VLIBCSzHashFree(hash);
		return 0;
	}
	return 2;
}
