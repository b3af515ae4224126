// The folder checksum list: any list over a folder of a FIFO, a link, a subfolder and a link out
// of the folder ("up" -> ".."). The result is one of the documented codes; a list that passes
// names nothing outside the folder, and holds its trailer when one is needed.
#include <algorithm>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "harness.hpp"
#include "vexocore/checksum.h"
#include "vexocore/error.h"

namespace {

const std::string &folder()
{
	static const std::string dir = [] {
		const std::string top = fuzz::scratch() + "/top";
		const std::string d = top + "/upd";
		FUZZ_CHECK(::mkdir(top.c_str(), 0755) == 0 && ::mkdir(d.c_str(), 0755) == 0);
		FUZZ_CHECK(::mkdir((d + "/sub").c_str(), 0755) == 0);
		FUZZ_CHECK(::mkfifo((d + "/pipe").c_str(), 0644) == 0 && ::mkfifo((d + "/sub/pipe").c_str(), 0644) == 0);
		FUZZ_CHECK(::symlink("pipe", (d + "/link").c_str()) == 0);
		FUZZ_CHECK(::symlink("..", (d + "/up").c_str()) == 0);
		FUZZ_CHECK(::mkfifo((top + "/outside").c_str(), 0644) == 0);
		return d;
	}();
	return dir;
}

// The blank-separated words of a line.
std::vector<std::string_view> words(std::string_view line)
{
	std::vector<std::string_view> w;
	const char *blanks = " \t\r\n\v\f";
	for (size_t p = line.find_first_not_of(blanks); p != std::string_view::npos; p = line.find_first_not_of(blanks, p)) {
		size_t e = std::min(line.find_first_of(blanks, p), line.size());
		w.push_back(line.substr(p, e - p));
		p = e;
	}
	return w;
}

// Whether a listed name reaches outside the folder: through "up", "..", or from the root.
bool leaves(std::string_view name)
{
	if (name.empty() || name[0] == '/')
		return true;
	for (size_t p = 0; p <= name.size();) {
		size_t e = std::min(name.find('/', p), name.size());
		std::string_view part = name.substr(p, e - p);
		if (part == ".." || part == "up")
			return true;
		if (part != "." && !part.empty())
			break; // the folder's other entries are no folders that lead out
		p = e + 1;
	}
	return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	const bool need_trailer = in.byte() & 1;
	const std::string list(in.rest());
	fuzz::put_file(folder() + "/checksum.vexo", list);

	const int rc = VEXODirChecksumVerify(folder().c_str(), need_trailer);
	const int known[] = {0, VLIBC_ERR_OPEN, VLIBC_ERR_READ, VLIBC_ERR_STAT, VLIBC_ERR_CHECKSUM,
			     VLIBC_ERR_BAD_OFFSET, VLIBC_ERR_SEEK, VLIBC_ERR_PROCESS, VLIBC_ERR_NO_MEMORY};
	FUZZ_CHECK(std::find(std::begin(known), std::end(known), rc) != std::end(known));
	if (rc != 0)
		return 0;
	bool trailer = false;
	for (size_t p = 0; p < list.size() && !trailer;) {
		size_t e = std::min(list.find('\n', p), list.size());
		std::string_view line = std::string_view(list).substr(p, e - p);
		p = e + 1;
		if (!line.empty() && line[0] == '#') {
			trailer = true;
			continue;
		}
		const auto w = words(line);
		FUZZ_CHECK(w.size() >= 5 && !leaves(w[2]));
	}
	FUZZ_CHECK(trailer || !need_trailer);
	return 0;
}
