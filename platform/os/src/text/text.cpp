#include "text/text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

namespace vexo::os {

bool plain_text(const char *text)
{
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
		if (*p < 0x20 || *p == 0x7f)
			return false;
	return true;
}

Row split_fields(const std::string &line, char sep)
{
	Row out;
	for (std::size_t at = 0;;) {
		const std::size_t end = line.find(sep, at);
		out.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
		if (end == std::string::npos)
			return out;
		at = end + 1;
	}
}

bool load_rows(const char *path, std::vector<Row> &rows)
{
	rows.clear();
	std::string text;
	if (!vexo::read_file(path, text)) {
		if (errno == ENOENT)
			return true;
		VERR(VLIBC_ERR_READ);
		return false;
	}
	for (const std::string &line : vexo::split_lines(text))
		rows.push_back(split_fields(line, '\t'));
	return true;
}

bool save_rows(const char *path, const std::vector<Row> &rows)
{
	const std::string file(path);
	::mkdir(file.substr(0, file.rfind('/')).c_str(), 0755);
	std::string text;
	for (const Row &row : rows) {
		for (std::size_t i = 0; i < row.size(); i++)
			text += (i ? "\t" : "") + row[i];
		text += '\n';
	}
	vexo::Rewrite out;
	if (!out.begin(path) || !out.write(text) || !out.commit(::getuid(), ::getgid(), 0644)) {
		VERR(out.error());
		return false;
	}
	return true;
}

namespace {

// A blanked line of the given length (without its line feed): '#' and spaces.
bool is_blank(const std::string &text, std::size_t at, std::size_t len)
{
	if (len == 0 || text[at] != '#')
		return false;
	for (std::size_t i = at + 1; i < at + len; i++)
		if (text[i] != ' ')
			return false;
	return true;
}

// The blanked lines are dropped once they take more than this and more than the rows.
constexpr std::size_t kCompactAt = 64 * 1024;

// What this process knows of one table file.
struct Table {
	struct Line {
		std::size_t offset, length; // without the line feed
		Row row;
		bool live;
	};
	bool valid = false;
	FileStamp stamp; // the file as it was left
	bool ends_open = false; // its last line has no line feed
	std::vector<Line> lines;
	std::map<std::string, std::vector<std::size_t>> index; // key text -> live lines
	std::size_t live_bytes = 0, dead_bytes = 0;
};

std::mutex g_tables_lock;

std::map<std::string, Table> &tables()
{
	static auto *all = new std::map<std::string, Table>; // kept to the end of the process
	return *all;
}

std::string key_text(const Row &row, std::size_t fields)
{
	std::string out;
	for (std::size_t i = 0; i < fields && i < row.size(); i++)
		out += row[i] + '\t';
	return out;
}

std::string line_text(const Row &row)
{
	std::string out;
	for (std::size_t i = 0; i < row.size(); i++)
		out += (i ? "\t" : "") + row[i];
	return out;
}

// Brings t up to the file at path; false with the error state set.
bool load(Table &t, const char *path, std::size_t width, std::size_t keyed)
{
	UniqueFd fd(::open(path, O_RDONLY | O_CLOEXEC));
	struct stat st {};
	if (fd.get() < 0) {
		if (errno != ENOENT) {
			VERR(VLIBC_ERR_READ);
			return false;
		}
		if (t.valid && !t.stamp.exists)
			return true;
	} else {
		if (::fstat(fd.get(), &st) != 0) {
			VERR(VLIBC_ERR_READ);
			return false;
		}
		if (t.valid && t.stamp.same(st))
			return true;
	}
	t = Table{};
	if (fd.get() >= 0) {
		std::string text(static_cast<std::size_t>(st.st_size), '\0');
		const ssize_t n = text.empty() ? 0 : vexo::read_full(fd.get(), text.data(), text.size());
		if (n < 0) {
			VERR(VLIBC_ERR_READ);
			return false;
		}
		text.resize(static_cast<std::size_t>(n));
		st.st_size = n;
		t.stamp.remember(st);
		for (std::size_t at = 0; at < text.size();) {
			std::size_t end = text.find('\n', at);
			t.ends_open = end == std::string::npos;
			if (t.ends_open)
				end = text.size();
			const std::size_t len = end - at;
			if (is_blank(text, at, len)) {
				t.dead_bytes += len + 1;
			} else if (Row row = split_fields(text.substr(at, len), '\t'); row.size() == width) {
				t.index[key_text(row, keyed)].push_back(t.lines.size());
				t.lines.push_back({at, len, std::move(row), true});
				t.live_bytes += len + 1;
			}
			at = end + 1;
		}
	}
	t.valid = true;
	return true;
}

// Rewrites the file without its blanked lines.
bool compact(const char *path)
{
	std::string text, kept;
	if (!vexo::read_file(path, text)) {
		VERR(VLIBC_ERR_READ);
		return false;
	}
	for (const std::string &line : vexo::split_lines(text))
		if (!is_blank(line, 0, line.size()))
			kept += line + '\n';
	vexo::Rewrite out;
	if (!out.begin(path) || !out.write(kept) || !out.commit(::getuid(), ::getgid(), 0644)) {
		VERR(out.error());
		return false;
	}
	return true;
}

} // namespace

bool RowFile::each(const std::function<void(const Row &)> &fn) const
{
	std::vector<Row> rows;
	{
		const std::lock_guard<std::mutex> hold(g_tables_lock);
		Table &t = tables()[path_];
		if (!load(t, path_, width_, keyed_))
			return false;
		for (const Table::Line &l : t.lines)
			if (l.live)
				rows.push_back(l.row);
	}
	for (const Row &r : rows)
		fn(r);
	return true;
}

bool RowFile::find(const Row &key, Row *out) const
{
	out->clear();
	const std::lock_guard<std::mutex> hold(g_tables_lock);
	Table &t = tables()[path_];
	if (!load(t, path_, width_, keyed_))
		return false;
	const auto it = t.index.find(key_text(key, keyed_));
	if (it != t.index.end() && !it->second.empty())
		*out = t.lines[it->second.back()].row;
	return true;
}

bool RowFile::change(const std::vector<Row> &drops, const std::vector<Row> &add) const
{
	const std::lock_guard<std::mutex> hold(g_tables_lock);
	Table &t = tables()[path_];
	if (!load(t, path_, width_, keyed_))
		return false;
	// Everything that may run out of memory happens before the file is touched; what this
	// process knows is thrown away when anything fails from here on.
	std::set<std::size_t> gone;
	std::string tail = t.ends_open ? "\n" : "", blank, dir;
	try {
		// Each field of a key text ends with a tab, so a prefix of whole fields matches
		// exactly the keys that begin with those fields.
		const auto drop = [&](const std::string &prefix) {
			for (auto it = t.index.lower_bound(prefix);
			     it != t.index.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
				gone.insert(it->second.begin(), it->second.end());
				it = t.index.erase(it);
			}
		};
		for (const Row &d : drops)
			drop(key_text(d, std::min(d.size(), keyed_)));
		std::vector<Table::Line> added;
		for (const Row &r : add) {
			drop(key_text(r, keyed_));
			std::string line = line_text(r);
			added.push_back({static_cast<std::size_t>(t.stamp.size) + tail.size(), line.size(), r, true});
			tail += line + '\n';
		}
		if (gone.empty() && add.empty())
			return true;
		if (add.empty()) // a change always leaves the file longer: the size tells it apart
			tail += "#\n";
		std::size_t longest = 1;
		for (std::size_t i : gone)
			longest = std::max(longest, t.lines[i].length);
		blank = "#" + std::string(longest - 1, ' ');
		const std::string file(path_);
		dir = file.substr(0, file.rfind('/'));
		for (std::size_t i : gone) {
			t.lines[i].live = false;
			t.live_bytes -= t.lines[i].length + 1;
			t.dead_bytes += t.lines[i].length + 1;
		}
		if (add.empty())
			t.dead_bytes += 2;
		for (Table::Line &l : added) {
			t.index[key_text(l.row, keyed_)].push_back(t.lines.size());
			t.live_bytes += l.length + 1;
			t.lines.push_back(std::move(l));
		}
	} catch (...) {
		t.valid = false;
		throw;
	}
	// From here on nothing allocates: what this process knows already holds the change.
	::mkdir(dir.c_str(), 0755);
	UniqueFd fd(::open(path_, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
	bool ok = fd.get() >= 0;
	for (auto i = gone.begin(); ok && i != gone.end(); ++i)
		ok = ::pwrite(fd.get(), blank.data(), t.lines[*i].length, static_cast<off_t>(t.lines[*i].offset)) ==
		     static_cast<ssize_t>(t.lines[*i].length);
	ok = ok && ::pwrite(fd.get(), tail.data(), tail.size(), t.stamp.size) == static_cast<ssize_t>(tail.size());
	struct stat st {};
	ok = ok && ::fstat(fd.get(), &st) == 0;
	if (!ok) {
		t.valid = false;
		VERR(VLIBC_ERR_WRITE);
		return false;
	}
	t.stamp.remember(st);
	t.ends_open = false;
	if (t.dead_bytes > kCompactAt && t.dead_bytes > t.live_bytes) {
		// The change stands either way; a failed rewrite only leaves the blanks for later.
		t.valid = false; // read again after the rewrite
		(void)compact(path_);
	}
	return true;
}

} // namespace vexo::os
