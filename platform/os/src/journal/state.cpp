/*
 * Loads and saves small settings files as sorted maps of text, with the checks that callers run on
 * values first. Values are written inside quotes without escaping and a read strips one outer
 * pair, so text that passes line_safe comes back as it went in. A save replaces the file, so
 * changing one key means reading the map, editing it and writing it all back.
 */
#include "journal/state.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/error.h"

namespace vexo::os {

State state_read(const char *path)
{
	State state;
	std::string text;
	if (!vexo::read_file(path, text))
		return state;
	for (const std::string &line : vexo::split_lines(text)) {
		const std::size_t eq = line.find('=');
		if (eq == std::string::npos)
			continue;
		std::string value = line.substr(eq + 1);
		// The size test keeps a lone quote from being taken for both ends.
		if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
			value = value.substr(1, value.size() - 2);
		// When a key is repeated, the last line wins.
		state[line.substr(0, eq)] = value;
	}
	return state;
}

void make_parents(const char *path)
{
	const std::string target = path;
	// Starting at 1 skips the root, so /a/b/c makes /a and /a/b but not c. mkdir failing on a
	// folder that exists is expected.
	for (std::size_t slash = target.find('/', 1); slash != std::string::npos; slash = target.find('/', slash + 1))
		::mkdir(target.substr(0, slash).c_str(), 0755);
}

int state_write(const char *path, const State &state)
{
	make_parents(path);
	vexo::Rewrite out;
	if (!out.begin(path))
		return out.error() ? out.error() : VLIBC_ERR_OPEN;
	for (const auto &[key, value] : state)
		out.print("%s=\"%s\"\n", key.c_str(), value.c_str());
	if (!out.commit(::getuid(), ::getgid(), 0644))
		return out.error() ? out.error() : VLIBC_ERR_WRITE;
	return 0;
}

int state_int(const State &state, const char *key, int fallback)
{
	const auto it = state.find(key);
	// The fallback covers an absent key only; a value that is not a number reads as 0.
	return it == state.end() ? fallback : std::atoi(it->second.c_str());
}

bool port_text(const char *text)
{
	if (!text || !*text)
		return false;
	char *end = nullptr;
	const long v = std::strtol(text, &end, 10);
	// Testing *end refuses trailing text such as 21x.
	return *end == '\0' && v >= 1 && v <= 65535;
}

bool line_safe(const char *text)
{
	// Bytes are compared unsigned, so those of UTF-8 text pass instead of looking negative. The
	// text must not be null.
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; p++)
		if (*p < 0x20 || *p == 0x7F || *p == '"')
			return false;
	return true;
}

} // namespace vexo::os
