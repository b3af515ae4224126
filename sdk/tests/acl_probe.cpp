// Resolves account names as ACL entries do, inside a sandbox, for the tests outside that lay
// the domain-name module:
//   acl_probe TYPE NAME...   VEXOACLAceNameToID, one line "<name> rc=<rc> id=<id> err=0x<code>"
#include <cstdio>
#include <cstdlib>

#include "vexocore/error.h"
#include "vexosdk/acl.h"

int main(int argc, char **argv)
{
	if (argc < 3)
		return 2;
	const int type = std::atoi(argv[1]);
	for (int i = 2; i < argc; i++) {
		int id = 0;
		VLIBCErrSet(0);
		const int rc = VEXOACLAceNameToID(type, argv[i], &id);
		std::printf("%s rc=%d id=%d err=0x%04X\n", argv[i], rc, id, VLIBCErrGet());
	}
	return 0;
}
