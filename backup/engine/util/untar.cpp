// The archive is read twice through "/bin/gzip -dc": once to check it whole before anything is
// written, and once to hand "/bin/tar" a tar stream of our own making, member by member, with the
// same checks again (the file may change between the two readings). tar therefore never sees a
// link, a device, a name that climbs out, an owner or a mode from the archive, nor more than the
// caps allow.
#include "util/untar.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "util/util.hpp"
#include "vexo/path.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/file.h"

namespace vexo::confbkp {

namespace {

constexpr std::size_t kBlock = 512;
constexpr unsigned long long kDefaultMaxBytes = 256ULL << 20;
constexpr unsigned long kDefaultMaxMembers = 4096;
// The largest size the 11 octal digits of a header hold.
constexpr unsigned long long kMaxMemberSize = 077777777777ULL;
// A long name (GNU 'L' record, pax "path") and a pax header at most.
constexpr unsigned long long kMaxName = 4096;
constexpr unsigned long long kMaxExtended = 64 * 1024;
// What may follow the end of the archive: tar pads it to whole records of 10 KiB.
constexpr unsigned long long kMaxTail = 1 << 20;
const char kSettings[] = "/etc.defaults/vexoinfo.conf";

unsigned long long setting(const char *key, unsigned long long fallback)
{
	char text[32] = "";
	if (VLIBCFileGetKeyValue(kSettings, key, text, sizeof text, 0) <= 0)
		return fallback;
	char *end = nullptr;
	errno = 0;
	const unsigned long long v = std::strtoull(text, &end, 10);
	return end == text || *end != '\0' || errno != 0 || v == 0 ? fallback : v;
}

// A header number: octal digits between spaces or NULs, or base-256 when the top bit is set.
// false for anything else or a value past 2^62.
bool header_number(const char *field, std::size_t width, unsigned long long &value)
{
	value = 0;
	const auto *p = reinterpret_cast<const unsigned char *>(field);
	if (p[0] & 0x80) {
		if (p[0] != 0x80)
			return false; // negative, or too large for us anyway
		for (std::size_t i = 1; i < width; i++) {
			if (value >> 54)
				return false;
			value = (value << 8) | p[i];
		}
		return true;
	}
	std::size_t i = 0;
	while (i < width && p[i] == ' ')
		i++;
	bool digits = false;
	for (; i < width && p[i] >= '0' && p[i] <= '7'; i++) {
		if (value >> 59)
			return false;
		value = (value << 3) | (p[i] - '0');
		digits = true;
	}
	for (; i < width; i++)
		if (p[i] != ' ' && p[i] != '\0')
			return false;
	return digits || width == 0;
}

std::string field_text(const char *field, std::size_t width)
{
	return std::string(field, ::strnlen(field, width));
}

// The name as tar would place it, relative to the folder: "" for the folder itself; false for
// an absolute name or one with a ".." part.
bool normalised(const std::string &raw, std::string &out)
{
	out.clear();
	if (!raw.empty() && raw[0] == '/')
		return false;
	return vexo::each_path_part(raw, [&](std::string_view part) {
		if (part == "..")
			return false;
		if (!part.empty() && part != ".")
			out.append(out.empty() ? "" : "/").append(part);
		return true;
	});
}

// Sends all of buf on the socket towards tar; false once tar stopped reading.
bool send_all(int fd, const char *buf, std::size_t len)
{
	while (len > 0) {
		const ssize_t n = ::send(fd, buf, len, MSG_NOSIGNAL);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		buf += n;
		len -= static_cast<std::size_t>(n);
	}
	return true;
}

void put_octal(char *field, std::size_t width, unsigned long long value)
{
	std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
}

// A GNU tar header of our own: mode 0600 or 0700, owner 0, the given name, size and time.
void make_header(char *block, const std::string &name, char type, unsigned long long size,
		 unsigned long long mtime)
{
	std::memset(block, 0, kBlock);
	std::memcpy(block, name.data(), std::min(name.size(), std::size_t{100}));
	put_octal(block + 100, 8, type == '5' ? 0700 : 0600);
	put_octal(block + 108, 8, 0);
	put_octal(block + 116, 8, 0);
	put_octal(block + 124, 12, size);
	put_octal(block + 136, 12, mtime);
	block[156] = type;
	std::memcpy(block + 257, "ustar  ", 8); // GNU magic and version, with the NUL
	std::memset(block + 148, ' ', 8);
	unsigned sum = 0;
	for (std::size_t i = 0; i < kBlock; i++)
		sum += static_cast<unsigned char>(block[i]);
	std::snprintf(block + 148, 8, "%06o", sum);
	block[155] = ' ';
}

// Reads a tar stream handed to it in pieces of any size, checks every member and, with a sink,
// writes the accepted ones as a tar stream of its own.
class TarReader {
public:
	TarReader(const UntarLimits &limits, UntarKeep keep, int sink) : limits_(limits), keep_(keep), sink_(sink) {}

