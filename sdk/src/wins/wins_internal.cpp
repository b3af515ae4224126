/*
 * Holds the helpers the join and query code is built on: tables of option flags, a runner for
 * outside programs, and small parsers for lists and key files. run carries the most rules, as it
 * wires up pipes, forks, feeds the child, drains its output and only then waits for it. ads_info
 * builds on run and leaves its output in the adsinfo file, which file_key can then search.
 */
#include "wins_internal.h"

namespace vexo::wins {

// Two keys point at bWideLinks, so a single flag governs both.
const AdvFlag kAdvPart1Flags[6] = {
	{"follow symlinks", &VEXOWINADVCONF::bFollowSymlinks},
	{"wide links", &VEXOWINADVCONF::bWideLinks},
	{"allow insecure widelinks", &VEXOWINADVCONF::bWideLinks},
	{"msdfs root", &VEXOWINADVCONF::bMsdfsRoot},
	{"enable veto files", &VEXOWINADVCONF::bEnableVetoFiles},
	{"reset on zero vc", &VEXOWINADVCONF::bResetOnZeroVc},
};

const AdvFlag kAdvPart2Flags[4] = {
	{"enable nt4 enum", &VEXOWINADVCONF::bEnableNt4Enum},
	{"server signing", &VEXOWINADVCONF::bServerSigning},
	{"advanced_domain_option", &VEXOWINADVCONF::bAdvancedDomainOption},
	{"disable domain admins", &VEXOWINADVCONF::bDisableDomainAdmins},
};

} // namespace vexo::wins

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

#include "vexo/unique_fd.hpp"

extern char **environ;

