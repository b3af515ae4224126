// A fake program of the appliance's operating system, for the sandbox.
//
// It is placed at the path of the program it stands for. Its script folder is
// "/.testkit/fake<path>": every call is appended to "calls" (argv, standard input and the
// variables named in "env"), and answered from "<n>/" for the n-th call or else "default/":
// "script" (run by /bin/sh with the call's arguments and input) or "stdout", "stderr", "status".
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Appends to out until end of file. On a read error it returns false, and the bytes read so far
// stay in out.
bool slurp(int fd, std::string &out)
{
	char buf[65536];
	for (;;) {
		ssize_t n = ::read(fd, buf, sizeof buf);
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			return false;
		if (n == 0)
			return true;
		out.append(buf, static_cast<size_t>(n));
	}
}

bool read_path(const std::string &path, std::string &out)
{
	int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool ok = slurp(fd, out);
	::close(fd);
	return ok;
}

// Carries on after short writes and EINTR; any other failure ends it early with no report to the
// caller.
void write_all(int fd, const std::string &s)
{
	size_t off = 0;
	while (off < s.size()) {
		ssize_t n = ::write(fd, s.data() + off, s.size() - off);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return;
		off += static_cast<size_t>(n);
	}
}

// The byte count before the value lets it hold newlines: kind "arg" with "a", newline, "b" is
// recorded under the header "arg 3".
void field(std::string &rec, const std::string &kind, const std::string &value)
{
	rec += kind + " " + std::to_string(value.size()) + "\n" + value + "\n";
}

bool is_dir(const std::string &p)
{
	struct stat st;
	return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

int main(int argc, char **argv)
{
	char exe[PATH_MAX];
	// readlink adds no terminator, so one byte is kept back for it.
	ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
	if (n <= 0) {
		std::fprintf(stderr, "fake program: cannot read /proc/self/exe\n");
		return 126;
	}
	exe[n] = '\0';
	const std::string dir = std::string("/.testkit/fake") + exe;

	std::string input;
	// Input is read before the lock is taken, so a call still waiting for its input does not hold
	// up the others.
	if (!::isatty(0))
		slurp(0, input);

	// O_CREAT makes the file but not its folder, so a missing script folder ends the call here.
	int lock = ::open((dir + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
	if (lock < 0) {
		std::fprintf(stderr, "fake program %s: no script folder %s\n", exe, dir.c_str());
		return 126;
	}
	::flock(lock, LOCK_EX);
	std::string count;
	read_path(dir + "/count", count);
	// With no count file the text is empty and atoi gives 0, so the first call is 1. The lock is
	// held until the record is written, which keeps records in call order.
	const int call = std::atoi(count.c_str()) + 1;
	{
		int fd = ::open((dir + "/count").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		write_all(fd, std::to_string(call));
		::close(fd);
	}
	std::string rec = "call\n";
	for (int i = 0; i < argc; i++)
		field(rec, "arg", argv[i]);
	field(rec, "stdin", input);
	std::string names;
	read_path(dir + "/env", names);
	size_t pos = 0;
	while (pos < names.size()) {
		size_t eol = names.find('\n', pos);
		std::string name = names.substr(pos, eol - pos);
		// A last line without a newline still counts: substr then runs to the end and pos becomes
		// the size, ending the loop.
		pos = eol == std::string::npos ? names.size() : eol + 1;
		// An unset variable leaves no field, while one set to nothing is recorded with size 0.
		if (const char *v = name.empty() ? nullptr : std::getenv(name.c_str()))
			field(rec, "env=" + name, v);
	}
	rec += "end\n";
	int log = ::open((dir + "/calls").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
	write_all(log, rec);
	::close(log);
	::flock(lock, LOCK_UN);
	::close(lock);

	// The lock is already released, so a slow script does not block other calls of this program.
	std::string answer = dir + "/" + std::to_string(call);
	if (!is_dir(answer))
		answer = dir + "/default";

	if (::access((answer + "/script").c_str(), R_OK) == 0) {
		int p[2];
		if (::pipe(p) != 0)
			return 126;
		pid_t pid = ::fork();
		if (pid == 0) {
			::dup2(p[0], 0);
			::close(p[0]);
			::close(p[1]);
			std::string script = answer + "/script";
			// calloc's zeros supply the closing null: with argc 3, argv[2] lands in args[3] and
			// args[4] stays null.
			char **args = static_cast<char **>(std::calloc(static_cast<size_t>(argc) + 3, sizeof(char *)));
			args[0] = const_cast<char *>("sh");
			args[1] = script.data();
			for (int i = 1; i < argc; i++)
				args[i + 1] = argv[i];
			::execv("/bin/sh", args);
			_exit(127);
		}
		::close(p[0]);
		::signal(SIGPIPE, SIG_IGN);
		// SIGPIPE is ignored only after the fork, in the parent: a script that exits without
		// reading its input just ends this write.
		write_all(p[1], input);
		::close(p[1]);
		int status = 0;
		while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
		}
		// Death by a signal is reported as a shell does, signal 9 as 137.
		return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
	}

	std::string out, err, status;
	read_path(answer + "/stdout", out);
	read_path(answer + "/stderr", err);
	read_path(answer + "/status", status);
	write_all(1, out);
	write_all(2, err);
	// Without a status file the exit code is 0.
	return std::atoi(status.c_str());
}