	// false once the archive is refused (the reason logged).
	bool feed(const char *data, std::size_t len)
	{
		while (len > 0) {
			if (state_ == State::End) {
				tail_ += len;
				if (tail_ > kMaxTail)
					return refuse("archive goes on past its end");
				return true;
			}
			const std::size_t n = std::min(len, kBlock - filled_);
			std::memcpy(block_ + filled_, data, n);
			filled_ += n;
			data += n;
			len -= n;
			if (filled_ == kBlock) {
				filled_ = 0;
				if (!on_block())
					return false;
			}
		}
		return true;
	}

	// Whether the stream ended where a tar archive may end.
	bool finish()
	{
		if (state_ == State::End || (state_ == State::Header && filled_ == 0))
			return true;
		return refuse("archive is truncated");
	}

private:
	enum class State { Header, Data, Extension, End };

	bool refuse(const char *why, const std::string &name = "")
	{
		if (name.empty())
			CONFBKP_ERR("Refused archive: %s", why);
		else
			CONFBKP_ERR("Refused archive: member [%s] %s", name.c_str(), why);
		return false;
	}

	bool on_block()
	{
		switch (state_) {
		case State::Header:
			return on_header();
		case State::Extension:
			extension_.append(block_, kBlock);
			if (--blocks_ == 0) {
				state_ = State::Header;
				return on_extension();
			}
			return true;
		case State::Data:
			if (keeping_ && !send_all(sink_, block_, kBlock))
				return refuse("could not be unpacked", name_);
			if (--blocks_ == 0)
				state_ = State::Header;
			return true;
		case State::End:
			break;
		}
		return true;
	}

	bool checksum_ok() const
	{
		unsigned long long stored = 0;
		if (!header_number(block_ + 148, 8, stored))
			return false;
		long long plain = 0, as_signed = 0;
		for (std::size_t i = 0; i < kBlock; i++) {
			const bool inField = i >= 148 && i < 156;
			plain += inField ? ' ' : static_cast<unsigned char>(block_[i]);
			as_signed += inField ? ' ' : static_cast<signed char>(block_[i]);
		}
		return static_cast<long long>(stored) == plain || static_cast<long long>(stored) == as_signed;
	}

	bool on_header()
	{
		bool zero = true;
		for (std::size_t i = 0; i < kBlock && zero; i++)
			zero = block_[i] == 0;
		if (zero) {
			state_ = State::End;
			return true;
		}
		if (!checksum_ok())
			return refuse("is no tar archive");
		const char type = block_[156];
		unsigned long long size = 0;
		if (!header_number(block_ + 124, 12, size))
			return refuse("has a bad header");
		if (type == 'L' || type == 'x') {
			if (size > (type == 'L' ? kMaxName : kMaxExtended))
				return refuse("has a name record too large");
			extensionType_ = type;
			extension_.clear();
			extensionSize_ = size;
			blocks_ = (size + kBlock - 1) / kBlock;
			state_ = blocks_ ? State::Extension : State::Header;
			return blocks_ ? true : on_extension();
		}
		return on_member(type, hasSize_ ? paxSize_ : size);
	}

