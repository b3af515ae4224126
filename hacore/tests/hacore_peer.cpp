// Plays the peer's message daemon inside an appliance root for the tests: handed one message as
// the node tool carried it (argv[1]) and, for a file message, the copy of the file that travelled
// with it (argv[2]), it puts the file in place under the path the message names and dispatches
// on the tag: a log request goes to HAReceiveLogMessage, a log answer's status word becomes the
// first line of the answer file. Prints "rc=<result>".
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

#include "vexohacore/ha_log.h"

int main(int argc, char **argv)
{
	if (argc < 2)
		return 2;
	const std::string msg = argv[1];
	static const char kFileMark[] = "-fIlE-:";
	if (msg.rfind(kFileMark, 0) == 0) {
		if (argc < 3)
			return 2;
		const std::string path = msg.substr(std::strlen(kFileMark));
		std::ifstream in(argv[2], std::ios::binary);
		std::stringstream body;
		body << in.rdbuf();
		::mkdir("/tmp/ha", 0755);
		std::ofstream(path, std::ios::binary | std::ios::trunc) << body.str();
		const std::string tag = body.str().substr(0, 8);
		if (tag == "LOGREQ  ") {
			std::printf("rc=%d\n", HAReceiveLogMessage(path.c_str()));
			return 0;
		}
		std::printf("rc=unknown tag\n");
		return 0;
	}
	if (msg.rfind("LOGRESP ", 0) == 0) {
		::mkdir("/tmp/ha", 0755);
		std::ofstream(HA_LOG_RESP_PATH, std::ios::trunc) << msg.substr(8) << "\n";
		std::printf("rc=0\n");
		return 0;
	}
	std::printf("rc=unknown message\n");
	return 0;
}
