/*
 * Shared helpers for the service configuration calls: text splitting, port overlap tests, request
 * checks, and the steps around a write. render turns a port list into text, which no_conflict
 * tests against existing ports and after_write passes to the router tool. backup_step copies,
 * restores or drops copies of the paths a request selects. Helpers that take an At record errors
 * against that file and line instead of their own.
 */
#include "service_conf_internal.h"

#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <new>
#include <strings.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"

// The port entry is six 32-bit words on the target: five fields, then the next pointer.
static_assert(sizeof(void *) != 4 || sizeof(VEXO_SERVICE_CONF_PORT) == 24);

namespace vexo::service {

// Allocation failure throws, so callers need no null check on the result.
HashPtr new_hash()
{
	HashPtr hash(vexo::across([] { return VLIBCSzHashAlloc(0); }));
	if (!hash)
		throw std::bad_alloc();
	return hash;
}

ListPtr new_list()
{
	ListPtr list(vexo::across([] { return VLIBCSzListAlloc(0); }));
	if (!list)
		throw std::bad_alloc();
	return list;
}

bool sorted_entries(const char *dir, std::vector<std::string> &names)
{
	struct dirent **entries = nullptr;
	const int n = ::scandir(dir, &entries, nullptr, ::alphasort);
	if (n < 0) {
		VERR(VLIBC_ERR_EXEC);
		return false;
	}
	// Takes ownership before any name is copied, so an exception from emplace_back still frees the
	// entries and their array.
	struct Entries {
		struct dirent **list;
		int n;
		~Entries()
		{
			for (int i = 0; i < n; i++)
				std::free(list[i]);
			std::free(list);
		}
	} owned{entries, n};
	for (int i = 0; i < n; i++)
		if (std::strcmp(entries[i]->d_name, ".") != 0 && std::strcmp(entries[i]->d_name, "..") != 0)
			names.emplace_back(entries[i]->d_name);
	return true;
}

std::string trimmed(const std::string &text)
{
	const char *const space = " \t\r\n";
	const size_t first = text.find_first_not_of(space);
	if (first == std::string::npos)
		return {};
	return text.substr(first, text.find_last_not_of(space) - first + 1);
}

void copy_field(char *field, size_t size, const std::string &text)
{
	std::snprintf(field, size, "%s", text.c_str());
}

bool is_yes(const char *value)
{
	return value && ::strcasecmp(trimmed(value).c_str(), "yes") == 0;
}

} // namespace vexo::service

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexosdk/firewall.h"