	bool on_extension()
	{
		const std::string text = extension_.substr(0, extensionSize_);
		if (extensionType_ == 'L') {
			longName_ = text.substr(0, text.find('\0'));
			hasLongName_ = true;
			return true;
		}
		// pax records: "<length> <key>=<value>\n", the length counting the whole record.
		std::size_t at = 0;
		while (at < text.size()) {
			const std::size_t space = text.find(' ', at);
			char *end = nullptr;
			const unsigned long len = std::strtoul(text.c_str() + at, &end, 10);
			if (space == std::string::npos || end != text.c_str() + space || len == 0 || at + len > text.size() ||
			    text[at + len - 1] != '\n')
				return refuse("has a bad extended header");
			const std::string record = text.substr(space + 1, at + len - 1 - (space + 1));
			const std::size_t eq = record.find('=');
			if (eq == std::string::npos)
				return refuse("has a bad extended header");
			const std::string key = record.substr(0, eq), value = record.substr(eq + 1);
			if (key == "path") {
				longName_ = value;
				hasLongName_ = true;
			} else if (key == "size") {
				char *e = nullptr;
				errno = 0;
				paxSize_ = std::strtoull(value.c_str(), &e, 10);
				if (value.empty() || *e != '\0' || errno != 0)
					return refuse("has a bad extended header");
				hasSize_ = true;
			}
			at += len;
		}
		return true;
	}

	bool on_member(char type, unsigned long long size)
	{
		std::string raw;
		if (hasLongName_) {
			raw = longName_;
		} else {
			raw = field_text(block_, 100);
			// POSIX ustar: a prefix folder before the name.
			if (std::memcmp(block_ + 257, "ustar\0", 6) == 0 && block_[345] != '\0')
				raw = field_text(block_ + 345, 155) + "/" + raw;
		}
		hasLongName_ = hasSize_ = false;
		const bool folder = type == '5';
		if (type != '0' && type != '\0' && !folder)
			return refuse("is a link or a special file", raw);
		if (++members_ > limits_.maxMembers)
			return refuse("exceeds the member count");
		std::string name;
		if (!normalised(raw, name))
			return refuse("leaves the folder", raw);
		if (folder && size != 0)
			return refuse("has a bad header", raw);
		if (size > limits_.maxBytes - std::min(bytes_, limits_.maxBytes) || size > kMaxMemberSize)
			return refuse("exceeds the size allowed", raw);
		bytes_ += size;
		if (!fits(name, folder, raw))
			return false;
		unsigned long long mtime = 0;
		if (!header_number(block_ + 136, 12, mtime))
			mtime = 0;
		keeping_ = sink_ >= 0 && !name.empty() && (!keep_ || keep_(name, folder));
		name_ = raw;
		if (keeping_ && !emit_header(name, type == '\0' ? '0' : type, size, mtime))
			return refuse("could not be unpacked", raw);
		blocks_ = (size + kBlock - 1) / kBlock;
		state_ = blocks_ ? State::Data : State::Header;
		return true;
	}

	// A name that can stand beside the earlier ones: no file is a folder of it, and a file and
	// a folder never share one.
	bool fits(const std::string &name, bool folder, const std::string &raw)
	{
		if (name.empty())
			return folder ? true : refuse("is no folder", raw);
		for (std::size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1)) {
			const std::string above = name.substr(0, slash);
			if (files_.count(above))
				return refuse("lies below a file", raw);
			folders_.insert(above);
		}
		if ((folder ? files_ : folders_).count(name))
			return refuse("is both a file and a folder", raw);
		(folder ? folders_ : files_).insert(name);
		return true;
	}

