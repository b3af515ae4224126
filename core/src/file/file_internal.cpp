#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <unistd.h>
#include <unordered_map>
#include <utility>

#include "file_internal.h"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/str.h"
#include "vexocore/unicode.h"

namespace vexo::file {

namespace {

// A file read whole is kept for a later load of the same bytes when it is at most this big, and
// the kept files together hold at most kKeptBytes. A bigger file is read into a buffer of its
// own that becomes its body.
constexpr std::size_t kKeptMax = 4u << 20;
constexpr std::size_t kKeptBytes = 8u << 20;
// And at most this many files, so that finding one stays a short look along them.
constexpr std::size_t kKeptFiles = 16;

void split_into_lines(std::string_view rest, std::vector<std::string_view> &lines)
{
	lines.clear();
	while (!rest.empty()) {
		std::size_t eol = rest.find('\n');
		std::size_t len = eol == std::string_view::npos ? rest.size() : eol + 1;
		lines.push_back(rest.substr(0, len));
		rest.remove_prefix(len);
	}
}

// The bytes of the files loaded last, by path. A load that reads the bytes of the last load of
// its file again is handed the body made then, with its lines if they were made; a file whose
// bytes changed has its old body filled anew when no caller holds it any more, taking over the
// read buffer, so that a settings file rewritten between two loads (smb.conf after each share
// change) costs neither a copy nor a new allocation. What is kept is only ever used for bytes
// equal to it: nothing is trusted from a file's times.
class Kept {
public:
	// The body for the first n bytes of buf, read from path; buf may be given other storage.
	std::shared_ptr<const Body> take(const char *path, std::string &buf, std::size_t n)
	{
		const std::string_view bytes(buf.data(), n);
		const std::lock_guard<std::mutex> hold(mu_);
		std::shared_ptr<Body> body;
		const auto it = std::find_if(files_.begin(), files_.end(), [&](const auto &f) { return f.first == path; });
		if (it != files_.end()) {
			body = std::move(it->second);
			files_.erase(it);
			bytes_ -= body->data.size();
			if (body->data != bytes && body.use_count() != 1)
				body.reset(); // still read by a caller: it stays theirs
		}
		if (!body || body->data != bytes) {
			if (!body)
				body = std::make_shared<Body>();
			buf.resize(n);
			std::swap(body->data, buf);
			body->forget_lines();
		}
		files_.emplace_back(path, body);
		bytes_ += body->data.size();
		while (bytes_ > kKeptBytes || files_.size() > kKeptFiles) {
			bytes_ -= files_.front().second->data.size();
			files_.erase(files_.begin());
		}
		return body;
	}

