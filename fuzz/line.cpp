// Line files: finding a line, replacing the matched line, or adding one beside it. Every line
// the change does not name stays as it was, byte for byte and in its order; a change that
// matched nothing, or was refused, leaves the file alone.
#include <cstring>

#include "harness.hpp"
#include "settings_text.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"

namespace {

// Whether b is a with one line, at some place, taken out.
bool one_line_less(const std::vector<std::string> &a, const std::vector<std::string> &b, const std::string &line)
{
	if (a.size() != b.size() + 1)
		return false;
	size_t i = 0;
	while (i < b.size() && a[i] == b[i])
		i++;
	return a[i] == line && std::equal(b.begin() + static_cast<long>(i), b.end(), a.begin() + static_cast<long>(i) + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	const uint8_t op = in.byte();
	const int flags = (op & VLIBC_FILE_LAST) | (op & VLIBC_FILE_MATCH_BEGIN) | (op & VLIBC_FILE_MATCH_END) |
			  (op & 0x08 ? VLIBC_FILE_MATCH_CASELESS : 0) | (op & 0x10 ? VLIBC_FILE_ADD_AFTER : 0);
	const std::string pattern = in.field(), text = in.field();
	// NUL bytes left out: the line found is compared as a C string.
	std::string before(in.rest());
	std::erase(before, '\0');
	const std::string path = fuzz::scratch() + "/lines";
	fuzz::put_file(path, before);

	char buf[4096];
	const int found = VLIBCFileGetLine(path.c_str(), pattern.c_str(), buf, sizeof buf, flags & 0x7);
	FUZZ_CHECK(found >= -1);
	if (found > 0)
		FUZZ_CHECK(std::strlen(buf) + 1 == static_cast<size_t>(found));

	const bool add = op & 0x20;
	const bool drop = !add && (op & 0x40);
	int r;
	if (add)
		r = VLIBCFileAddLine(path.c_str(), pattern.empty() ? nullptr : pattern.c_str(), text.c_str(), flags);
	else
		r = VLIBCFileSetLine(path.c_str(), pattern.c_str(), drop ? nullptr : text.c_str(), flags & 0x7);
	const std::string after = fuzz::get_file(path);
	if (r != 1) {
		FUZZ_CHECK(r == 0 || r == -1);
		FUZZ_CHECK(after == before);
		return 0;
	}
	if (text.find_first_of("\r\n") != std::string::npos)
		return 0; // more than one line was written
	const auto old_lines = fuzz::lines_of(before), new_lines = fuzz::lines_of(after);
	const std::string line = text + "\n";
	if (add) {
		FUZZ_CHECK(one_line_less(new_lines, old_lines, line));
	} else if (drop) {
		if (found > 0)
			FUZZ_CHECK(one_line_less(old_lines, new_lines, std::string(buf) + "\n"));
	} else {
		// The same lines but one, which is now the text.
		FUZZ_CHECK(new_lines.size() == old_lines.size() || (old_lines.empty() && new_lines.size() == 1));
		size_t differ = 0;
		for (size_t i = 0; i < old_lines.size() && i < new_lines.size(); i++)
			if (old_lines[i] != new_lines[i]) {
				FUZZ_CHECK(new_lines[i] == line);
				differ++;
			}
		FUZZ_CHECK(differ <= 1);
	}
	return 0;
}
