// Small POSIX I/O helpers shared by the libraries.
#pragma once

#include <cstddef>
#include <string>

namespace vexo {

// Writes all of buf, retrying short writes and EINTR. False on any error (errno kept).
bool write_all(int fd, const void *buf, std::size_t len);

// Reads the whole file at path into out. False on any error (errno kept).
bool read_file(const char *path, std::string &out);

} // namespace vexo
