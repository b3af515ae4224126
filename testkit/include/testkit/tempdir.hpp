// A private scratch directory for one test, under the build tree (never the host's /tmp).
#pragma once

#include <string>
#include <vector>

namespace testkit {

// The build tree's scratch folder (VEXO_SCRATCH), created on demand.
std::string scratch_base();

class TempDir {
public:
	TempDir();
	~TempDir();
	TempDir(const TempDir &) = delete;
	TempDir &operator=(const TempDir &) = delete;

	const std::string &path() const { return path_; }
	// path() + "/" + rel
	std::string operator/(const std::string &rel) const { return path_ + "/" + rel; }

private:
	std::string path_;
};

// Whole-file helpers for fixtures.
void write_file(const std::string &path, const std::string &content, unsigned mode = 0644);
std::string read_file(const std::string &path);
bool exists(const std::string &path);
// Waits until the coarse clock that file times come from has passed the last change of path (not
// followed if a link), so that a reader may trust what it reads next while the file keeps its
// stamp; false when path is missing or the clock stands still for two seconds.
bool settle(const std::string &path);

// The lines of a text without their newlines.
inline std::vector<std::string> split_lines(const std::string &text)
{
	std::vector<std::string> out;
	std::string line;
	for (char c : text) {
		if (c == '\n') {
			out.push_back(line);
			line.clear();
		} else {
			line += c;
		}
	}
	if (!line.empty())
		out.push_back(line);
	return out;
}

// The lines of a file without their newlines; none when it does not exist.
inline std::vector<std::string> read_lines(const std::string &path)
{
	return exists(path) ? split_lines(read_file(path)) : std::vector<std::string>{};
}

} // namespace testkit
