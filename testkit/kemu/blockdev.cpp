// Block devices ("blockdev <path> <bytes>" in the configuration): the fixture file at path (a
// Sandbox::dev_file such as /dev/md0) answers the block-device size requests, BLKGETSIZE64 with
// the configured size in bytes and BLKGETSIZE with it in 512-byte sectors. Each request is traced
// (op "ioctl") as "<path> BLKGETSIZE64" or "<path> BLKGETSIZE", and rules of op ioctl match
// "<path>:<REQUEST>".
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <linux/fs.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "kemu.h"

namespace {

struct Blockdev {
	kemu::FileId id;
	uint64_t bytes;
};

std::mutex g_mu;
std::vector<Blockdev> *g_devs = new std::vector<Blockdev>; // never destroyed: calls may come during exit

void reset()
{
	std::lock_guard<std::mutex> lock(g_mu);
	g_devs->clear();
}

void line(const std::vector<std::string> &w)
{
	if (w.size() < 3)
		return;
	std::lock_guard<std::mutex> lock(g_mu);
	g_devs->push_back({kemu::FileId(w[1]), std::strtoull(w[2].c_str(), nullptr, 10)});
}

const bool g_registered = (kemu::register_directive({"blockdev", reset, line}), true);

} // namespace

namespace kemu {

bool blockdev_ioctl(int fd, unsigned long req, void *arg, int &result)
{
	if (req != BLKGETSIZE64 && req != BLKGETSIZE)
		return false;
	ensure_loaded();
	struct stat st;
	if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
		return false;
	std::string path;
	uint64_t bytes = 0;
	{
		std::lock_guard<std::mutex> lock(g_mu);
		for (auto &d : *g_devs)
			if (d.id.matches(st)) {
				path = d.id.path();
				bytes = d.bytes;
			}
	}
	if (path.empty())
		return false;
	const char *name = req == BLKGETSIZE64 ? "BLKGETSIZE64" : "BLKGETSIZE";
	const int err = inject(Op::Ioctl, path + ":" + name);
	trace(Op::Ioctl, path + " " + name, err);
	if (err) {
		errno = err;
		result = -1;
	} else {
		if (req == BLKGETSIZE64)
			*static_cast<uint64_t *>(arg) = bytes;
		else
			*static_cast<unsigned long *>(arg) = static_cast<unsigned long>(bytes / 512);
		result = 0;
	}
	return true;
}

} // namespace kemu
