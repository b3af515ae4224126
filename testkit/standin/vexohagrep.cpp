// The appliance's cluster filter "vexohagrep TEXT": copies the lines of standard input that
// contain TEXT (as fixed text, not a pattern) to standard output. Exit status 0 when a line
// matched, 1 when none did, 2 without an argument.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
	if (argc < 2) {
		std::fprintf(stderr, "usage: vexohagrep TEXT\n");
		return 2;
	}
	char *line = nullptr;
	size_t cap = 0;
	bool matched = false;
	while (::getline(&line, &cap, stdin) > 0) {
		if (std::strstr(line, argv[1]) != nullptr) {
			std::fputs(line, stdout);
			matched = true;
		}
	}
	std::free(line);
	return matched ? 0 : 1;
}
