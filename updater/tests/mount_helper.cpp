// The mount and umount commands of the updater's test appliances, through mount(2) and
// umount2(2) so that the kernel emulation's mounts of boot volumes apply:
//   mount_helper mount [-t <type>] <source> <dir>   (without -t: type "auto")
//   mount_helper umount [-f] <dir>
// Exit status 0, or 32 as the mount command's for a failure.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/mount.h>

int main(int argc, char **argv)
{
	if (argc >= 2 && std::strcmp(argv[1], "mount") == 0) {
		std::string type = "auto";
		int i = 2;
		if (argc >= 4 && std::strcmp(argv[2], "-t") == 0) {
			type = argv[3];
			i = 4;
		}
		if (argc - i == 2) {
			if (::mount(argv[i], argv[i + 1], type.c_str(), 0, nullptr) == 0)
				return 0;
			std::fprintf(stderr, "mount: %s on %s: %s\n", argv[i], argv[i + 1], std::strerror(errno));
			return 32;
		}
	} else if (argc >= 2 && std::strcmp(argv[1], "umount") == 0) {
		int i = argc >= 3 && std::strcmp(argv[2], "-f") == 0 ? 3 : 2;
		if (argc - i == 1) {
			if (::umount2(argv[i], MNT_FORCE) == 0)
				return 0;
			std::fprintf(stderr, "umount: %s: %s\n", argv[i], std::strerror(errno));
			return 32;
		}
	}
	std::fprintf(stderr, "usage: mount_helper mount [-t type] <source> <dir> | umount [-f] <dir>\n");
	return 1;
}
