// The appliance's "cksum -o 3", which this machine's cksum lacks: for each file (or standard
// input) the CRC of the Ethernet polynomial without the length folded in, and the length:
//   cksum -o 3 [FILE...]      prints "<crc> <length> <file>" ("<crc> <length>" for input)
// A file that cannot be read is reported on standard error and makes the exit status 1. Holes
// of sparse files are summed as the zeros they read as, without reading them.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "testkit/crc32.hpp"

namespace {

// Adds the bytes of fd from off to end; false on a read error.
bool add_data(int fd, off_t off, off_t end, uint32_t &reg, uint64_t &len)
{
	static char buf[1 << 16];
	while (end < 0 || off < end) {
		size_t want = sizeof buf;
		if (end >= 0 && static_cast<off_t>(want) > end - off)
			want = static_cast<size_t>(end - off);
		ssize_t n = end >= 0 ? ::pread(fd, buf, want, off) : ::read(fd, buf, want);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return false;
		if (n == 0)
			break;
		reg = testkit::crc32::update(reg, buf, static_cast<size_t>(n));
		len += static_cast<uint64_t>(n);
		off += n;
	}
	return true;
}

bool sum_fd(int fd, uint32_t &crc, uint64_t &len)
{
	uint32_t reg = testkit::crc32::kStart;
	len = 0;
	const off_t size = ::lseek(fd, 0, SEEK_END);
	if (size < 0) { // a pipe: read it through
		if (!add_data(fd, 0, -1, reg, len))
			return false;
	} else {
		for (off_t off = 0; off < size;) {
			off_t data = ::lseek(fd, off, SEEK_DATA);
			if (data < 0)
				data = errno == ENXIO ? size : off; // only a hole is left, or no hole support
			if (data > off) {
				reg = testkit::crc32::zeros(reg, static_cast<uint64_t>(data - off));
				len += static_cast<uint64_t>(data - off);
				off = data;
				continue;
			}
			off_t hole = ::lseek(fd, off, SEEK_HOLE);
			if (hole < 0 || hole > size)
				hole = size;
			if (!add_data(fd, off, hole, reg, len))
				return false;
			off = hole;
		}
	}
	crc = testkit::crc32::finish(reg);
	return true;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 3 || std::strcmp(argv[1], "-o") != 0 || std::strcmp(argv[2], "3") != 0) {
		std::fprintf(stderr, "usage: cksum -o 3 [file ...]\n");
		return 1;
	}
	int rc = 0;
	uint32_t crc;
	uint64_t len;
	if (argc == 3) {
		if (!sum_fd(0, crc, len)) {
			std::fprintf(stderr, "cksum: stdin: %s\n", std::strerror(errno));
			return 1;
		}
		std::printf("%" PRIu32 " %" PRIu64 "\n", crc, len);
		return 0;
	}
	for (int i = 3; i < argc; i++) {
		int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
		if (fd < 0 || !sum_fd(fd, crc, len)) {
			std::fprintf(stderr, "cksum: %s: %s\n", argv[i], std::strerror(errno));
			rc = 1;
		} else {
			std::printf("%" PRIu32 " %" PRIu64 " %s\n", crc, len, argv[i]);
		}
		if (fd >= 0)
			::close(fd);
	}
	return rc;
}
