#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "proc/proc_internal.h"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/checksum.h"
#include "vexocore/error.h"

namespace {

constexpr char kList[] = "checksum.vexo";
constexpr char kCksum[] = "/usr/bin/cksum";
constexpr char kTrailerWord[] = "Vexocksum";
constexpr size_t kLineMax = 511; // with its newline
constexpr int kSampleLen = 4;

using Words = std::vector<std::string_view>;

// The blank-separated words of a line (a newline ends it).
Words words_of(std::string_view line)
{
	Words w;
	const char *blanks = " \t\r\n\v\f";
	for (size_t pos = line.find_first_not_of(blanks); pos != std::string_view::npos;
	     pos = line.find_first_not_of(blanks, pos)) {
		size_t end = std::min(line.find_first_of(blanks, pos), line.size());
		w.push_back(line.substr(pos, end - pos));
		pos = end;
	}
	return w;
}

// A whole decimal number, in 64 bits.
bool to_number(std::string_view s, int64_t &out)
{
	const std::string text(s);
	char *end = nullptr;
	errno = 0;
	const long long v = std::strtoll(text.c_str(), &end, 10);
	if (text.empty() || *end != '\0' || errno == ERANGE)
		return false;
	out = v;
	return true;
}

// A name that stays inside the folder: relative, without a ".." component.
bool inside_folder(std::string_view name)
{
	if (name.empty() || name.front() == '/')
		return false;
	for (size_t pos = 0; pos <= name.size();) {
		size_t end = std::min(name.find('/', pos), name.size());
		if (name.substr(pos, end - pos) == "..")
			return false;
		pos = end + 1;
	}
	return true;
}

struct Entry {
	std::string_view cksum, size_text, name;
	int64_t size = 0, offset_code = 0, byte_sum = 0;
};

// Parses an entry line's five fields (the widths the list's producer keeps to).
bool parse_entry(const Words &w, Entry &e)
{
	if (w.size() < 5 || w[0].size() > 15 || w[1].size() > 15 || w[2].size() > 255 ||
	    w[3].size() > 15 || w[4].size() > 15)
		return false;
	e.cksum = w[0];
	e.size_text = w[1];
	e.name = w[2];
	return to_number(w[1], e.size) && to_number(w[3], e.offset_code) && to_number(w[4], e.byte_sum);
}

struct Totals {
	int64_t size = 0, offset_code = 0, byte_sum = 0;
};

// Whether a "#" line is the trailer and holds these totals.
bool trailer_matches(std::string_view line, const Totals &t)
{
	const Words w = words_of(line.substr(1));
	int64_t size, offset_code, byte_sum;
	return w.size() >= 4 && w[0] == kTrailerWord && to_number(w[1], size) && to_number(w[2], offset_code) &&
	       to_number(w[3], byte_sum) && size == t.size && offset_code == t.offset_code && byte_sum == t.byte_sum;
}

// The first line cksum prints for path, read through a pipe: no shell sees the name, and no
// other process can touch a temporary file in between. 0, or 0x8100 when cksum failed.
int run_cksum(const std::string &path, std::string &first_line)
{
	char *const argv[] = {const_cast<char *>(kCksum), const_cast<char *>("-o"), const_cast<char *>("3"),
			      const_cast<char *>(path.c_str()), nullptr};
	vexo::proc::ChildStatusGuard guard;
	vexo::UniqueFd out;
	const pid_t pid = vexo::proc::start_reader(kCksum, argv, out);
	if (pid < 0)
		return VLIBC_ERR_PROCESS;
	// Read to the end, so that cksum never writes into a closed pipe.
	std::string text;
	char buf[512];
	ssize_t n;
	while ((n = vexo::read_full(out.get(), buf, sizeof buf)) > 0)
		if (text.size() < kLineMax)
			text.append(buf, static_cast<size_t>(n));
	out.reset();
	int status = 0;
	if (n < 0 || vexo::proc::wait_for(pid, &status) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
		return VLIBC_ERR_PROCESS;
	first_line = text.substr(0, text.find('\n'));
	return 0;
}

// The fixed sample of a file without bytes to read, by kind; false for a file to be read.
bool fixed_sample(const struct stat &st, int64_t &sum)
{
	if (S_ISREG(st.st_mode) && st.st_size == 0)
		sum = VEXO_CKSUM_SUM_EMPTY;
	else if (S_ISFIFO(st.st_mode))
		sum = VEXO_CKSUM_SUM_FIFO;
	else if (S_ISCHR(st.st_mode))
		sum = VEXO_CKSUM_SUM_CHR;
	else if (S_ISBLK(st.st_mode))
		sum = VEXO_CKSUM_SUM_BLK;
	else if (S_ISLNK(st.st_mode))
		sum = VEXO_CKSUM_SUM_SYMLINK;
	else
		return false;
	return true;
}

// An offset anywhere in a file of size bytes, for a negative offset code.
int64_t random_offset(int64_t size)
{
	static std::minstd_rand gen(static_cast<unsigned>(
		std::chrono::steady_clock::now().time_since_epoch().count() ^ ::getpid()));
	return std::uniform_int_distribution<int64_t>(0, size - 1)(gen);
}

// Opens the folder that holds name beneath dir one component at a time, following no symbolic
// link: the ".." check alone cannot keep "up/file" inside when "up" links out of the folder (and
// the appliance's kernel has no openat2 to ask for this in one call). last gets the final
// component. 0, 0x2700 when a folder on the way is missing, or 0x3800 when one is a link.
int open_parent(const std::string &dir, std::string_view name, vexo::UniqueFd &parent, std::string &last)
{
	parent.reset(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
	if (!parent)
		return VLIBC_ERR_STAT;
	for (size_t pos = 0;;) {
		const size_t slash = name.find('/', pos);
		if (slash == std::string_view::npos) {
			last = pos < name.size() ? std::string(name.substr(pos)) : std::string(".");
			return 0;
		}
		const std::string part(name.substr(pos, slash - pos));
		pos = slash + 1;
		if (part.empty() || part == ".")
			continue;
		vexo::UniqueFd next(::openat(parent.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
		if (!next) {
			struct stat st;
			const bool link = ::fstatat(parent.get(), part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
					  S_ISLNK(st.st_mode);
			return link ? VLIBC_ERR_CHECKSUM : VLIBC_ERR_STAT;
		}
		parent = std::move(next);
	}
}

// The byte sum of the sample of a regular file that has bytes. 0, or the code.
int sample_sum(int parent, const std::string &name, int64_t size, int64_t offset_code, int64_t &sum)
{
	int64_t off;
	if (offset_code < 0) {
		off = random_offset(size);
	} else {
		off = offset_code - size;
		if (off < 0)
			return VLIBC_ERR_BAD_OFFSET;
	}
	// A sample never starts in the last 3 bytes: it moves back 4, to 0 at the least.
	if (off < size && off > size - kSampleLen)
		off = std::max<int64_t>(0, off - kSampleLen);

	vexo::UniqueFd fd(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
	if (!fd)
		return VLIBC_ERR_OPEN;
	if (::lseek(fd.get(), static_cast<off_t>(off), SEEK_SET) < 0)
		return VLIBC_ERR_SEEK;
	// Up to 4 bytes: fewer only where the file is shorter. Past the end nothing can be read.
	const int64_t want = std::min<int64_t>(kSampleLen, size - off);
	unsigned char buf[kSampleLen];
	if (want <= 0 || vexo::read_full(fd.get(), buf, static_cast<size_t>(want)) != want)
		return VLIBC_ERR_READ;
	sum = 0;
	for (int64_t i = 0; i < want; i++)
		sum += buf[i];
	return 0;
}

// The whole list. 0, or 0x0900 (cannot be opened, or not a file) or 0x0A00.
int read_list(const std::string &path, std::string &text)
{
	// Non-blocking: a FIFO in the list's place must not hold the open up; it is refused below.
	vexo::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
	struct stat st;
	if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
		return VLIBC_ERR_OPEN;
	char buf[4096];
	ssize_t n;
	while ((n = vexo::read_full(fd.get(), buf, sizeof buf)) > 0)
		text.append(buf, static_cast<size_t>(n));
	return n < 0 ? VLIBC_ERR_READ : 0;
}

// Checks one entry against the file it names. 0, or the code.
int verify_entry(const std::string &dir, const Entry &e)
{
	const std::string path = dir + "/" + std::string(e.name);
	vexo::UniqueFd parent;
	std::string last;
	if (int rc = open_parent(dir, e.name, parent, last))
		return rc;
	struct stat st;
	if (::fstatat(parent.get(), last.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
		return VLIBC_ERR_STAT;

	// What cksum prints for a regular file; the other kinds have no content to sum.
	std::string line;
	if (S_ISREG(st.st_mode)) {
		if (int rc = run_cksum(path, line))
			return rc;
	} else if (S_ISLNK(st.st_mode)) {
		line = "0 " + std::to_string(static_cast<int64_t>(st.st_size));
	} else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
		line = "0 0";
	} else {
		return VLIBC_ERR_CHECKSUM; // a folder or a socket is never a listed file
	}

	int64_t sum = 0;
	if (!fixed_sample(st, sum))
		if (int rc = sample_sum(parent.get(), last, st.st_size, e.offset_code, sum))
			return rc;

	const Words w = words_of(line);
	if (sum != e.byte_sum || st.st_size != e.size || w.size() < 2 || w[0] != e.cksum || w[1] != e.size_text)
		return VLIBC_ERR_CHECKSUM;
	return 0;
}

int verify_folder(const std::string &dir, bool need_trailer)
{
	// Read whole before any entry is checked: a list that cannot be read to its end fails,
	// instead of passing on the entries read so far.
	std::string text;
	if (int rc = read_list(dir + "/" + kList, text))
		return rc;
	std::vector<std::string_view> lines;
	for (size_t pos = 0; pos < text.size();) {
		const size_t end = std::min(text.find('\n', pos), text.size() - 1) + 1;
		lines.push_back(std::string_view(text).substr(pos, end - pos));
		pos = end;
	}

	Totals totals;
	int verified = 0;
	bool trailer = false;
	for (size_t i = 0; i < lines.size() && !trailer; i++) {
		std::string_view line = lines[i];
		if (line.size() > kLineMax)
			return VLIBC_ERR_CHECKSUM; // longer than any line of a list
		if (!line.empty() && line.back() == '\n')
			line.remove_suffix(1);
		if (line.empty())
			return VLIBC_ERR_CHECKSUM;
		if (line.front() == '#') {
			if (!trailer_matches(line, totals))
				return VLIBC_ERR_CHECKSUM;
			trailer = true;
			continue;
		}
		Entry e;
		if (!parse_entry(words_of(line), e) || !inside_folder(e.name))
			return VLIBC_ERR_CHECKSUM;
		if (int rc = verify_entry(dir, e))
			return rc;
		// 64-bit totals: an image of a few GiB overflows 32 bits. No list can overflow 64.
		if (__builtin_add_overflow(totals.size, e.size, &totals.size) ||
		    __builtin_add_overflow(totals.offset_code, e.offset_code, &totals.offset_code) ||
		    __builtin_add_overflow(totals.byte_sum, e.byte_sum, &totals.byte_sum))
			return VLIBC_ERR_CHECKSUM;
		verified++;
	}
	if (verified == 0 || (need_trailer && !trailer))
		return VLIBC_ERR_CHECKSUM;
	return 0;
}

} // namespace

// The code is the result; the error state is left alone.
extern "C" int VEXODirChecksumVerify(const char *szDir, int bNeedTrailer)
{
	if (NULL == szDir)
		return VLIBC_ERR_BAD_PARAM;
	try {
		return verify_folder(szDir, bNeedTrailer != 0);
	} catch (const std::bad_alloc &) {
		return VLIBC_ERR_NO_MEMORY;
	}
}
