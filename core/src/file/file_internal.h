// Shared internals of the configuration-file functions: loading a file as lines, the key/value
// and comment rules, the checks that keep a setting on one line, and the output steps of a
// rewrite.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "vexo/rewrite.hpp"
#include "vexocore/file.h"
#include "vexocore/szhash.h"

namespace vexo::file {

// Owns a hash or list of the library. addr() serves the calls that may replace the block.
template <typename T, void (*Free)(T *)> class Owned {
public:
	explicit Owned(T *p = nullptr) : p_(p) {}
	~Owned() { Free(p_); }
	Owned(const Owned &) = delete;
	Owned &operator=(const Owned &) = delete;
	T *get() const { return p_; }
	T **addr() { return &p_; }
	explicit operator bool() const { return p_ != nullptr; }
	void reset(T *p)
	{
		Free(p_);
		p_ = p;
	}

private:
	T *p_;
};
using OwnedHash = Owned<VLIBSZHASH, VLIBCSzHashFree>;
using OwnedList = Owned<VLIBSZLIST, VLIBCSzListFree>;

// A file's bytes, and the same split into lines, each with its newline (only the last may lack
// one). The bytes never change once made, so that one read can be handed to every caller that
// reads the same bytes; the lines are made on first use, since the section readers scan the
// bytes themselves.
class Body {
public:
	std::string data;

	const std::vector<std::string_view> &lines() const;
	// For the one owner that fills the body anew.
	void forget_lines() { split_ = false; }

private:
	mutable std::mutex mu_;
	mutable std::atomic<bool> split_{false};
	mutable std::vector<std::string_view> lines_;
};

// The body of no file: what a Text holds until it is loaded.
const std::shared_ptr<const Body> &no_body();

// A whole file as loaded: its status at the read and its bytes as lines.
struct Text {
	struct stat st {};
	std::shared_ptr<const Body> body = no_body();