	void lock() { mu_.lock(); }
	void unlock() { mu_.unlock(); }

private:
	std::mutex mu_;
	std::vector<std::pair<std::string, std::shared_ptr<Body>>> files_; // the most recent last
	std::size_t bytes_ = 0;
};

Kept &kept()
{
	// Never destroyed: loads may run during exit. Held across a fork, so that a child never
	// starts with it taken by a thread it does not have.
	static auto *k = [] {
		auto *made = new Kept;
		::pthread_atfork([] { kept().lock(); }, [] { kept().unlock(); }, [] { kept().unlock(); });
		return made;
	}();
	return *k;
}

// Reads fd from its offset to its end into buf, which keeps what it grew to for the next read:
// sized by the file's length (one byte more, so that the end shows in the same pass), growing
// only for a file that grows meanwhile. The count read, or -1 (errno kept).
ssize_t read_to_end(int fd, std::string &buf, std::size_t expected)
{
	if (buf.size() < expected)
		buf.resize(expected);
	std::size_t have = 0;
	for (;;) {
		if (have == buf.size())
			buf.resize(2 * have);
		ssize_t n = ::read(fd, buf.data() + have, buf.size() - have);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return -1;
		if (n == 0)
			return static_cast<ssize_t>(have);
		have += static_cast<std::size_t>(n);
	}
}

// The status of an open file into st; false with 0x2700 (fstat) or 0x0900 (not a regular file).
bool regular_file(int fd, struct stat &st)
{
	if (::fstat(fd, &st) != 0) {
		VERR(VLIBC_ERR_STAT);
		return false;
	}
	// A FIFO, device or folder is no settings file; reading a FIFO would wait for a writer.
	if (!S_ISREG(st.st_mode)) {
		VERR(VLIBC_ERR_OPEN);
		return false;
	}
	return true;
}

// load_fd, with path naming the file for the kept bodies (none: never kept).
int load_from(int fd, Text &text, const char *path)
{
	if (!regular_file(fd, text.st))
		return -1;
	thread_local std::string buf;
	const auto expected = text.st.st_size > 0 ? static_cast<std::size_t>(text.st.st_size) + 1 : 16384;
	const ssize_t got = read_to_end(fd, buf, expected);
	if (got < 0) {
		VERR(VLIBC_ERR_READ);
		return -1;
	}
	const auto n = static_cast<std::size_t>(got);
	if (path && n <= kKeptMax) {
		text.body = kept().take(path, buf, n);
	} else {
		auto body = std::make_shared<Body>();
		if (buf.size() > kKeptMax) { // a big file's buffer is not held on to
			buf.resize(n);
			body->data = std::move(buf);
			buf = std::string();
		} else {
			body->data.assign(buf, 0, n);
		}
		text.body = std::move(body);
	}
	if (buf.size() > kKeptMax) // grown for a kept file that then shrank
		buf = std::string();
	return 1;
}

} // namespace

const std::vector<std::string_view> &Body::lines() const
{
	if (!split_.load(std::memory_order_acquire)) {
		const std::lock_guard<std::mutex> hold(mu_);
		if (!split_.load(std::memory_order_relaxed)) {
			split_into_lines(data, lines_);
			split_.store(true, std::memory_order_release);
		}
	}
	return lines_;
}

const std::shared_ptr<const Body> &no_body()
{
	static const auto *empty = new std::shared_ptr<const Body>(std::make_shared<const Body>());
	return *empty;
}

int load_fd(int fd, Text &text)
{
	return load_from(fd, text, nullptr);
}

int load(const char *path, Text &text, bool missing_ok)
{
	// Non-blocking, so that opening a FIFO returns at once; load_fd() then refuses it.
	UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
	if (!fd) {
		if (missing_ok && errno == ENOENT)
			return 0;
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	return load_from(fd.get(), text, path);
}

namespace {

// The file is read a piece at a time, and only as far as the end of the first section of the
// name: what follows cannot change what that section holds, and in a long file such as smb.conf
// the section asked for lies halfway on average.
constexpr std::size_t kReadPiece = 64 * 1024;

} // namespace

int read_first_section(const char *path, const char *name, VLIBSZHASH **ppHash, bool *found)
{
	*found = false;
	// Non-blocking, so that opening a FIFO returns at once; it is refused below.
	const UniqueFd fd(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
	if (!fd) {
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	struct stat st {};
	if (!regular_file(fd.get(), st))
		return -1;
	// The thread's buffer, kept between calls as load() keeps its own (a big file's is let go
	// whatever the outcome), and one byte longer than the file, so that its end shows in the last
	// piece.
	thread_local std::string buf;
	struct LetGo {
		~LetGo()
		{
			if (buf.size() > kKeptMax)
				buf = std::string();
		}
	} letGo;
	if (buf.size() < static_cast<std::size_t>(st.st_size) + 1)
		buf.resize(static_cast<std::size_t>(st.st_size) + 1);
	std::size_t have = 0;
	bool eof = false;
	std::size_t look = 0;			   // where the next "[" is looked for
	std::size_t pairs = std::string_view::npos; // where the section's pairs begin, once its header is found
	bool ended = false;			   // data holds the line that ends the section
	for (;;) {
		const std::string_view data(buf.data(), have);
		// A header is a line that starts with "[": only the lines holding one are looked at.
		// Once the section is found, the next such line ends it.
		for (;;) {
			const std::size_t at = data.find('[', look);
			if (at == std::string_view::npos) {
				look = data.size();
				break;
			}
			if (at != 0 && data[at - 1] != '\n') {
				look = at + 1;
				continue;
			}
			if (pairs != std::string_view::npos) {
				ended = true;
				break;
			}
			const std::string_view line = line_at(data, at);
			if (!eof && line.back() != '\n') {
				look = at; // the header line is not whole yet
				break;
			}
			look = at + line.size();
			if (is_header_of(line, name))
				pairs = look;
		}
		if (ended || eof)
			break;
		if (have == buf.size()) // a file that grew since its status was taken
			buf.resize(2 * have);
		const std::size_t want = std::min(kReadPiece, buf.size() - have);
		const ssize_t got = vexo::read_full(fd.get(), buf.data() + have, want);
		if (got < 0) {
			VERR(VLIBC_ERR_READ);
			return -1;
		}
		have += static_cast<std::size_t>(got);
		eof = static_cast<std::size_t>(got) < want;
	}
	if (pairs == std::string_view::npos)
		return 0;
	*found = true;
	PairSplitter splitter;
	return read_section_pairs(std::string_view(buf.data(), have), pairs, splitter, ppHash);
}

namespace {

// Creates path, which must not exist yet, holding content: written, fsynced and closed; on a
// failure after the creation the new file is removed again. 1 when created; 0 when path already
// exists (nothing recorded); -1 with 0x0900 (create) or 0x0B00 (write, fsync, close).
int create_file(const char *path, std::string_view content)
{
	// As fopen(path, "w") would, but never onto a file that appeared meanwhile.
	UniqueFd fd(::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
	if (!fd) {
		if (errno == EEXIST)
			return 0;
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	if (!write_all(fd.get(), content.data(), content.size()) || ::fsync(fd.get()) != 0 ||
	    fd.close() != 0) {
		int saved = errno;
		::unlink(path);
		errno = saved;
		VERR(VLIBC_ERR_WRITE);
		return -1;
	}
	return 1;
}

} // namespace

int load_or_create(const char *path, Text &text, std::string_view initial)
{
	// A file that appears between the failed open and the creation is loaded instead; one
	// that still cannot be found then (a link to nowhere) is an open failure.
	for (int attempt = 0; attempt < 2; attempt++) {
		int r = load(path, text, attempt == 0);
		if (r != 0)
			return r < 0 ? -1 : 0;
		r = create_file(path, initial);
		if (r != 0)
			return r;
	}
	VERR(VLIBC_ERR_OPEN);
	return -1;
}

int append(const char *path, const std::function<int(const Text &, std::string &)> &build)
{
	UniqueFd fd(::open(path, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
	if (!fd) {
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	Text text;
	if (load_fd(fd.get(), text) < 0)
		return -1;
	std::string out;
	int r = build(text, out);
	if (r <= 0)
		return r;
	if (!write_all(fd.get(), out.data(), out.size()) || ::fsync(fd.get()) != 0) {
		int saved = errno;
		if (::ftruncate(fd.get(), static_cast<off_t>(text.data().size())) == 0)
			::fsync(fd.get());
		errno = saved;
		VERR(VLIBC_ERR_WRITE);
		return -1;
	}
	if (fd.close() != 0) {
		VERR(VLIBC_ERR_WRITE);
		return -1;
	}
	return 1;
}

bool start(Rewrite &rw, const char *path)
{
	if (rw.begin(path))
		return true;
	VERR(rw.error());
	return false;
}

bool begin_rewrite(const char *path, Text &text, Rewrite &rw)
{
	return load(path, text) > 0 && start(rw, path);
}

int each_line(const char *path, const std::function<bool(std::string_view)> &take)
{
	Text text;
	if (load(path, text) < 0)
		return -1;
	for (std::string_view l : text.lines())
		if (!take(l))
			return -1;
	return 0;
}

long edit_lines(const char *path, const std::function<bool(std::string_view, Rewrite &)> &edit)
{
	Text text;
	Rewrite rw;
	if (!begin_rewrite(path, text, rw))
		return -1;
	long changed = 0;
	for (std::string_view l : text.lines())
		if (edit(l, rw))
			changed++;
	if (changed == 0)
		return 0; // the temporary goes, the file keeps its inode
	return commit(rw, text.st) ? changed : -1;
}

int read_section(const char *path, const char *section, OwnedHash &hash)
{
	hash.reset(VLIBCSzHashAlloc(1024));
	if (!hash)
		return -1;
	int n = VLIBCFileGetSection(path, section, hash.addr());
	if (n == 0) {
		VERR(VLIBC_ERR_NO_SECTION);
		return -1;
	}
	return n;
}

bool listed_section_name(std::string_view line, std::string &name)
{
	// Longer header lines are not taken for sections.
	constexpr std::size_t kMaxHeader = 1023;
	if (chomp(line).size() > kMaxHeader)
		return false;
	const std::string t = trim(line);
	if (!VLIBCFileIsSectionLine(t.c_str(), static_cast<int>(t.size())))
		return false;
	name = t.substr(1, t.rfind(']') - 1);
	return true;
}

bool exact_section_name(std::string_view line, std::string_view &name)
{
	// "[", the name, and "]" as the last character that is not white space.
	if (VLIBCFileIsSectionLine(line.data(), static_cast<int>(line.size())) != 1)
		return false;
	std::size_t last = line.size() - 1;
	while (std::isspace(static_cast<unsigned char>(line[last])))
		last--;
	name = line.substr(1, last - 1);
	return true;
}

std::string_view line_at(std::string_view data, std::size_t at)
{
	const std::size_t eol = data.find('\n', at);
	return data.substr(at, eol == std::string_view::npos ? std::string_view::npos : eol - at + 1);
}

int read_section_pairs(std::string_view data, std::size_t at, PairSplitter &pairs, VLIBSZHASH **ppHash)
{
	while (at < data.size() && data[at] != '[') {
		const std::string_view line = line_at(data, at);
		at += line.size();
		const char *key, *value;
		const int r = pairs.split(line, key, value);
		if (r < 0 || (r > 0 && VLIBCSzHashSetValue(ppHash, key, value) < 0))
			return -1;
	}
	return VLIBCSzHashPairCount(*ppHash);
}

// One load of the file serves every section: the listed names come from the same lines as the
// headers they are read from, so that a walk gives what VLIBCFileEnumSection followed by one
// VLIBCFileGetSection per name gives, without reading the file once per section.
int walk_sections(const char *path, VLIBSZHASH **ppHash, int (*want)(const char *, void *), VLIBCFILESECTIONFN fn,
		  void *ctx)
{
	Text text;
	if (load(path, text) < 0)
		return -1;
	const std::string_view data = text.data();
	// The names in list order, and the exact headers in file order with where their pairs begin.
	std::vector<std::string> names;
	std::vector<std::pair<std::string_view, std::size_t>> headers;
	std::string name;
	// A header, trimmed or not, holds a "[": only the lines holding one are looked at, found by
	// one scan of the bytes.
	for (std::size_t at = data.find('['); at != std::string_view::npos;) {
		const std::size_t bol = at == 0 ? 0 : data.rfind('\n', at - 1) + 1; // npos + 1 is 0
		const std::string_view line = line_at(data, bol);
		const std::size_t next = bol + line.size();
		at = data.find('[', next);
		if (listed_section_name(line, name))
			names.push_back(name);
		std::string_view exact;
		if (exact_section_name(line, exact))
			headers.emplace_back(exact, next);
	}
	// Where the first header of an exact name has its pairs: found by a look along the headers
	// for the first few names wanted (a walk that wants the reserved sections of smb.conf wants
	// a handful of its thousand), through an index of them all after that.
	std::unordered_map<std::string_view, std::size_t> first;
	int looked = 0;
	auto pairs_of = [&](std::string_view wanted) -> std::optional<std::size_t> {
		if (looked++ < 8) {
			for (const auto &[n, at] : headers)
				if (n == wanted)
					return at;
			return std::nullopt;
		}
		if (first.empty())
			for (const auto &[n, at] : headers)
				first.emplace(n, at);
		const auto it = first.find(wanted);
		return it == first.end() ? std::nullopt : std::optional<std::size_t>(it->second);
	};
	PairSplitter pairs;
	int listed = 0;
	for (const std::string &n : names) {
		listed++;
		if (want != nullptr && want(n.c_str(), ctx) == 0)
			continue;
		VLIBCHashRemoveAll(*ppHash);
		// A C string: a name cut at a NUL byte is looked up as the list holds it.
		const std::optional<std::size_t> at = pairs_of(std::string_view(n.c_str()));
		int got;
		if (!at) {
			VERR(VLIBC_ERR_NOT_FOUND);
			got = 0;
		} else {
			got = read_section_pairs(data, *at, pairs, ppHash);
		}
		const int r = fn(n.c_str(), got, ppHash, ctx);
		if (r != 0)
			return r;
	}
	return listed;
}

std::string_view chomp(std::string_view line)
{
	if (!line.empty() && line.back() == '\n')
		line.remove_suffix(1);
	return line;
}

bool is_comment(std::string_view line)
{
	return !line.empty() && (line[0] == '#' || line[0] == ';');
}

std::string trim(std::string_view text)
{
	std::string s(text);
	int n = VLIBCStrTrimSpace(s.data(), nullptr);
	s.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
	return s;
}

std::string line_key(std::string_view line)
{
	return trim(line.substr(0, line.find('=')));
}

bool key_match(std::string_view line, const char *key)
{
	return !is_comment(line) && line_key(line) == key;
}

int PairSplitter::split(std::string_view line, const char *&key, const char *&value)
{
	if (!list_)
		return -1;
	if (line.find('=') == std::string_view::npos)
		return 0;
	VLIBCSzListRemoveAll(list_.get());
	buf_.assign(chomp(line));
	if (VLIBCStrSepPair(buf_.c_str(), list_.addr()) < 0)
		return VLIBCErrGet() == VLIBC_ERR_BAD_PARAM ? 0 : -1; // an empty key is no pair
	key = VLIBCSzListGet(list_.get(), 0);
	value = VLIBCSzListGet(list_.get(), 1);
	return 1;
}

namespace {

// text upper-cased with Unicode rules; false with the error state set.
bool upper(std::string &text)
{
	int n = VLIBCUnicodeUTF8StrUpper(text.c_str(), nullptr, 0);
	if (n < 0)
		return false;
	std::string up(static_cast<std::size_t>(n) + 1, '\0');
	if (VLIBCUnicodeUTF8StrUpper(text.c_str(), up.data(), n + 1) < 0)
		return false;
	up.resize(static_cast<std::size_t>(n));
	text.swap(up);
	return true;
}

} // namespace

bool line_match(std::string_view line, std::string_view pattern, int flags)
{
	if (is_comment(line))
		return false;
	std::string l(line), p(pattern);
	if ((flags & VLIBC_FILE_MATCH_CASELESS) && !(upper(l) && upper(p)))
		return false;
	const int where = flags & (VLIBC_FILE_MATCH_BEGIN | VLIBC_FILE_MATCH_END);
	if (!where)
		return l.find(p) != std::string::npos;
	return (!(where & VLIBC_FILE_MATCH_BEGIN) || l.starts_with(p)) &&
	       (!(where & VLIBC_FILE_MATCH_END) || chomp(l).ends_with(p));
}

long find_line(const Text &text, const char *pattern, int flags)
{
	long found = -1;
	for (std::size_t i = 0; i < text.lines().size(); i++) {
		if (!line_match(text.lines()[i], pattern, flags))
			continue;
		found = static_cast<long>(i);
		if (!(flags & VLIBC_FILE_LAST))
			break;
	}
	return found;
}

bool is_header_of(std::string_view line, const char *name)
{
	return VLIBCFileMatchSection(line.data(), static_cast<int>(line.size()), name) == 1;
}

bool is_blank(std::string_view line)
{
	return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

namespace {

bool one_line(const char *text)
{
	return !std::strpbrk(text, "\r\n");
}

// A key that the readers find again as it is.
bool readable_key(std::string_view key, KeysIn where)
{
	if (key.empty() || key.find('=') != std::string_view::npos)
		return false;
	const auto blank = [](char c) { return c == ' ' || c == '\t'; };
	if (blank(key.front()) || blank(key.back()))
		return false;
	if (key.size() >= 2 && key.front() == '"' && key.back() == '"')
		return false;
	if (is_comment(key))
		return where == KeysIn::SectionSkippingComments;
	return !(where != KeysIn::File && key.front() == '[');
}

} // namespace

bool safe_setting(const char *key, const char *value, KeysIn where)
{
	if (one_line(key) && readable_key(key, where) && one_line(value))
		return true;
	VERR(VLIBC_ERR_BAD_PARAM);
	return false;
}

bool safe_pairs(const VLIBSZHASH *pHash, KeysIn where)
{
	for (int i = 0; i < pHash->nSlot; i++) {
		const VLIBSZHASHSLOT &s = pHash->slot[i];
		if (s.pszKey && !safe_setting(s.pszKey, s.pszValue, where))
			return false;
	}
	return true;
}

bool safe_section(const char *name)
{
	if (!name || one_line(name))
		return true;
	VERR(VLIBC_ERR_BAD_PARAM);
	return false;
}

bool commit(Rewrite &rw, const struct stat &st)
{
	if (rw.commit(st.st_uid, st.st_gid, st.st_mode))
		return true;
	int saved = errno;
	VERR(rw.error());
	errno = saved;
	return false;
}

namespace {

bool has_comment_key(const VLIBSZHASH *pHash)
{
	for (int i = 0; i < pHash->nSlot; i++)
		if (pHash->slot[i].pszKey && is_comment(pHash->slot[i].pszKey))
			return true;
	return false;
}

// A copy of the hash without the pairs whose key is a comment; NULL with 0x0200.
VLIBSZHASH *without_comment_keys(const VLIBSZHASH *pHash)
{
	VLIBSZHASH *h = VLIBCSzHashAlloc(pHash->cbTotal);
	for (int i = 0; h && i < pHash->nSlot; i++) {
		const VLIBSZHASHSLOT &s = pHash->slot[i];
		if (s.pszKey && !is_comment(s.pszKey) && VLIBCSzHashSetValue(&h, s.pszKey, s.pszValue) < 0) {
			VLIBCSzHashFree(h);
			h = nullptr;
		}
	}
	return h;
}

} // namespace

bool section_text(const char *name, const VLIBSZHASH *pHash, const char *fmt, bool skip_comment_keys,
		  std::string &out)
{
	// Pairs with a comment for a key are what the reader took in from comment lines, which a
	// rewrite keeps in place: the hash is written without them.
	OwnedHash kept;
	if (skip_comment_keys && has_comment_key(pHash)) {
		kept.reset(without_comment_keys(pHash));
		if (!kept)
			return false;
		pHash = kept.get();
	}

	char *buf = nullptr;
	std::size_t len = 0;
	std::FILE *fp = ::open_memstream(&buf, &len);
	if (!fp) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return false;
	}
	int rc = VLIBCSzHashFileWrite(fp, name, pHash, fmt);
	if (std::fclose(fp) != 0 && rc == 0) {
		VERR(VLIBC_ERR_NO_MEMORY);
		rc = -1;
	}
	if (rc == 0)
		out.assign(buf, len);
	std::free(buf);
	return rc == 0;
}

} // namespace vexo::file
