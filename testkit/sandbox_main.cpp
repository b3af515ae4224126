// Runs one command inside a fresh appliance root and exits with its status.
//
//   vexo-sandbox [--hostname NAME] [--network] [--keep] -- COMMAND [ARG...]
//
// CTest runs sandboxed test binaries through it: the binary then lays its own fixtures at the
// system's fixed paths, as root, inside a root that is thrown away afterwards.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testkit/sandbox.hpp"

int main(int argc, char **argv)
{
	testkit::Sandbox sb;
	int i = 1;
	for (; i < argc; i++) {
		std::string a = argv[i];
		if (a == "--") {
			i++;
			break;
		}
		if (a == "--hostname" && i + 1 < argc)
			sb.hostname(argv[++i]);
		else if (a == "--network")
			sb.network(true);
		else if (a == "--keep")
			setenv("VEXO_KEEP_SANDBOX", "1", 1);
		else {
			std::fprintf(stderr, "usage: vexo-sandbox [--hostname NAME] [--network] [--keep] -- COMMAND [ARG...]\n");
			return 2;
		}
	}
	if (i >= argc) {
		std::fprintf(stderr, "vexo-sandbox: no command\n");
		return 2;
	}
	char cwd[4096];
	if (!getcwd(cwd, sizeof cwd))
		std::strcpy(cwd, "/");
	auto args = sb.bwrap_args(std::vector<std::string>(argv + i, argv + argc), cwd, false);
	std::vector<char *> cargs;
	for (auto &s : args)
		cargs.push_back(s.data());
	cargs.push_back(nullptr);

	pid_t pid = fork();
	if (pid < 0) {
		perror("fork");
		return 125;
	}
	if (pid == 0) {
		execvp("bwrap", cargs.data());
		perror("bwrap");
		_exit(127);
	}
	int status = 0;
	while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
	}
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
