#define VEXO_LOG_NAME "user_internal.cpp"
// The shadow entries of "/etc/shadow" as the name service's files source finds them, split and
// indexed once and kept while the file and the name service switch keep their stamps.
#include "user/user_internal.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <shadow.h>
#include <string>
#include <sys/stat.h>
#include <unordered_map>
#include <vector>

#include "vexo/file_stamp.hpp"

namespace vexo::account {

namespace {

// Whether the files source answers shadow lookups first: the first word after "shadow:" in
// the name service switch, "files" also when the file or the line is missing (the default).
bool files_first(const std::string &conf)
{
	std::size_t at = 0;
	while (at < conf.size()) {
		std::size_t end = conf.find('\n', at);
		end = end == std::string::npos ? conf.size() : end;
		const std::string text = conf.substr(at, end - at);
		at = end + 1;
		const std::size_t start = text.find_first_not_of(" \t");
		if (start == std::string::npos || text.compare(start, 7, "shadow:") != 0)
			continue;
		const std::size_t word = text.find_first_not_of(" \t", start + 7);
		if (word == std::string::npos)
			return true;
		const std::size_t stop = text.find_first_of(" \t[#", word);
		return text.substr(word, stop == std::string::npos ? std::string::npos : stop - word) == "files";
	}
	return true;
}

// "/etc/shadow" by name, as last read, with the switch's answer. Guarded by g_shadow_lock.
struct ShadowFile {
	bool valid = false;
	FileStamp shadow, nsswitch;
	bool filesFirst = true;
	std::unordered_map<std::string, std::string> lines;
};

std::mutex g_shadow_lock;

bool read_text(const char *path, std::string *text, bool *missing)
{
	*missing = false;
	FILE *f = std::fopen(path, "re");
	if (!f) {
		*missing = errno == ENOENT;
		return false;
	}
	char buf[8192];
	std::size_t n;
	while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
		text->append(buf, n);
	const bool ok = !std::ferror(f);
	std::fclose(f);
	return ok;
}

// The lines of the files source: leading blanks, blank lines and comments skipped as it skips
// them, and only lines it would parse as an entry, the first of a name kept.
void index_shadow(const std::string &text, std::unordered_map<std::string, std::string> &lines)
{
	std::vector<char> buf(1024);
	for (std::size_t at = 0; at < text.size();) {
		std::size_t end = text.find('\n', at);
		end = end == std::string::npos ? text.size() : end;
		std::size_t start = at;
		while (start < end && std::isspace(static_cast<unsigned char>(text[start])))
			start++;
		std::string line = text.substr(start, end - start);
		at = end + 1;
		if (line.empty() || line[0] == '#')
			continue;
		struct spwd entry {};
		struct spwd *result = nullptr;
		if (buf.size() < line.size() * 2 + 64)
			buf.resize(line.size() * 2 + 64);
		if (::sgetspent_r(line.c_str(), &entry, buf.data(), buf.size(), &result) == 0 && result)
			lines.emplace(result->sp_namp, std::move(line));
	}
}

} // namespace

int shadow_line(const char *name, std::string *line)
{
	const std::lock_guard<std::mutex> hold(g_shadow_lock);
	static auto *kept = new ShadowFile; // kept to the end of the process
	timespec now{};
	::clock_gettime(CLOCK_REALTIME_COARSE, &now);
	struct stat shadowSt {}, nssSt {};
	const bool hasShadow = ::stat(kShadow, &shadowSt) == 0;
	const bool hasNss = ::stat("/etc/nsswitch.conf", &nssSt) == 0;
	if (!hasShadow)
		return 0;
	if (!(kept->valid && kept->shadow.same(shadowSt) &&
	      (hasNss ? kept->nsswitch.same(nssSt) : !kept->nsswitch.exists))) {
		// The stamps are taken before the files are read: a file changed in between shows
		// another stamp on the next call and is read again.
		ShadowFile fresh;
		fresh.shadow.remember(shadowSt);
		if (hasNss)
			fresh.nsswitch.remember(nssSt);
		std::string nss, text;
		bool missing = false;
		if (hasNss && !read_text("/etc/nsswitch.conf", &nss, &missing) && !missing)
			return 0;
		fresh.filesFirst = files_first(nss);
		if (fresh.filesFirst) {
			if (!read_text(kShadow, &text, &missing))
				return 0;
			index_shadow(text, fresh.lines);
		}
		fresh.valid = fresh.shadow.settled(now) && (!hasNss || fresh.nsswitch.settled(now));
		*kept = std::move(fresh);
	}
	const ShadowFile &f = *kept;
	const bool usable = f.filesFirst;
	const auto it = usable ? f.lines.find(name) : f.lines.end();
	const int found = it == f.lines.end() ? 0 : 1;
	if (found)
		*line = it->second;
	if (!f.valid)
		*kept = ShadowFile{}; // changed within the tick of its read: read again next time
	return found;
}

} // namespace vexo::account
