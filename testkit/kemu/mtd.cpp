// MTD character devices ("mtd <path> ..." in the configuration). The device is a fixture file at
// its path (Sandbox::dev_file binds one into /dev); its size is the device's size. On any
// descriptor of it the emulation keeps the rules of raw flash:
//   - MEMGETINFO reports the type, size, erase size, write size and OOB size;
//   - MEMERASE accepts only whole erase blocks inside the device (else EINVAL) and sets them to
//     0xFF, block by block: a bad block stops it with EIO, a locked one with EROFS;
//   - a write can only clear bits (new = old & data), must be aligned to the write size
//     (EINVAL), fails with EIO on a bad block and EROFS on a locked one, and at the end of the
//     device with ENOSPC; reads that touch a bad block fail with EIO;
//   - MEMLOCK and MEMUNLOCK lock and unlock the blocks they cover; the lock state lasts for the
//     life of the root (kept in /.testkit/mtd-locks/), starting unlocked, or locked with "locked";
//     a flash without block locking ("nolock") answers both EOPNOTSUPP, as the kernel does for
//     a chip whose driver has no lock operation;
//   - the vendor driver's partition resize (0x40084D16: start, size) grows the device with 0xFF
//     bytes or cuts it to the new size, which must be whole erase blocks;
//   - the vendor driver's FIS entry change (0x401C4D17, a VEXO_MTD_FIS_ENTRY) rewrites, in the
//     device it is sent to, the flash base, size and data length of the directory entry
//     (VEXO_FIS_DIR_ENTRY) of that name, as the driver rewrites the directory's block; EINVAL
//     when no entry has that name;
//   - open never truncates the device (dd and shell redirections open with O_TRUNC), and
//     copy_file_range refuses it (EINVAL, as for a character device) so that copies fall back to
//     read and write.
// Every request is traced (op "ioctl"): "<path> MEMERASE <start> <length>", "<path> MEMLOCK ...",
// "<path> MEMUNLOCK ...", "<path> MEMGETINFO", "<path> RESIZE <start> <size>", "<path> FISENTRY
// <the 28 request bytes in hex>"; a failure ends the line with " !<errno>". Rules of op ioctl
// match "<path>:<REQUEST>", so "fail ioctl 2 EIO path=/dev/mtd1:MEMERASE" fails the second
// erase of /dev/mtd1; reads and writes fail with the rules of ops read and write.
// Writes through stdio (fwrite) and mmap bypass the emulation: the C library writes those
// through its internals.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/ioctl.h>
#include <mtd/mtd-user.h>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kemu.h"
#include "vexosdk/mtd.h"

using kemu::Op;
using kemu::real;

