// The stateful stand-in of upstart's "/sbin/initctl" (testkit/initctl_fake.hpp says what it
// answers). A program rather than a shell script: the job calls poll a status once a second for
// up to ten minutes, and a script would start a shell and a cat or two at every poll. It is
// linked statically, so that no library and no preload is loaded at each of those calls: it
// needs nothing of the kernel emulation.
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string kDir = "/.testkit/initctl";

void put(int fd, const std::string &text)
{
	size_t done = 0;
	while (done < text.size()) {
		const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return;
		done += static_cast<size_t>(n);
	}
}

// The whole file; "" when it cannot be read.
std::string read_file(const std::string &path)
{
	std::string text;
	const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	if (fd < 0)
		return text;
	char buf[4096];
	ssize_t n;
	while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
		if (n > 0)
			text.append(buf, static_cast<size_t>(n));
	::close(fd);
	return text;
}

// Writes text in one write, as the shell's "echo ... >" and ">>" do.
void write_file(const std::string &path, const std::string &text, bool append = false)
{
	const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
	if (fd < 0)
		return;
	put(fd, text);
	::close(fd);
}

// The file's content without its trailing line breaks, as a command substitution reads it.
std::string value_of(const std::string &path)
{
	std::string text = read_file(path);
	while (!text.empty() && text.back() == '\n')
		text.pop_back();
	return text;
}

bool is_file(const std::string &path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool is_dir(const std::string &path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A refusal: the text on standard error, exit status 1.
int refuse(const std::string &text)
{
	put(2, text);
	return 1;
}

} // namespace

int main(int argc, char **argv)
{
	const std::string verb = argc > 1 ? argv[1] : "";
	const std::string job = argc > 2 ? argv[2] : "";
	const std::string j = kDir + "/jobs/" + job;
	write_file(kDir + "/calls", verb + " " + job + "\n", true);
	if (!is_dir(j))
		return refuse("initctl: Unknown job: " + job + "\n");
	if (is_file(j + "/fail_" + verb))
		return refuse(read_file(j + "/fail_" + verb));
	if (verb == "status") {
		// The next status of "then" becomes the status, and leaves "then".
		const std::string then = read_file(j + "/then");
		if (!then.empty()) {
			const size_t eol = then.find('\n');
			const size_t cut = eol == std::string::npos ? then.size() : eol + 1;
			write_file(j + "/status", then.substr(0, cut));
			write_file(j + "/then", then.substr(cut));
		}
	}
	const std::string now = value_of(j + "/status");
	auto show = [&] {
		const std::string s = value_of(j + "/status");
		if (s == "start/running") {
			const std::string pid = j + "/pid";
			put(1, job + " " + s + ", process " + (::access(pid.c_str(), R_OK) == 0 ? value_of(pid) : "42") + "\n");
		} else {
			put(1, job + " " + s + "\n");
		}
		return 0;
	};
	auto moves = [&](const char *file, const char *otherwise) {
		const std::string to = j + "/" + file;
		write_file(j + "/status", is_file(to) ? read_file(to) : std::string(otherwise) + "\n");
	};
	if (verb == "status")
		return show();
	if (verb == "start") {
		if (now.rfind("start/", 0) == 0)
			return refuse("initctl: Job is already running: " + job + "\n");
		moves("start_to", "start/running");
		return show();
	}
	if (verb == "stop") {
		if (now.rfind("stop/", 0) == 0)
			return refuse("initctl: Unknown instance: \n");
		moves("stop_to", "stop/waiting");
		return show();
	}
	if (verb == "reload") {
		if (now != "start/running")
			return refuse("initctl: Job is not running: " + job + "\n");
		write_file(j + "/reloads", "reload\n", true);
		return 0;
	}
	return refuse("initctl: Unknown command: " + verb + "\n");
}