	bool emit_header(const std::string &name, char type, unsigned long long size, unsigned long long mtime)
	{
		char header[kBlock];
		const std::string stored = folder_name(name, type);
		if (stored.size() > 100) {
			const std::string record = stored + '\0';
			make_header(header, "././@LongLink", 'L', record.size(), 0);
			if (!send_all(sink_, header, kBlock))
				return false;
			std::vector<char> data((record.size() + kBlock - 1) / kBlock * kBlock, '\0');
			std::memcpy(data.data(), record.data(), record.size());
			if (!send_all(sink_, data.data(), data.size()))
				return false;
		}
		make_header(header, stored, type, size, mtime);
		return send_all(sink_, header, kBlock);
	}

	static std::string folder_name(const std::string &name, char type) { return type == '5' ? name + "/" : name; }

	const UntarLimits limits_;
	const UntarKeep keep_;
	const int sink_;

	State state_ = State::Header;
	char block_[kBlock] = {};
	std::size_t filled_ = 0;
	unsigned long long blocks_ = 0; // blocks left in the current member or record
	unsigned long long tail_ = 0;
	unsigned long members_ = 0;
	unsigned long long bytes_ = 0;
	bool keeping_ = false;
	std::string name_;

	char extensionType_ = 0;
	std::string extension_;
	unsigned long long extensionSize_ = 0;
	std::string longName_;
	bool hasLongName_ = false;
	unsigned long long paxSize_ = 0;
	bool hasSize_ = false;

