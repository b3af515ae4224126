// Log lines in the form tests compare: the source file and the text exact, the numbers that
// change with every edit or run replaced by N. A test names "boot_lock_set.cpp:N text", never a
// line number.
#pragma once

#include <string>
#include <vector>

#include "testkit/syslog_capture.hpp"

namespace testkit {

// msg with, wherever they stand:
//   "<name>.cpp:<line>" (also .c, .h, .hpp) as "<name>.cpp:N", the file-and-line prefix and the
//   error state's "[0x0D00 file.cpp:12]" suffix alike;
//   "<function>(<line>)" as "<function>(N)", an identifier right before the parenthesis;
//   "semid <id>" as "semid N", the semaphore ids the kernel hands out.
std::string unline(const std::string &msg);
std::vector<std::string> unlined(const std::vector<std::string> &msgs);
std::vector<std::string> unlined(const std::vector<SyslogRecord> &records);

// Whether a record "<file>:<line> <text>" (text exact, the line any number) was logged, at
// severity prio when prio >= 0.
bool logged(const std::vector<SyslogRecord> &records, const std::string &file, const std::string &text, int prio = -1);

} // namespace testkit
