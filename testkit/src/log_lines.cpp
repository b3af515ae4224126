/*
 * Makes log messages comparable although line numbers and semaphore ids change from one build or
 * run to the next. unline() puts N in their place, and logged() looks for a message from a given
 * source file whatever its line number.
 */
#include "testkit/log_lines.hpp"

namespace testkit {

namespace {

bool is_digit(char c)
{
	return c >= '0' && c <= '9';
}

bool is_ident(char c)
{
	return is_digit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool ends_with(const std::string &s, const char *tail)
{
	const std::string t = tail;
	// Strictly longer, so a bare ".cpp" does not count as a file name.
	return s.size() > t.size() && s.compare(s.size() - t.size(), t.size(), t) == 0;
}

// Whether the text of out just before its end is a source file name.
bool source_file_before(const std::string &out)
{
	size_t b = out.size();
	while (b > 0 && (is_ident(out[b - 1]) || out[b - 1] == '.' || out[b - 1] == '-'))
		b--;
	const std::string name = out.substr(b);
	return ends_with(name, ".cpp") || ends_with(name, ".c") || ends_with(name, ".hpp") || ends_with(name, ".h");
}

size_t digits_at(const std::string &s, size_t i)
{
	size_t n = 0;
	while (i + n < s.size() && is_digit(s[i + n]))
		n++;
	return n;
}

} // namespace

std::string unline(const std::string &msg)
{
	std::string out;
	for (size_t i = 0; i < msg.size();) {
		const char c = msg[i];
		const size_t n = digits_at(msg, i + 1);
		// The file name is sought in out, the text already copied: "disk.cpp:42 failed" becomes
		// "disk.cpp:N failed", while "port:42" keeps its number.
		if (c == ':' && n > 0 && source_file_before(out)) {
			out += ":N";
			i += 1 + n;
		} else if (c == '(' && n > 0 && i + 1 + n < msg.size() && msg[i + 1 + n] == ')' && !out.empty() &&
			   is_ident(out.back())) {
			// The bracket must directly follow an identifier character: "open(12)" becomes
			// "open(N)", but "open (12)" stays.
			out += "(N)";
			i += 2 + n;
		} else if (msg.compare(i, 6, "semid ") == 0 && digits_at(msg, i + 6) > 0) {
			out += "semid N";
			i += 6 + digits_at(msg, i + 6);
		} else {
			out += c;
			i++;
		}
	}
	return out;
}

std::vector<std::string> unlined(const std::vector<std::string> &msgs)
{
	std::vector<std::string> out;
	out.reserve(msgs.size());
	for (auto &m : msgs)
		out.push_back(unline(m));
	return out;
}

std::vector<std::string> unlined(const std::vector<SyslogRecord> &records)
{
	std::vector<std::string> out;
	out.reserve(records.size());
	for (auto &r : records)
		out.push_back(unline(r.message));
	return out;
}

bool logged(const std::vector<SyslogRecord> &records, const std::string &file, const std::string &text, int prio)
{
	const std::string head = file + ":";
	for (auto &r : records) {
		const std::string &m = r.message;
		if (m.compare(0, head.size(), head) != 0)
			continue;
		const size_t n = digits_at(m, head.size());
		// For file "a.c" and message "a.c:12 failed", head is 4 long, n is 2 and the text starts
		// at 7.
		if (n == 0 || head.size() + n >= m.size() || m[head.size() + n] != ' ')
			continue;
		// The rest must equal text exactly. The low three bits of the priority are the syslog
		// severity; a negative prio accepts any.
		if (m.compare(head.size() + n + 1, std::string::npos, text) == 0 && (prio < 0 || (r.priority & 7) == prio))
			return true;
	}
	return false;
}

} // namespace testkit
