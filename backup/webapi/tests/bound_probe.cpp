// Calls the shared libraries as the backup module does and prints what they answer, for tests
// that lay the system's files of a sandbox from outside.
//   bound_probe fstype PATH           VEXOGetFSType(PATH, 0)
//   bound_probe ports LOW HIGH KIND   VEXONetGetPortUsedInRange with room for 16 ports
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vexosdk/net.h"
#include "vexosdk/volume.h"

int main(int argc, char **argv)
{
	if (argc == 3 && std::strcmp(argv[1], "fstype") == 0) {
		std::printf("%d\n", VEXOGetFSType(argv[2], 0));
		return 0;
	}
	if (argc == 5 && std::strcmp(argv[1], "ports") == 0) {
		int ports[16];
		int n = 16;
		const int rc = VEXONetGetPortUsedInRange(ports, &n, std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]));
		std::printf("rc=%d", rc);
		for (int i = 0; rc == 0 && i < n; ++i)
			std::printf(" %d", ports[i]);
		std::printf("\n");
		return 0;
	}
	std::fprintf(stderr, "usage: bound_probe fstype PATH | ports LOW HIGH KIND\n");
	return 2;
}
