// Small helpers shared by the SDK's tests.
#pragma once

#include <string>
#include <vector>

#include "testkit/syslog_capture.hpp"

namespace sdk_test {

// Whether a record "<file>:<line> <text>" (text exact, the line any number) was logged, at
// severity prio when prio >= 0.
inline bool logged(const std::vector<testkit::SyslogRecord> &records, const std::string &file, const std::string &text,
		   int prio = -1)
{
	const std::string head = file + ":";
	for (auto &r : records) {
		const std::string &m = r.message;
		if (m.compare(0, head.size(), head) != 0)
			continue;
		size_t pos = head.size(), digits = pos;
		while (digits < m.size() && m[digits] >= '0' && m[digits] <= '9')
			digits++;
		if (digits == pos || digits >= m.size() || m[digits] != ' ')
			continue;
		if (m.substr(digits + 1) == text && (prio < 0 || (r.priority & 7) == prio))
			return true;
	}
	return false;
}

} // namespace sdk_test
