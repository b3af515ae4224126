// Log lines in a form that tests can compare: the line numbers (and semaphore ids) replaced by N,
// so that an assertion names the function or file and the text exactly but no line.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace sdktest {

inline std::string unline(const std::string &msg)
{
	static const std::regex fn(R"(^(\w+)\(\d+\)(:?) )"), file(R"(^([\w.]+):\d+ )"), semid(R"(semid \d+)");
	std::string s = std::regex_replace(msg, fn, "$1(N)$2 ", std::regex_constants::format_first_only);
	s = std::regex_replace(s, file, "$1:N ", std::regex_constants::format_first_only);
	return std::regex_replace(s, semid, "semid N");
}

inline std::vector<std::string> unlined(const std::vector<std::string> &msgs)
{
	std::vector<std::string> out;
	for (auto &m : msgs)
		out.push_back(unline(m));
	return out;
}

} // namespace sdktest
