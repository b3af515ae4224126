// The appliance's "nandwrite -p <device> <file>": writes the file from the start of the (erased)
// MTD device in pages of its write size, the last page padded with 0xFF (-p). A file larger
// than the device is refused before anything is written.
#include <sys/stat.h>
#include <vector>

#include "flash_tool.hpp"

int main(int argc, char **argv)
{
	const char *prog = "nandwrite";
	if (argc != 4 || std::strcmp(argv[1], "-p") != 0)
		flash_tool::usage(prog, "-p <device> <file>");
	mtd_info_user info;
	int dev = flash_tool::open_mtd(prog, argv[2], O_WRONLY, info);
	int in = ::open(argv[3], O_RDONLY | O_CLOEXEC);
	struct stat st;
	if (in < 0 || ::fstat(in, &st) != 0)
		flash_tool::die(prog, std::string("open ") + argv[3]);
	if (static_cast<uint64_t>(st.st_size) > info.size) {
		errno = ENOSPC;
		flash_tool::die(prog, std::string(argv[3]) + " does not fit " + argv[2]);
	}
	std::vector<char> page(info.writesize);
	for (off_t off = 0;; off += static_cast<off_t>(page.size())) {
		size_t n = flash_tool::read_full(prog, in, page.data(), page.size(), off, std::string("read ") + argv[3]);
		if (n == 0)
			break;
		std::memset(page.data() + n, 0xFF, page.size() - n);
		flash_tool::write_all(prog, dev, page.data(), page.size(), off, std::string("write ") + argv[2]);
		if (n < page.size())
			break;
	}
	::close(in);
	::close(dev);
	return 0;
}