namespace vexo::service {

std::vector<std::string> split_words(const char *text)
{
	std::vector<std::string> words;
	std::string word;
	for (const char *p = text ? text : "";; p++) {
		// Empty words are dropped, so "80, 443" yields two words although the comma and the blank
		// both end one.
		if (*p == '\0' || std::strchr(" \t\r\n,", *p)) {
			if (!word.empty())
				words.push_back(word);
			word.clear();
			if (*p == '\0')
				return words;
		} else {
			word += *p;
		}
	}
}

// Joins several reads when a line is longer than the buffer. The newline is dropped, an empty line
// still returns true, and so does a last line without a newline; false means nothing was read.
bool read_line(FILE *f, std::string &line)
{
	line.clear();
	char buf[1024];
	while (std::fgets(buf, sizeof buf, f)) {
		line += buf;
		if (!line.empty() && line.back() == '\n') {
			line.pop_back();
			return true;
		}
	}
	return !line.empty();
}

namespace {

// One entry of either side, its numbers in order; false for a bad one.
bool request_entry(const std::string &word, int &lo, int &hi)
{
	const std::string entry = trimmed(word);
	const size_t colon = entry.find(':');
	const std::string a = trimmed(entry.substr(0, colon));
	// A single port is its own end: "80" gives 80 to 80, while "90:80" gives 80 to 90.
	const std::string b = colon == std::string::npos ? a : trimmed(entry.substr(colon + 1));
	if (!VEXOServiceConfPortNumberCheck(a.c_str()) || !VEXOServiceConfPortNumberCheck(b.c_str()))
		return false;
	lo = std::min(std::atoi(a.c_str()), std::atoi(b.c_str()));
	hi = std::max(std::atoi(a.c_str()), std::atoi(b.c_str()));
	return true;
}

// Ranges use a dash here, where request words use a colon: "90-80" gives 80 to 90. Empty text, or
// a dash at either end, is refused.
bool text_entry(const std::string &entry, int &lo, int &hi)
{
	if (entry.empty() || entry.front() == '-' || entry.back() == '-')
		return false;
	const size_t dash = entry.find('-');
	const int a = std::atoi(entry.c_str());
	const int b = dash == std::string::npos ? a : std::atoi(entry.c_str() + dash + 1);
	lo = std::min(a, b);
	hi = std::max(a, b);
	return true;
}

} // namespace

// Tests each request word against each comma-separated entry of text and pushes a node for each
// overlap. Returns 1 if there was one, 0 if none, and -1 on a bad entry; nodes pushed before a
// failure stay in *conflicts for the caller to free. text must not be null.
int push_overlaps(const std::vector<std::string> &request, const char *text, VEXO_SERVICE_CONF_PORT **conflicts)
{
	std::vector<std::string> entries;
	std::string entry;
	for (const char *p = text;; p++) {
		if (*p == ',' || *p == '\0') {
			// Empty pieces are kept, unlike in split_words, so the doubled comma in "80,,90" makes
			// a bad entry.
			entries.push_back(trimmed(entry));
			entry.clear();
			if (*p == '\0')
				break;
		} else {
			entry += *p;
		}
	}
	int found = 0;
	for (const std::string &word : request) {
		int a = 0, b = 0;
		if (!request_entry(word, a, b))
			return -1;
		for (const std::string &e : entries) {
			int x = 0, y = 0;
			if (!text_entry(e, x, y)) {
				VERR(VLIBC_ERR_BAD_PARAM);
				return -1;
			}
			const int from = std::max(a, x), to = std::min(b, y);
			if (from > to)
				continue;
			VEXO_SERVICE_CONF_PORT hit{0, from != to, VEXO_SERVICE_PROTO_TCP | VEXO_SERVICE_PROTO_UDP, from, to, nullptr};
			auto *node = static_cast<VEXO_SERVICE_CONF_PORT *>(std::malloc(sizeof hit));
			if (!node)
				throw std::bad_alloc();
			*node = hit;
			node->next = *conflicts;
			*conflicts = node;
			found = 1;
		}
	}
	return found;
}

bool request_valid(const VEXO_SERVICE_CONF_REQUEST *r, At at)
{
	auto within = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
	// Taking the array by reference keeps its size, so a field with no terminator in its 256 bytes
	// is refused before strchr or strpbrk can run past it.
	auto named = [](const char (&field)[256]) { return ::strnlen(field, sizeof field) < sizeof field && field[0]; };
	// The file is a name inside the services folder, never a path out of it.
	const bool plain = named(r->file) && !std::strchr(r->file, '/') && std::strcmp(r->file, ".") != 0 &&
			   std::strcmp(r->file, "..") != 0;
	// The two masks need at least one of their five low bits set. Brackets and line breaks are
	// barred because they would break a [section] header line.
	if (within(r->restartMode, 1, 2) && within(r->restartMask, 1, 31) && within(r->sectionMode, 1, 3) &&
	    within(r->flags, 1, 31) && within(r->location, 1, 3) && plain && named(r->section) &&
	    !std::strpbrk(r->section, "[]\r\n"))
		return true;
	VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, at.file, at.line);
	VLOG_AS(LOG_ERR, at.file, at.line, "Bad Parameters!" VERR_FMT, VERR_ARGS);
	return false;
}

std::string request_path(const VEXO_SERVICE_CONF_REQUEST *r)
{
	// The system folder wins when location has both bits set.
	return std::string(r->location & VEXO_SERVICE_CONF_LOC_SYSTEM ? VEXO_SERVICE_CONF_DIR
								       : VEXO_SERVICE_CONF_LOCAL_DIR) +
	       "/" + r->file;
}

bool render(const VEXO_SERVICE_CONF_PORT *list, PortSpec &out)
{
	char ports[4096], protocols[16];
	if (VEXOServiceConfPortsToStr(list, ports, sizeof ports, protocols, sizeof protocols) != 0)
		return false;
	out.ports = ports;
	out.protocols = protocols;
	out.spec = out.ports + "/" + out.protocols;
	return true;
}

bool no_conflict(const VEXO_SERVICE_CONF_REQUEST *r, const PortSpec &ports, At at)
{
	VEXO_SERVICE_CONF_PORT *conflicts = nullptr;
	const int rc = VLIBIsPortConflict(r->section, ports.ports.c_str(), ports.protocols.c_str(), r->flags, &conflicts);
	// Only rc decides the outcome, so the list is freed here for every path below.
	VEXOServiceConfPortsFree(conflicts);
	if (rc == 0)
		return true;
	if (rc == 1)
		VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, at.file, at.line);
	VLOG_AS(LOG_ERR, at.file, at.line, "Port conflict with existing ports! (port: %s)" VERR_FMT, ports.ports.c_str(),
		VERR_ARGS);
	return false;
}

