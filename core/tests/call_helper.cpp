// Calls the library inside a sandbox for the tests that need the system's programs (fakes):
//   emit <event> <bWait> [KEY=VALUE...]   VEXOSyseventEmit: "emit=<rc>"
//   verify <dir> <bNeedTrailer>           VEXODirChecksumVerify: "verify=0x<code>"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexocore/checksum.h"
#include "vexocore/sysevent.h"

int main(int argc, char **argv)
{
	if (argc >= 4 && std::strcmp(argv[1], "emit") == 0) {
		VLIBSZHASH *pHash = nullptr;
		if (argc > 4)
			pHash = VLIBCSzHashAlloc(0);
		for (int i = 4; i < argc; i++) {
			const std::string pair = argv[i];
			const size_t eq = pair.find('=');
			VLIBCSzHashSetValue(&pHash, pair.substr(0, eq).c_str(), pair.substr(eq + 1).c_str());
		}
		std::printf("emit=%d\n", VEXOSyseventEmit(argv[2], pHash, std::atoi(argv[3])));
		VLIBCSzHashFree(pHash);
		return 0;
	}
	if (argc == 4 && std::strcmp(argv[1], "verify") == 0) {
		std::printf("verify=0x%04X\n", VEXODirChecksumVerify(argv[2], std::atoi(argv[3])));
		return 0;
	}
	std::fprintf(stderr, "usage: call_helper emit EVENT WAIT [K=V...] | verify DIR NEED\n");
	return 2;
}
