// Texts the stand-ins write into line-based files, and their tab-separated tables.
#pragma once

#include <string>
#include <vector>

#include "vexo/file_stamp.hpp"

namespace vexo::os {

using vexo::FileStamp;

// Whether text holds no control character (a line break would start a line of its own).
bool plain_text(const char *text);

using Row = std::vector<std::string>;

// The fields of a line between the separators (an empty line is one empty field).
Row split_fields(const std::string &line, char sep);

// The rows of a file of tab-separated lines (a missing file has none). False with the error
// state set when it cannot be read.
bool load_rows(const char *path, std::vector<Row> &rows);
// Replaces the file with the rows (its folder made when missing). False with the error state
// set.
bool save_rows(const char *path, const std::vector<Row> &rows);

} // namespace vexo::os

#include <cstddef>
#include <functional>

namespace vexo::os {

// A table file of tab-separated rows of a fixed width, changed one row at a time: a row
// that is replaced or removed has its line blanked where it stands ('#' and spaces) and new
// rows go to the end, so a change writes only its own lines, whatever the table's size. The
// blanked lines are dropped when they outweigh the rows. Rows are known by their first keyed
// fields; lines of another width are kept as they are and never matched. What this process
// knows of the file (its rows, where each stands) is reused while the file's inode, size and
// time are those it left, and read again otherwise.
class RowFile {
public:
	RowFile(const char *path, std::size_t width, std::size_t keyed) : path_(path), width_(width), keyed_(keyed) {}

	// Calls fn with every row in stored order. False with the error state set when the file
	// cannot be read.
	bool each(const std::function<void(const Row &)> &fn) const;
	// The last stored row whose key is key into *out, or an empty row. False as for each.
	bool find(const Row &key, Row *out) const;
	// Removes the rows whose key begins with one of the drops (a whole key or its first
	// fields), then appends the rows of add, each first removing any row of its key. False
	// with the error state set.
	bool change(const std::vector<Row> &drops, const std::vector<Row> &add) const;

private:
	const char *path_;
	std::size_t width_, keyed_;
};

} // namespace vexo::os