namespace {

constexpr size_t kRouterCommandSize = 4096;

// "vexoroutertool --set" with the section, the ports ("a-b"), the protocols and whether the tool
// applies the rule at once; every argument escaped for the shell that runs the line.
bool router_rules(const VEXO_SERVICE_CONF_REQUEST *r, const PortSpec &ports, At at)
{
	std::string dashed = ports.ports;
	std::replace(dashed.begin(), dashed.end(), ':', '-');
	std::string command = VEXO_ROUTER_TOOL " --set";
	for (const std::string &arg : {std::string(r->section), dashed, ports.protocols,
				       std::string(r->restartMask & VEXO_SERVICE_RESTART_ROUTER ? "yes" : "no")}) {
		// Leaves room for one escape character per character plus the terminator: 5 characters get
		// 11 bytes.
		std::vector<char> escaped(arg.size() * 2 + 1);
		if (VLIBCProcArgEscape(arg.c_str(), escaped.data(), static_cast<int>(escaped.size())) != 0)
			return false;
		command += ' ';
		command += escaped.data();
	}
	// A command cut short would set another rule than the one asked for.
	if (command.size() >= kRouterCommandSize) {
		VLIBCErrSetEx(VLIBC_ERR_BUF_TOO_SMALL, at.file, at.line);
		VLOG_AS(LOG_ERR, at.file, at.line, "router command too long (%zu bytes)" VERR_FMT, command.size(), VERR_ARGS);
		return false;
	}
	// The "e" sets close-on-exec, so programs started by other threads do not inherit the pipe.
	FILE *pipe = ::popen(command.c_str(), "re");
	if (!pipe) {
		VLIBCErrSetEx(VLIBC_ERR_EXEC, at.file, at.line);
		VLOG_AS(LOG_ERR, at.file, at.line, "popen failed (%s)" VERR_FMT, command.c_str(), VERR_ARGS);
		return false;
	}
	char line[256];
	const bool got = std::fgets(line, sizeof line, pipe) != nullptr;
	// Draining and pclose can change errno, so the value from the first read is kept for the %m
	// message.
	const int savedErrno = errno;
	// Read to the end so that the tool never dies of a closed pipe.
	for (char rest[256]; std::fgets(rest, sizeof rest, pipe);) {
	}
	// The tool's exit status is not looked at; the outcome rests on the first line it printed.
	if (::pclose(pipe) == -1)
		VLOG_AS(LOG_ERR, at.file, at.line, "pclose fail (%s)" VERR_FMT, command.c_str(), VERR_ARGS);
	if (!got) {
		errno = savedErrno;
		VLIBCErrSetEx(VLIBC_ERR_READ, at.file, at.line);
		VLOG_AS(LOG_ERR, at.file, at.line, "get line failed: %m" VERR_FMT, VERR_ARGS);
		return false;
	}
	if (trimmed(line) == "Exceed max router rule") {
		VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, at.file, at.line);
		VLOG_AS(LOG_ERR, at.file, at.line, "Exceed max router rules!" VERR_FMT, VERR_ARGS);
		return false;
	}
	return true;
}

} // namespace

// Runs the firewall check, the router rule and the restart in that order, the first two only when
// their flags are set. A failure in either returns before the restart; a failed restart is logged
// and still returns true.
bool after_write(const VEXO_SERVICE_CONF_REQUEST *r, const PortSpec &ports, At at)
{
	if ((r->flags & VEXO_SERVICE_SET_FW_CHECK) && VEXOFwServiceCheckExist(r->section) < 0)
		return false;
	if ((r->flags & VEXO_SERVICE_SET_ROUTER_RULE) && !router_rules(r, ports, at))
		return false;
	if (r->restartMode == 2 && VEXOServiceConfServRestart(r->restartMask) != 0)
		VLOG_AS(LOG_ERR, at.file, at.line, "Restart service fail" VERR_FMT, VERR_ARGS);
	return true;
}

} // namespace vexo::service

#include <sys/stat.h>