	std::set<std::string> files_, folders_;
};

// Starts argv[0] with its standard input and output on in and out (-1: "/dev/null") and its
// standard error on "/dev/null". The pid, or -1.
pid_t spawn(const char *const argv[], int in, int out)
{
	const pid_t pid = ::fork();
	if (pid != 0)
		return pid;
	// Only async-signal-safe calls from here on.
	const int null = ::open("/dev/null", O_RDWR);
	if (null < 0)
		::_exit(127);
	::dup2(in >= 0 ? in : null, STDIN_FILENO);
	::dup2(out >= 0 ? out : null, STDOUT_FILENO);
	::dup2(null, STDERR_FILENO);
	::execv(argv[0], const_cast<char *const *>(argv));
	::_exit(127);
}

bool exited_clean(const ChildWait &children, pid_t pid)
{
	int status = 0;
	return pid > 0 && children.wait(pid, &status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Decompresses the archive from its start with gzip and feeds the reader; true when gzip and
// the reader both ended cleanly.
bool read_through(const ChildWait &children, int archive, TarReader &reader)
{
	if (::lseek(archive, 0, SEEK_SET) != 0)
		return false;
	int fds[2];
	if (::pipe2(fds, O_CLOEXEC) != 0) {
		CONFBKP_ERR("pipe() failed, err=[%d/%m]", errno);
		return false;
	}
	UniqueFd rd(fds[0]), wr(fds[1]);
	static const char *const argv[] = {"/bin/gzip", "-dc", nullptr};
	const pid_t pid = spawn(argv, archive, wr.get());
	wr.reset();
	if (pid < 0) {
		CONFBKP_ERR("fork failed");
		return false;
	}
	bool ok = true;
	std::vector<char> buf(64 * 1024);
	for (;;) {
		const ssize_t n = ::read(rd.get(), buf.data(), buf.size());
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			ok = n == 0;
			break;
		}
		if (!reader.feed(buf.data(), static_cast<std::size_t>(n))) {
			ok = false;
			break;
		}
	}
	rd.reset(); // a gzip still writing ends on the closed pipe
	const bool gzipOk = exited_clean(children, pid);
	if (ok && !gzipOk)
		CONFBKP_ERR("Refused archive: its gzip stream is damaged");
	return ok && gzipOk && reader.finish();
}

// Moves every entry of the folder open as from into the folder open as to; false (with what was
// moved removed again) when one cannot be moved.
bool move_entries(int from, int to, const std::string &toPath)
{
	UniqueFd again(::openat(from, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	DIR *d = again ? ::fdopendir(again.get()) : nullptr;
	if (!d)
		return false;
	again.release();
	std::vector<std::string> names;
	while (const dirent *e = ::readdir(d))
		if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
			names.emplace_back(e->d_name);
	::closedir(d);
	std::vector<std::string> moved;
	for (const std::string &n : names) {
		if (::renameat(from, n.c_str(), to, n.c_str()) != 0) {
			CONFBKP_ERR("rename() failed, szOldPath=[%s], szNewPath=[%s/%s], errno=[%d/%m]", n.c_str(),
				    toPath.c_str(), n.c_str(), errno);
			for (const std::string &m : moved)
				ConfBkpRemoveAll((toPath + "/" + m).c_str());
			return false;
		}
		moved.push_back(n);
	}
	return true;
}

} // namespace

UntarLimits untar_limits()
{
	const unsigned long long kb = setting("confbkp_unpack_max_kb", kDefaultMaxBytes >> 10);
	const unsigned long long members = setting("confbkp_unpack_max_members", kDefaultMaxMembers);
	return {std::min(kb, kMaxMemberSize >> 10) << 10,
		static_cast<unsigned long>(std::min<unsigned long long>(members, 1UL << 30))};
}

Untar untar_checked(const char *archive, const char *folder, UntarKeep keep)
{
	ChildWait children;
	UniqueFd in(::open(archive, O_RDONLY | O_CLOEXEC));
	struct stat st {};
	if (!in || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
		CONFBKP_ERR("Refused archive: [%s] is no regular file", archive);
		return Untar::Refused;
	}
	unsigned char magic[2] = {};
	if (::pread(in.get(), magic, sizeof magic, 0) != static_cast<ssize_t>(sizeof magic) || magic[0] != 0x1f ||
	    magic[1] != 0x8b)
		return Untar::NotGzip;
	const UntarLimits limits = untar_limits();
	{
		TarReader check(limits, keep, -1);
		if (!read_through(children, in.get(), check))
			return Untar::Refused;
	}

	UniqueFd target(::open(folder, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
	if (!target) {
		CONFBKP_ERR("[%s] is not directory", folder);
		return Untar::Refused;
	}
	std::string sub = std::string(folder) + "/.untar.XXXXXX";
	if (!::mkdtemp(sub.data())) {
		CONFBKP_ERR("mkdir [%s] failed, err=[%d/%m]", sub.c_str(), errno);
		return Untar::Refused;
	}
	bool ok = false;
	{
		int sv[2];
		if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) == 0) {
			UniqueFd toTar(sv[0]), tarIn(sv[1]);
			const char *const argv[] = {"/bin/tar", "-xf", "-", "-C", sub.c_str(), "--no-same-owner",
						    "--no-same-permissions", "--no-overwrite-dir", nullptr};
			const pid_t tar = spawn(argv, tarIn.get(), -1);
			tarIn.reset();
			if (tar > 0) {
				TarReader unpack(limits, keep, toTar.get());
				static const char kEnd[2 * kBlock] = {};
				ok = read_through(children, in.get(), unpack) && send_all(toTar.get(), kEnd, sizeof kEnd);
				toTar.reset();
				if (!exited_clean(children, tar)) {
					if (ok)
						CONFBKP_ERR("Refused archive: tar failed to unpack [%s]", archive);
					ok = false;
				}
			}
		}
	}
	UniqueFd subDir(::open(sub.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
	ok = ok && subDir && ::fchmod(subDir.get(), 0700) == 0 && move_entries(subDir.get(), target.get(), folder);
	ConfBkpRemoveAll(sub.c_str());
	if (::fchmod(target.get(), 0700) != 0)
		ok = false;
	return ok ? Untar::Done : Untar::Refused;
}

} // namespace vexo::confbkp