	const std::string &data() const { return body->data; }
	const std::vector<std::string_view> &lines() const { return body->lines(); }
	// Whether the file's last line lacks its newline.
	bool unterminated() const { return !data().empty() && data().back() != '\n'; }
};

// Opens and reads path. 1 when loaded; 0 when it does not exist and missing_ok (nothing
// recorded); -1 with 0x0900 (cannot be opened, or not a regular file), 0x2700 (fstat) or 0x0A00.
// A file whose bytes are those of its last load in this process gets the lines made then.
int load(const char *path, Text &text, bool missing_ok = false);

// The pairs of the first section of name in the file at path into *ppHash, as
// VLIBCFileGetSection gives them, reading the file no further than that section's end: their
// count (*found false when the file has no such section, nothing recorded), or -1 as for load().
int read_first_section(const char *path, const char *name, VLIBSZHASH **ppHash, bool *found);

// The same for an open descriptor, read from its current offset.
int load_fd(int fd, Text &text);

// Loads path for a change, or creates it holding initial when it does not exist (and only
// then: a file that cannot be read is never replaced). 0 when loaded; 1 when created; -1.
int load_or_create(const char *path, Text &text, std::string_view initial);

// rw.begin(path), recording its failure.
bool start(Rewrite &rw, const char *path);
// Loads path and begins its rewrite: load() and then start().
bool begin_rewrite(const char *path, Text &text, Rewrite &rw);

// Loads path and hands each line to take, stopping at the first it refuses. 0 when every line
// was taken; -1 when the file could not be loaded or take refused a line (which recorded why).
int each_line(const char *path, const std::function<bool(std::string_view)> &take);

// Rewrites path line by line: edit writes to rw what becomes of each line and says whether it
// changed it. The rewrite is committed only when some line changed. The number of lines changed
// (0: the file is left alone, nothing recorded), or -1.
long edit_lines(const char *path, const std::function<bool(std::string_view, Rewrite &)> &edit);

// Reads section of path into the fresh hash, which must end up holding pairs. The pair count,
// or -1 (0x2200 when the section is missing or holds none).
int read_section(const char *path, const char *section, OwnedHash &hash);

// Appends to path in place (creating it) the text that build makes from the file's content:
// build returns 1 with the text to append, 0 to leave the file alone, -1 on failure. A failed
// write is undone by cutting the file back to its old length. 1, 0, or -1 with 0x0900, 0x0A00,
// 0x2700 or 0x0B00.
int append(const char *path, const std::function<int(const Text &, std::string &)> &build);

// The line without its newline.
std::string_view chomp(std::string_view line);
// "#" or ";" in column 0.
bool is_comment(std::string_view line);
// The text with white space trimmed and one pair of enclosing double quotes removed.
std::string trim(std::string_view text);
// The line's key: the text before its first "=" (all of it when there is none), trimmed.
std::string line_key(std::string_view line);
// Not a comment, and its key equals key.
bool key_match(std::string_view line, const char *key);

// Splits lines at their first "=" into trimmed key and value with VLIBCStrSepPair, reusing
// one list.
class PairSplitter {
public:
	// 1 with key and value (valid until the next call); 0 when the line has no "=" or its key
	// is empty; -1 with 0x0200.
	int split(std::string_view line, const char *&key, const char *&value);

private:
	OwnedList list_{VLIBCSzListAlloc(0)};
	std::string buf_;
};

// The name that VLIBCFileEnumSection lists for line: the text between the first "[" and the
// last "]" of the trimmed line, when that is a header of at most 1023 characters.
bool listed_section_name(std::string_view line, std::string &name);
// The one name whose header line is (VLIBCFileMatchSection), when line is a header.
bool exact_section_name(std::string_view line, std::string_view &name);
// The line of data that starts at offset at, with its newline.
std::string_view line_at(std::string_view data, std::size_t at);
// The key/value lines of data from offset at (the line after a header) up to the next line
// starting with "[", into *ppHash through pairs (comment lines are read as keys too). The
// hash's pair count, or -1.
int read_section_pairs(std::string_view data, std::size_t at, PairSplitter &pairs, VLIBSZHASH **ppHash);

// The walks over every listed section of a file (all of them without want): see
// VLIBCFileWalkSections and VLIBCFileWalkSectionsIf.
int walk_sections(const char *path, VLIBSZHASH **ppHash, int (*want)(const char *, void *), VLIBCFILESECTIONFN fn,
		  void *ctx);

// Where a setter writes its keys. In a section a line starting with "[" is a header; a rewrite
// of a whole section leaves out the hash's "#" and ";" keys (its comment lines stay in place).
enum class KeysIn { File, Section, SectionSkippingComments };

// A key or value that would not stay one setting line that reads back as written: CR or LF
// anywhere; a key that is empty, holds "=", has blanks at either end, starts with "#" or ";",
// or is enclosed in double quotes (the reader trims all of these); in a section, a key starting
// with "[". Records 0x0D00 when refused.
bool safe_setting(const char *key, const char *value, KeysIn where = KeysIn::File);
// The same for every pair of a hash.
bool safe_pairs(const VLIBSZHASH *pHash, KeysIn where = KeysIn::File);
// A section name holds no CR or LF. Records 0x0D00 when refused.
bool safe_section(const char *name);

// The line match of the line functions (see VLIBCFileLineMatch).
bool line_match(std::string_view line, std::string_view pattern, int flags);
// The index of the first matching line (VLIBC_FILE_LAST in flags: the last), or -1.
long find_line(const Text &text, const char *pattern, int flags);

// Whether line is a header of section name.
bool is_header_of(std::string_view line, const char *name);
// Whether line is empty or white space only.
bool is_blank(std::string_view line);

// Commits a rewrite with the owner, group and mode of st, recording the first failure of the
// rewrite (errno kept).
bool commit(Rewrite &rw, const struct stat &st);

// The text VLIBCSzHashFileWrite makes of a section: "[name]\n" (none for a NULL name) and the
// pairs in slot order through fmt. With skip_comment_keys, pairs whose key starts with "#" or
// ";" are left out. False with the writer's code (0x0D00 for a bad format) or 0x0200.
bool section_text(const char *name, const VLIBSZHASH *pHash, const char *fmt, bool skip_comment_keys,
		  std::string &out);

} // namespace vexo::file
