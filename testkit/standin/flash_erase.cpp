// The appliance's "flash_erase <device> 0 0": erases the whole MTD device, one erase block at a
// time (start 0, block count 0 meaning every block).
#include "flash_tool.hpp"

int main(int argc, char **argv)
{
	const char *prog = "flash_erase";
	if (argc != 4 || std::strcmp(argv[2], "0") != 0 || std::strcmp(argv[3], "0") != 0)
		flash_tool::usage(prog, "<device> 0 0");
	mtd_info_user info;
	int fd = flash_tool::open_mtd(prog, argv[1], O_RDWR, info);
	for (uint32_t start = 0; start < info.size; start += info.erasesize) {
		erase_info_user e{start, info.erasesize};
		if (::ioctl(fd, MEMERASE, &e) != 0)
			flash_tool::die(prog, "MEMERASE at " + std::to_string(start));
	}
	::close(fd);
	return 0;
}
