// Texts the stand-ins write into line-based files, and their tab-separated tables.
#pragma once

#include <string>
#include <vector>

namespace vexo::os {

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
