// What the transfer agent lists at a destination, and joining its relative paths.
#pragma once

#include <string>

namespace VEXO::Backup {

// One entry of a destination folder.
class FileInfo {
public:
	FileInfo() = default;
	FileInfo(std::string relativePath, bool isDir) : path_(std::move(relativePath)), dir_(isDir) {}
	// The entry's path relative to the folder listed.
	const std::string &getRelativePath() const { return path_; }
	bool isDir() const { return dir_; }
	bool isRegFile() const { return !dir_; }

private:
	std::string path_;
	bool dir_ = false;
};

namespace Path {

// a and b joined by one "/" (none added when either is empty, none doubled).
std::string join(const std::string &a, const std::string &b);

} // namespace Path

} // namespace VEXO::Backup