namespace {

// The vendor MTD driver's requests, as its header numbers them.
constexpr unsigned long kResize = 0x40084D16;
constexpr unsigned long kFisEntry = 0x401C4D17;

struct Dev {
	kemu::FileId id{""};
	uint32_t erase = 0;
	uint32_t write = 1;
	uint32_t oob = 0;
	uint8_t type = MTD_NORFLASH;
	std::set<uint64_t> bad; // erase-block numbers
	bool locked = false;    // the lock state before any MEMLOCK or MEMUNLOCK
	bool nolock = false;    // no block locking: MEMLOCK and MEMUNLOCK are EOPNOTSUPP
};

// Never destroyed, and made on first use: calls may come before constructors and during exit.
kemu::FileFacts<Dev> &devs()
{
	static auto *d = new kemu::FileFacts<Dev>;
	return *d;
}

int real_open(const char *path, int flags, mode_t mode = 0)
{
	static auto fn = real<int (*)(const char *, int, ...)>("open");
	return fn(path, flags, mode);
}

ssize_t real_pread(int fd, void *buf, size_t n, off_t off)
{
	static auto fn = real<ssize_t (*)(int, void *, size_t, off_t)>("pread");
	return fn(fd, buf, n, off);
}

ssize_t real_pwrite(int fd, const void *buf, size_t n, off_t off)
{
	static auto fn = real<ssize_t (*)(int, const void *, size_t, off_t)>("pwrite");
	return fn(fd, buf, n, off);
}

void reset()
{
	devs().reset();
}

// mtd <path> erase=<bytes> [write=<bytes>] [oob=<bytes>] [type=nor|nand|<n>] [bad=<b>[,<b>...]] [locked]
//     [nolock]
void line(kemu::Line &l)
{
	Dev d;
	const std::string path = l.arg("path");
	l.option("erase", d.erase);
	l.option("write", d.write);
	l.option("oob", d.oob);
	if (auto type = l.option("type")) {
		if (*type == "nor" || *type == "nand")
			d.type = *type == "nor" ? MTD_NORFLASH : MTD_NANDFLASH;
		else
			l.number(*type, d.type, "type");
	}
	d.locked = l.flag("locked");
	d.nolock = l.flag("nolock");
	if (auto bad = l.option("bad"))
		for (size_t pos = 0; pos <= bad->size();) {
			size_t comma = bad->find(',', pos);
			uint64_t block;
			if (l.number(bad->substr(pos, comma - pos), block, "bad"))
				d.bad.insert(block);
			pos = comma == std::string::npos ? bad->size() + 1 : comma + 1;
		}
	if (l.ok() && (d.erase == 0 || d.write == 0))
		l.fail("erase= and write= are sizes above 0");
	if (!l.done())
		return;
	d.id = kemu::FileId(path);
	devs().add(path, std::move(d));
}

// The device at its configured path, with the status of the descriptor fd of it (its size is
// the device's).
bool lookup(const std::string &path, int fd, Dev &out, struct stat &st)
{
	return devs().get(path, out) && ::fstat(fd, &st) == 0;
}

// ---- the lock state, one '0' or '1' per erase block ----

std::string locks_file(const Dev &d)
{
	std::string name = d.id.path();
	for (char &c : name)
		if (c == '/')
			c = '_';
	return "/.testkit/mtd-locks/" + name;
}

std::string read_locks(const Dev &d, uint64_t blocks)
{
	std::string bits;
	int fd = real_open(locks_file(d).c_str(), O_RDONLY | O_CLOEXEC);
	if (fd >= 0) {
		char buf[4096];
		ssize_t n;
		off_t off = 0;
		while ((n = real_pread(fd, buf, sizeof buf, off)) > 0) {
			bits.append(buf, static_cast<size_t>(n));
			off += n;
		}
		::close(fd);
	}
	bits.resize(blocks, d.locked ? '1' : '0');
	return bits;
}

bool write_locks(const Dev &d, const std::string &bits)
{
	static auto real_mkdir = real<int (*)(const char *, mode_t)>("mkdir"); // no step of the kill rule
	real_mkdir("/.testkit/mtd-locks", 0755);
	int fd = real_open(locks_file(d).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	if (fd < 0)
		return false;
	bool ok = real_pwrite(fd, bits.data(), bits.size(), 0) == static_cast<ssize_t>(bits.size());
	::close(fd);
	return ok;
}

// Why [pos, pos + len) cannot be written (bad: EIO, locked: EROFS) or read (bad), or 0.
int refused(const Dev &d, uint64_t size, uint64_t pos, uint64_t len, bool writing)
{
	if (len == 0)
		return 0;
	uint64_t first = pos / d.erase, last = (pos + len - 1) / d.erase;
	for (uint64_t b = first; b <= last; b++)
		if (d.bad.count(b))
			return EIO;
	if (writing) {
		std::string locks = read_locks(d, size / d.erase);
		for (uint64_t b = first; b <= last && b < locks.size(); b++)
			if (locks[b] == '1')
				return EROFS;
	}
	return 0;
}

// ---- the requests ----

int erase(const Dev &d, uint64_t size, const erase_info_user &e)
{
	if (e.start >= size || e.length > size - e.start || e.start % d.erase || e.length % d.erase)
		return EINVAL;
	std::string locks = read_locks(d, size / d.erase);
	int fd = real_open(d.id.path().c_str(), O_RDWR | O_CLOEXEC);
	if (fd < 0)
		return EIO;
	const std::string ones(d.erase, '\xff');
	int err = 0;
	for (uint64_t b = e.start / d.erase; b < (uint64_t(e.start) + e.length) / d.erase && !err; b++) {
		if (d.bad.count(b))
			err = EIO;
		else if (locks[b] == '1')
			err = EROFS;
		else if (real_pwrite(fd, ones.data(), ones.size(), static_cast<off_t>(b * d.erase)) != static_cast<ssize_t>(ones.size()))
			err = EIO;
	}
	::close(fd);
	return err;
}

int lock(const Dev &d, uint64_t size, const erase_info_user &e, bool on)
{
	if (e.start >= size || e.length > size - e.start)
		return EINVAL;
	if (e.length == 0)
		return 0;
	std::string locks = read_locks(d, size / d.erase);
	for (uint64_t b = e.start / d.erase; b <= (uint64_t(e.start) + e.length - 1) / d.erase; b++)
		locks[b] = on ? '1' : '0';
	return write_locks(d, locks) ? 0 : EIO;
}

int resize(const Dev &d, uint64_t size, uint32_t new_size)
{
	if (new_size == 0 || new_size % d.erase)
		return EINVAL;
	int fd = real_open(d.id.path().c_str(), O_RDWR | O_CLOEXEC);
	if (fd < 0)
		return EIO;
	int err = ::ftruncate(fd, new_size) == 0 ? 0 : EIO;
	if (!err && new_size > size) {
		const std::string ones(new_size - size, '\xff');
		if (real_pwrite(fd, ones.data(), ones.size(), static_cast<off_t>(size)) != static_cast<ssize_t>(ones.size()))
			err = EIO;
	}
	::close(fd);
	return err;
}

int fis_entry(const Dev &d, uint64_t size, const VEXO_MTD_FIS_ENTRY &req)
{
	if (!std::memchr(req.szName, '\0', sizeof req.szName))
		return EINVAL;
	int fd = real_open(d.id.path().c_str(), O_RDWR | O_CLOEXEC);
	if (fd < 0)
		return EIO;
	int err = EINVAL;
	VEXO_FIS_DIR_ENTRY entry;
	for (uint64_t off = 0; off + sizeof entry <= size; off += sizeof entry) {
		if (real_pread(fd, &entry, sizeof entry, static_cast<off_t>(off)) != static_cast<ssize_t>(sizeof entry)) {
			err = EIO;
			break;
		}
		if (static_cast<unsigned char>(entry.name[0]) == 0xFF)
			break;
		if (std::strncmp(entry.name, req.szName, sizeof entry.name) != 0)
			continue;
		entry.flashBase = req.start;
		entry.size = req.size;
		entry.dataLength = req.datalen;
		err = real_pwrite(fd, &entry, sizeof entry, static_cast<off_t>(off)) == static_cast<ssize_t>(sizeof entry) ? 0 : EIO;
		break;
	}
	::close(fd);
	return err;
}

std::string hex(const unsigned char *p, size_t n)
{
	std::string s;
	char b[3];
	for (size_t i = 0; i < n; i++) {
		std::snprintf(b, sizeof b, "%02x", p[i]);
		s += b;
	}
	return s;
}

// The name of request req in the rules and the trace ("0x..." for one the device does not know).
std::string request_name(unsigned long req)
{
	switch (req) {
	case MEMERASE:
		return "MEMERASE";
	case MEMLOCK:
		return "MEMLOCK";
	case MEMUNLOCK:
		return "MEMUNLOCK";
	case MEMGETINFO:
		return "MEMGETINFO";
	case kResize:
		return "RESIZE";
	case kFisEntry:
		return "FISENTRY";
	}
	char b[32];
	std::snprintf(b, sizeof b, "0x%lx", req);
	return b;
}

// Answers request req with argument arg on device d (file status st); 0 or an errno. name and
// detail describe the request for the rules and the trace.
int request(const Dev &d, const struct stat &st, unsigned long req, void *arg, std::string &name, std::string &detail)
{
	const uint64_t size = static_cast<uint64_t>(st.st_size);
	erase_info_user e{};
	name = detail = request_name(req);
	if (req == MEMERASE || req == MEMLOCK || req == MEMUNLOCK) {
		std::memcpy(&e, arg, sizeof e);
		detail = name + " " + std::to_string(e.start) + " " + std::to_string(e.length);
	} else if (req == kResize) {
		uint32_t r[2];
		std::memcpy(r, arg, sizeof r);
		detail = name + " " + std::to_string(r[0]) + " " + std::to_string(r[1]);
	} else if (req == kFisEntry) {
		detail = name + " " + hex(static_cast<const unsigned char *>(arg), sizeof(VEXO_MTD_FIS_ENTRY));
	} else if (req != MEMGETINFO) {
		return ENOTTY;
	}
	if (int err = kemu::inject(Op::Ioctl, d.id.path() + ":" + name))
		return err;

	if (req == MEMERASE)
		return erase(d, size, e);
	if (req == MEMLOCK || req == MEMUNLOCK)
		return d.nolock ? EOPNOTSUPP : lock(d, size, e, req == MEMLOCK);
	if (req == MEMGETINFO) {
		mtd_info_user info{};
		info.type = d.type;
		info.flags = d.type == MTD_NANDFLASH ? MTD_CAP_NANDFLASH : MTD_CAP_NORFLASH;
		info.size = static_cast<uint32_t>(size);
		info.erasesize = d.erase;
		info.writesize = d.write;
		info.oobsize = d.oob;
		std::memcpy(arg, &info, sizeof info);
		return 0;
	}
	if (req == kResize)
		return resize(d, size, static_cast<const uint32_t *>(arg)[1]);
	VEXO_MTD_FIS_ENTRY fis;
	std::memcpy(&fis, arg, sizeof fis);
	return fis_entry(d, size, fis);
}

int on_open(const std::string &, int flags)
{
	return flags & ~O_TRUNC;
}

bool on_write(const std::string &path, int fd, const void *buf, size_t n, off_t off, ssize_t &result)
{
	Dev d;
	struct stat st;
	if (!lookup(path, fd, d, st))
		return false;
	kemu::kill_point("write", d.id.path()); // every request is a step of the kill rule
	auto fail = [&](int err) {
		errno = err;
		result = -1;
		return true;
	};
	if ((::fcntl(fd, F_GETFL) & O_ACCMODE) == O_RDONLY)
		return fail(EBADF);
	const uint64_t size = static_cast<uint64_t>(st.st_size);
	off_t pos = off >= 0 ? off : ::lseek(fd, 0, SEEK_CUR);
	if (pos < 0)
		return fail(EINVAL);
	if (n == 0) {
		result = 0;
		return true;
	}
	if (static_cast<uint64_t>(pos) >= size)
		return fail(ENOSPC);
	n = static_cast<size_t>(std::min<uint64_t>(n, size - static_cast<uint64_t>(pos)));
	if (pos % d.write || n % d.write)
		return fail(EINVAL);
	if (int err = refused(d, size, static_cast<uint64_t>(pos), n, true))
		return fail(err);

	int own = real_open(d.id.path().c_str(), O_RDWR | O_CLOEXEC);
	if (own < 0)
		return fail(EIO);
	std::string cells(n, '\0');
	bool ok = real_pread(own, cells.data(), n, pos) == static_cast<ssize_t>(n);
	for (size_t i = 0; ok && i < n; i++)
		cells[i] = static_cast<char>(cells[i] & static_cast<const char *>(buf)[i]);
	ok = ok && real_pwrite(own, cells.data(), n, pos) == static_cast<ssize_t>(n);
	::close(own);
	if (!ok)
		return fail(EIO);
	if (off < 0)
		::lseek(fd, pos + static_cast<off_t>(n), SEEK_SET);
	result = static_cast<ssize_t>(n);
	return true;
}

int on_read(const std::string &path, int fd, size_t n, off_t off)
{
	Dev d;
	struct stat st;
	if (!lookup(path, fd, d, st))
		return 0;
	kemu::kill_point("read", d.id.path(), false); // a read changes nothing
	const uint64_t size = static_cast<uint64_t>(st.st_size);
	off_t pos = off >= 0 ? off : ::lseek(fd, 0, SEEK_CUR);
	if (pos < 0 || static_cast<uint64_t>(pos) >= size)
		return 0;
	return refused(d, size, static_cast<uint64_t>(pos), std::min<uint64_t>(n, size - static_cast<uint64_t>(pos)), false);
}

bool on_ioctl(const std::string &path, int fd, unsigned long req, void *arg, int &result)
{
	Dev d;
	struct stat st;
	if (!lookup(path, fd, d, st))
		return false;
	kemu::kill_point(request_name(req).c_str(), d.id.path(), req != MEMGETINFO);
	std::string name, detail;
	int err = request(d, st, req, arg, name, detail);
	return kemu::answered(d.id.path() + " " + detail, err, result);
}

constexpr kemu::Emulation kMtd = {
	.word = "mtd",
	.usage = "<path> erase=<bytes> [write=<bytes>] [oob=<bytes>] [type=nor|nand|<n>] [bad=<b>,...] [locked]",
	.reset = reset,
	.line = line,
	.device = true,
	.open = on_open,
	.read = on_read,
	.write = on_write,
	.ioctl = on_ioctl,
	.refuses_copy_range = true,
};
KEMU_REGISTER(kMtd);

} // namespace
