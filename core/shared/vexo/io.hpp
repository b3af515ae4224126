// Small POSIX I/O helpers shared by the libraries.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>
#include <vector>

namespace vexo {

// Writes all of buf, retrying short writes and EINTR. False on any error (errno kept).
bool write_all(int fd, const void *buf, std::size_t len);

// Reads up to len bytes, retrying short reads and EINTR until len or the end of the file. The
// count read, or -1 on an error (errno kept).
ssize_t read_full(int fd, void *buf, std::size_t len);

// Reads the whole file at path into out. False on any error (errno kept).
bool read_file(const char *path, std::string &out);

// The lines of text without their line feeds; a last line without one counts, a final line feed
// adds no empty line.
std::vector<std::string> split_lines(const std::string &text);

// Whether path is a directory itself, not a link to one (nor a FIFO or anything else): a mount
// point in a world-writable directory such as /tmp is checked so before anything is mounted on it.
bool is_own_directory(const char *path);

} // namespace vexo
