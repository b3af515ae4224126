// Calls the SDK inside an appliance root for the tests that run from outside: one function per
// run, named by the first argument; prints "rc=<result>" and the outputs as "<name>=<value>"
// lines. Started under other names (a storage CGI's) by a link to it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexocore/error.h"
#include "vexosdk/ha.h"
#include "vexosdk/log.h"

namespace {

int num(const char *s)
{
	return s ? static_cast<int>(std::strtol(s, nullptr, 0)) : 0;
}

void rc(int r)
{
	std::printf("rc=%d\nerr=0x%04X\n", r, VLIBCErrGet());
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2)
		return 2;
	const std::string f = argv[1];
	auto arg = [&](int i) -> const char * { return i + 1 < argc ? argv[i + 1] : nullptr; };
	// "-" stands for NULL.
	auto str = [&](int i) -> const char * {
		const char *a = arg(i);
		return a && std::strcmp(a, "-") == 0 ? nullptr : a;
	};

	if (f == "cgi") {
		rc(VEXOHAIsStorageCgiCaller());
	} else if (f == "getprio") {
		int nice = 0, ioprio = 0, score = VEXO_HA_PRIORITY_UNSET, adj = VEXO_HA_PRIORITY_UNSET;
		rc(VEXOHAGetPriority(&nice, &ioprio, &score, &adj));
		std::printf("nice=%d\nioprio=%d\nscore=%d\nadj=%d\n", nice, ioprio, score, adj);
	} else if (f == "setprio") {
		rc(VEXOHASetPriority(num(arg(1)), num(arg(2)), num(arg(3)), num(arg(4))));
	} else if (f == "heartbeat") {
		char buf[64] = "";
		rc(VEXOHAGetHeartbeatIF(buf, sizeof buf));
		std::printf("if=%s\n", buf);
	} else if (f == "role") {
		rc(VEXOHANodeRoleGet());
	} else if (f == "logset1") { // logset1 TYPE LEVEL ID S1 S2 S3 S4
		rc(VEXOLogSet1(num(arg(1)), num(arg(2)), static_cast<unsigned>(std::strtoul(arg(3), nullptr, 0)), str(4),
			       str(5), str(6), str(7)));
	} else if (f == "syslog") { // syslog TYPE LEVEL TEXT
		rc(VEXOLogSyslogSend(num(arg(1)), num(arg(2)), str(3)));
	} else {
		return 2;
	}
	return 0;
}
