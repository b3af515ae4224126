// The appliance's "nanddump -l <length> -f <output> <device>": copies the first length bytes of
// the MTD device, rounded up to whole pages of its write size (at most the device), into the
// output file.
#include <vector>

#include "flash_tool.hpp"

int main(int argc, char **argv)
{
	const char *prog = "nanddump";
	if (argc != 6 || std::strcmp(argv[1], "-l") != 0 || std::strcmp(argv[3], "-f") != 0)
		flash_tool::usage(prog, "-l <length> -f <output> <device>");
	char *end = nullptr;
	errno = 0;
	const unsigned long long length = std::strtoull(argv[2], &end, 0);
	if (errno || !end || *end || argv[2][0] == '-')
		flash_tool::usage(prog, "-l <length> -f <output> <device>");
	mtd_info_user info;
	int dev = flash_tool::open_mtd(prog, argv[5], O_RDONLY, info);
	unsigned long long want = (length + info.writesize - 1) / info.writesize * info.writesize;
	if (want > info.size)
		want = info.size;
	int out = ::open(argv[4], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (out < 0)
		flash_tool::die(prog, std::string("open ") + argv[4]);
	std::vector<char> buf(1 << 16);
	for (unsigned long long off = 0; off < want;) {
		size_t n = static_cast<size_t>(std::min<unsigned long long>(buf.size(), want - off));
		size_t got = flash_tool::read_full(prog, dev, buf.data(), n, static_cast<off_t>(off), std::string("read ") + argv[5]);
		if (got != n) {
			errno = EIO;
			flash_tool::die(prog, std::string("short read of ") + argv[5]);
		}
		flash_tool::write_all(prog, out, buf.data(), n, static_cast<off_t>(off), std::string("write ") + argv[4]);
		off += n;
	}
	if (::close(out) != 0)
		flash_tool::die(prog, std::string("close ") + argv[4]);
	::close(dev);
	return 0;
}
