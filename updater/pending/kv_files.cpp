// TEMPORARY stand-in for the core library's key/value file reader and writer, until they land;
// delete with updater/pending_decls.h. Reads and writes key=value lines as the core library
// does: comment lines start with '#' or ';', keys and values are trimmed and lose one pair of
// double quotes, the first matching line counts, and a rewrite goes through a temporary file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pending_decls.h"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"

namespace {

// Blanks go before the quotes, so blanks inside quotes survive. A lone quote character is kept,
// hence the length check.
std::string trim_unquote(std::string s)
{
	const char *ws = " \t\r\n";
	size_t b = s.find_first_not_of(ws);
	if (b == std::string::npos)
		return "";
	s = s.substr(b, s.find_last_not_of(ws) - b + 1);
	if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
		s = s.substr(1, s.size() - 2);
	return s;
}

// A line without '=' is compared whole, because find then gives npos, so a bare key matches too.
bool key_matches(const std::string &line, const char *key)
{
	if (line.empty() || line[0] == '#' || line[0] == ';')
		return false;
	return trim_unquote(line.substr(0, line.find('='))) == key;
}

} // namespace

// Returns the value's length with its terminator ("abc" gives 4), 0 when no value was found and -1
// on error. A null szValue with cbValue 0 asks for the size alone.
extern "C" int VLIBCFileGetKeyValue(const char *szFile, const char *szKey, char *szValue, int cbValue, int flags)
{
	VCHECK_PARAM(szFile && szKey && flags >= 0 && cbValue >= 0 && (szValue || cbValue == 0), -1);
	vexo::UniqueFile f(std::fopen(szFile, "re"));
	if (!f) {
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	std::string found;
	bool have = false;
	char *line = nullptr;
	size_t cap = 0;
	while (getline(&line, &cap, f.get()) > 0) {
		std::string l = line;
		if (!key_matches(l, szKey))
			continue;
		// "key=" and a bare "key" match without a value: the result stays as it was.
		size_t eq = l.find('=');
		std::string raw = eq == std::string::npos ? "" : l.substr(eq + 1);
		// Only line ends go here, so "key=\"\"" still counts as a value, an empty one that returns
		// 1, while "key=" returns 0.
		while (!raw.empty() && (raw.back() == '\n' || raw.back() == '\r'))
			raw.pop_back();
		if (!raw.empty()) {
			found = trim_unquote(raw);
			have = true;
		}
		// Without bit 0 the first matching line ends the search even if it has no value; with it,
		// the last line that has one wins.
		if (!(flags & 1))
			break;
	}
	std::free(line);
	if (!have) {
		VERR(VLIBC_ERR_NOT_FOUND);
		return 0;
	}
	int need = static_cast<int>(found.size()) + 1;
	if (szValue && cbValue < need) {
		VERR(VLIBC_ERR_BUF_TOO_SMALL);
		return -1;
	}
	if (szValue)
		std::memcpy(szValue, found.c_str(), found.size() + 1);
	return need;
}

extern "C" int VLIBCFileSetKeyValue(const char *szFile, const char *szKey, const char *szValue, const char *szFormat)
{
	VCHECK_PARAM(szFile && szKey && szValue, -1);
	if (!szFormat)
		szFormat = "%s=%s\n";
	// The first snprintf only measures. A caller's szFormat must take two strings, the key and
	// then the value.
	auto format = [&](const std::string &key) {
		int n = std::snprintf(nullptr, 0, szFormat, key.c_str(), szValue);
		std::string out(n > 0 ? n : 0, '\0');
		std::snprintf(out.data(), out.size() + 1, szFormat, key.c_str(), szValue);
		return out;
	};
	std::string text, out;
	if (!vexo::read_file(szFile, text)) {
		vexo::UniqueFd fd(::open(szFile, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
		std::string line = format(szKey);
		if (!fd || !vexo::write_all(fd.get(), line.data(), line.size()) || ::fsync(fd.get()) || fd.close()) {
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		return 1;
	}
	bool replaced = false;
	for (size_t pos = 0; pos < text.size();) {
		size_t eol = text.find('\n', pos);
		std::string l = text.substr(pos, eol == std::string::npos ? std::string::npos : eol + 1 - pos);
		pos = eol == std::string::npos ? text.size() : eol + 1;
		if (!key_matches(l, szKey)) {
			out += l;
		} else if (!replaced) {
			// Reuses the key as the file spells it, with its indentation or quotes. Later
			// duplicates are dropped: setting a to 9 in "a=1, b=2, a=3", one per line, leaves
			// "a=9, b=2".
			out += format(l.substr(0, l.find('=')));
			replaced = true;
		}
	}
	if (!replaced) {
		// Without this the new pair would be glued to an unterminated last line.
		if (!out.empty() && out.back() != '\n')
			out += '\n';
		out += format(szKey);
	}
	struct stat st;
	if (::stat(szFile, &st) != 0) {
		VERR(VLIBC_ERR_STAT);
		return -1;
	}
	// The temporary file sits beside the target, because rename replaces a file in one step only
	// within one filesystem.
	std::string tmp = std::string(szFile) + ".XXXXXX";
	vexo::UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
	if (!fd) {
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	// Data is synced before the rename gives it the real name. Owner and mode are copied since
	// mkostemp creates the file as 0600 for the running user; chown comes first as it may clear
	// set-id bits.
	if (!vexo::write_all(fd.get(), out.data(), out.size()) || ::fsync(fd.get()) ||
	    ::fchown(fd.get(), st.st_uid, st.st_gid) || ::fchmod(fd.get(), st.st_mode & 07777) || fd.close()) {
		::unlink(tmp.c_str());
		VERR(VLIBC_ERR_WRITE);
		return -1;
	}
	if (::rename(tmp.c_str(), szFile) != 0) {
		::unlink(tmp.c_str());
		VERR(VLIBC_ERR_RENAME);
		return -1;
	}
	return 1;
}
