// A private scratch directory for one test, under the build tree (never the host's /tmp).
#pragma once

#include <string>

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

} // namespace testkit
