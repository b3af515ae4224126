// Runs one engine function inside a sandbox and prints what it answered, for the tests outside
// that lay the volumes:
//   confbkp_probe space MIB     VEXOBkpFindAvailSpace
// It prints "rc=<result>" and, on success, the folder found.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "vexobackup/confbkp_util.h"

int main(int argc, char **argv)
{
	if (argc != 3 || std::string(argv[1]) != "space")
		return 2;
	char buf[4096] = "";
	const int rc = VEXOBkpFindAvailSpace(buf, sizeof buf, std::strtoull(argv[2], nullptr, 0));
	std::printf("rc=%d\n", rc);
	if (rc == 0)
		std::printf("%s\n", buf);
	return 0;
}