namespace vexo::service {

namespace {

constexpr int kErrBadSource = 0x0600;

// rm -rf succeeds on a missing path, so callers need not test for one first.
bool remove_tree(const std::string &path, At at)
{
	if (vexo::across([&] { return VLIBCExec("/bin/rm", "-rf", path.c_str(), nullptr, nullptr); }) == 0)
		return true;
	VLIBCErrSetEx(VLIBC_ERR_EXEC, at.file, at.line);
	VLOG_AS(LOG_ERR, at.file, at.line, "Failed to rm -rf %s" VERR_FMT, path.c_str(), VERR_ARGS);
	return false;
}

// "cp -rf" or "mv -f" of a folder or a regular file.
bool copy_or_move(bool move, const std::string &from, const std::string &to, At at)
{
	struct stat st{};
	if (::stat(from.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode))) {
		VLIBCErrSetEx(kErrBadSource, at.file, at.line);
		VLOG_AS(LOG_ERR, at.file, at.line, "Source path is not valid (src path: %s)" VERR_FMT, from.c_str(), VERR_ARGS);
		return false;
	}
	// A trailing slash names a folder, which a regular file cannot be copied onto as a file.
	if (S_ISREG(st.st_mode) && !to.empty() && to.back() == '/') {
		VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, at.file, at.line);
		VLOG_AS(LOG_ERR, at.file, at.line, "source/target must both be folder or file" VERR_FMT, VERR_ARGS);
		return false;
	}
	const int rc = vexo::across([&] {
		return move ? VLIBCExec("/bin/mv", "-f", from.c_str(), to.c_str(), nullptr)
			    : VLIBCExec("/bin/cp", "-rf", from.c_str(), to.c_str(), nullptr);
	});
	if (rc == 0)
		return true;
	VLIBCErrSetEx(VLIBC_ERR_EXEC, at.file, at.line);
	if (move)
		VLOG_AS(LOG_ERR, at.file, at.line, "Failed to mv -f %s %s" VERR_FMT, from.c_str(), to.c_str(), VERR_ARGS);
	else
		VLOG_AS(LOG_ERR, at.file, at.line, "Failed to cp -rf %s %s" VERR_FMT, from.c_str(), to.c_str(), VERR_ARGS);
	return false;
}

bool exists(const std::string &path)
{
	return ::access(path.c_str(), F_OK) == 0;
}

} // namespace

// Flags and location choose the paths; step says what happens to each one's copy. Later steps need
// the same flags, location and process as the backup, because the copy's name ends in the pid:
// process 1234 uses ".tmp.1234".
bool backup_step(const VEXO_SERVICE_CONF_REQUEST *r, BackupStep step, At at)
{
	std::vector<std::string> paths;
	if ((r->flags & VEXO_SERVICE_SET_WRITE_FILE) && r->location == VEXO_SERVICE_CONF_LOC_SYSTEM)
		paths.emplace_back(VEXO_SERVICE_CONF_DIR);
	if ((r->flags & VEXO_SERVICE_SET_WRITE_FILE) && r->location == VEXO_SERVICE_CONF_LOC_LOCAL)
		paths.emplace_back(VEXO_SERVICE_CONF_LOCAL_DIR);
	if (r->flags & VEXO_SERVICE_SET_FW_CHECK)
		paths.emplace_back(VEXO_FW_RULE_DIR);
	if (r->flags & VEXO_SERVICE_SET_ROUTER_RULE)
		paths.emplace_back(VEXOPortFwdRulePathGet());
	const std::string suffix = ".tmp." + std::to_string(::getpid());
	bool ok = true;
	std::vector<std::string> made;
	for (const std::string &path : paths) {
		const std::string copy = path + suffix;
		switch (step) {
		case BackupStep::kBackup:
			// A path that does not exist has nothing to keep, and a later restore leaves it alone
			// unless a copy by that name exists.
			if (!exists(path))
				continue;
			// Any old copy goes first, because cp -rf into an existing folder would nest the
			// source inside it.
			if (!remove_tree(copy, at) || !copy_or_move(false, path, copy, at)) {
				// Half a backup is none: drop the copies already made.
				for (const std::string &m : made)
					remove_tree(m, at);
				return false;
			}
			made.push_back(copy);
			break;
		case BackupStep::kRestore:
			// The path is removed before the move, since mv onto an existing folder would put the
			// copy inside it.
			if (exists(copy))
				ok = remove_tree(path, at) && copy_or_move(true, copy, path, at) && ok;
			break;
		case BackupStep::kBackupRemove:
			// The call stands before "&& ok", so the remaining copies are still removed after one
			// failure.
			ok = remove_tree(copy, at) && ok;
			break;
		}
	}
	return ok;
}

} // namespace vexo::service
