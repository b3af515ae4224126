// Runs one command inside a fresh appliance root and exits with its status.
//
//   vexo-sandbox [--hostname NAME] [--network] [--keep] [--root DIR] -- COMMAND [ARG...]
//
// CTest runs sandboxed test binaries through it: the binary then lays its own fixtures at the
// system's fixed paths, as root, inside a root that is thrown away afterwards. With --root the
// command runs in the kept root in DIR instead (made there when DIR holds none), which a later
// run goes on with: a demo's appliance, for example.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "testkit/sandbox.hpp"

int main(int argc, char **argv)
{
	// The root comes first: it decides which sandbox the other options shape.
	std::string root;
	for (int j = 1; j < argc && std::strcmp(argv[j], "--") != 0; j++)
		if (std::strcmp(argv[j], "--root") == 0 && j + 1 < argc)
			root = argv[j + 1];
	std::unique_ptr<testkit::Sandbox> box =
		root.empty() ? std::make_unique<testkit::Sandbox>() : std::make_unique<testkit::Sandbox>(root);
	testkit::Sandbox &sb = *box;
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
		else if (a == "--root" && i + 1 < argc)
			i++;
		else {
			std::fprintf(stderr, "usage: vexo-sandbox [--hostname NAME] [--network] [--keep] [--root DIR] -- COMMAND "
					     "[ARG...]\n");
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