namespace vexo::wins {

std::string private_path(const char *name)
{
	return std::string(kPrivateDir) + name;
}

namespace {

std::string read_all(int fd)
{
	std::string out;
	char buf[4096];
	for (;;) {
		const ssize_t n = ::read(fd, buf, sizeof buf);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		out.append(buf, static_cast<size_t>(n));
	}
	return out;
}

} // namespace

// Writes the child's input. A child that exits before reading it all must not take the caller
// down with SIGPIPE: the signal is held for the length of the write, and one raised by it is
// taken back unless it was already pending.
static void write_input(int fd, const std::string &input)
{
	sigset_t pipe, old;
	sigemptyset(&pipe);
	sigaddset(&pipe, SIGPIPE);
	sigset_t pending;
	sigpending(&pending);
	const bool wasPending = sigismember(&pending, SIGPIPE) == 1;
	::pthread_sigmask(SIG_BLOCK, &pipe, &old);
	const char *p = input.data();
	size_t left = input.size();
	while (left > 0) {
		const ssize_t n = ::write(fd, p, left);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		p += n;
		left -= static_cast<size_t>(n);
	}
	if (!wasPending) {
		const timespec none{0, 0};
		// The zero timeout makes this a poll: it takes a SIGPIPE left by the writes or fails at
		// once. It must come before the old mask returns, or the signal would be delivered.
		while (::sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
		}
	}
	::pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

int run(const Command &cmd, std::string *errText, std::string *outText)
{
	if (cmd.argv.empty())
		return -1;
	std::vector<char *> argv;
	for (const auto &a : cmd.argv)
		argv.push_back(const_cast<char *>(a.c_str()));
	argv.push_back(nullptr);
	std::vector<char *> envp;
	for (char **e = environ; e && *e; e++) {
		bool replaced = false;
		// The comparison includes the "=", so "LANG=C" replaces an inherited "LANG=..." but leaves
		// "LANGUAGE=..." alone.
		for (const auto &x : cmd.env)
			replaced = replaced || std::strncmp(*e, x.c_str(), x.find('=') + 1) == 0;
		if (!replaced)
			envp.push_back(*e);
	}
	for (const auto &x : cmd.env)
		envp.push_back(const_cast<char *>(x.c_str()));
	envp.push_back(nullptr);

	UniqueFd null(::open("/dev/null", O_RDWR | O_CLOEXEC));
	UniqueFd outFile;
	if (!cmd.outPath.empty()) {
		outFile.reset(::open(cmd.outPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (cmd.append ? O_APPEND : O_TRUNC), 0644));
		if (outFile.get() < 0)
			return -1;
	}
	// Both pipes are close-on-exec, so the program keeps only the ends that dup2 copies to 0, 1
	// and 2. Otherwise it would hold the write end of its own input and never see the end of it.
	int in[2] = {-1, -1}, rd[2] = {-1, -1};
	const bool withInput = !cmd.input.empty();
	const bool reading = errText || (outText && cmd.outPath.empty());
	if (null.get() < 0 || (withInput && ::pipe2(in, O_CLOEXEC) != 0))
		return -1;
	UniqueFd inR(in[0]), inW(in[1]);
	if (reading && ::pipe2(rd, O_CLOEXEC) != 0)
		return -1;
	UniqueFd rdR(rd[0]), rdW(rd[1]);
	// One pipe serves both kinds of capture, and errText takes it first: when both texts are asked
	// for, only standard error is read and outText stays untouched.
	const int outFd = outFile.get() >= 0 ? outFile.get() : (outText && !errText ? rdW.get() : null.get());
	const int errFd = errText ? rdW.get() : (cmd.errToOut && outFile.get() >= 0 ? outFile.get() : null.get());
	const int inFd = withInput ? inR.get() : null.get();
	const pid_t pid = ::fork();
	if (pid < 0)
		return -1;
	if (pid == 0) {
		::dup2(inFd, 0);
		::dup2(outFd, 1);
		::dup2(errFd, 2);
		::execve(argv[0], argv.data(), envp.data());
		::_exit(255);
	}
	inR.reset();
	// The parent has to drop its write end, or read_all would wait forever for an end of file.
	rdW.reset();
	if (withInput) {
		write_input(inW.get(), cmd.input);
		// Closing the pipe is what tells the child that its input is complete.
		inW.reset();
	}
	if (reading) {
		// The output is drained before waitpid, since a child blocked on a full pipe would never
		// exit.
		std::string text = read_all(rdR.get());
		if (errText)
			*errText = std::move(text);
		else
			*outText = std::move(text);
	}
	int status = 0;
	while (::waitpid(pid, &status, 0) < 0)
		if (errno != EINTR)
			return -1;
	// A failed execve shows up as 255, the same as a program that exits with 255.
	return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool ads_info(const char *opt, const std::string &host)
{
	Command cmd;
	cmd.argv = {kNet, "ads", "info", opt, host};
	cmd.outPath = private_path("adsinfo");
	return run(cmd) == 0;
}

bool config_name_ok(const char *name)
{
	if (!name || !*name)
		return false;
	// Bytes are read as unsigned, so those of UTF-8 names from 0x80 up pass instead of counting as
	// negative control characters.
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p; p++)
		if (*p < 0x20 || *p == 0x7f || *p == ' ' || std::strchr("[]{}", *p))
			return false;
	return true;
}

bool file_key(const std::string &path, const char *key, std::string &value)
{
	std::ifstream in(path);
	std::string line;
	const size_t klen = std::strlen(key);
	auto trim = [](std::string s) {
		const size_t b = s.find_first_not_of(" \t\r\n");
		const size_t e = s.find_last_not_of(" \t\r\n");
		return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
	};
	while (std::getline(in, line)) {
		// The first ":" or "=" splits the line, so "Realm: A=B" gives key "Realm" and value "A=B".
		const size_t colon = line.find_first_of(":=");
		if (colon == std::string::npos)
			continue;
		const std::string k = trim(line.substr(0, colon));
		if (k.size() == klen && strncasecmp(k.c_str(), key, klen) == 0) {
			value = trim(line.substr(colon + 1));
			return true;
		}
	}
	return false;
}

std::string host_of(const std::string &entry)
{
	// Without a colon, find gives npos and substr returns the whole entry.
	return entry.substr(0, entry.find(':'));
}

std::vector<std::string> split_list(const char *list)
{
	std::vector<std::string> out;
	if (!list || !*list)
		return out;
	std::string s(list);
	// "a,,b" gives "a", "" and "b", and a trailing comma gives a last empty entry.
	for (size_t b = 0;;) {
		const size_t e = s.find(',', b);
		out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
		if (e == std::string::npos)
			break;
		b = e + 1;
	}
	return out;
}

} // namespace vexo::wins
