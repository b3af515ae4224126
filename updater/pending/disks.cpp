// TEMPORARY stand-in for the SDK's disk functions, until they land; delete with
// updater/pending_decls.h. Only what the updater uses: the system partition's device and one
// partition's layout as "/sbin/sfdisk" lists it.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "pending_decls.h"
#include "vexocore/diag.h"

extern "C" int VEXODiskSysDevicePathGet(char *szPath, int cbPath)
{
	if (!szPath || cbPath == 0) {
		VLOG_ERR("out put szDevPath can not be NULL and path length can't be zero");
		return -1;
	}
	if (VLIBCSupportRaid())
		std::snprintf(szPath, cbPath, "%s", "/dev/md0");
	else
		std::snprintf(szPath, cbPath, "%s/%sa1", "/dev", "sd");
	return 0;
}

// Runs sfdisk in a child and splits its first line of output at blanks. The line "/dev/sda1 2048
// 4982527 4980480 83" stores start sector 2048 and id 0x83 (131), and returns 4980480. Either
// pointer may be null when the caller does not want that value; -1 means failure.
extern "C" int RCPartitionConfigs(int partNo, const char *szDisk, uint64_t *pStartSector, int *pPartitionId)
{
	if (partNo <= 0 || !szDisk)
		return -1;
	if (std::strncmp(szDisk, "/dev/", 5) == 0)
		szDisk += 5;
	std::string part = "-N" + std::to_string(partNo), dev = std::string("/dev/") + szDisk;
	int out[2];
	// Close-on-exec drops both pipe ends in sfdisk; the dup2 copy on descriptor 1 does not inherit
	// the flag and stays open.
	if (::pipe2(out, O_CLOEXEC) != 0)
		return -1;
	pid_t pid = ::fork();
	if (pid < 0) {
		::close(out[0]);
		::close(out[1]);
		return -1;
	}
	if (pid == 0) {
		int null = ::open("/dev/null", O_WRONLY);
		::dup2(out[1], 1);
		if (null >= 0)
			::dup2(null, 2);
		::execl("/sbin/sfdisk", "/sbin/sfdisk", "-l", "-uS", part.c_str(), dev.c_str(), (char *)nullptr);
		// Reached only when exec fails. The parent never looks at 127: it sees empty output and
		// fails at the field count.
		_exit(127);
	}
	::close(out[1]);
	char line[257] = "";
	size_t got = 0;
	ssize_t n;
	// End of file comes only because the parent closed its own write end first. One byte stays
	// free for the terminator.
	while (got < sizeof line - 1 && (n = ::read(out[0], line + got, sizeof line - 1 - got)) != 0) {
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0)
			break;
		got += static_cast<size_t>(n);
	}
	::close(out[0]);
	// Reaps the child so that no zombie is left.
	while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
	}
	line[got] = '\0';
	line[std::strcspn(line, "\n")] = '\0';

	char *fields[5] = {};
	int nf = 0;
	char *save = nullptr;
	for (char *tok = ::strtok_r(line, " \t", &save); tok && nf < 5; tok = ::strtok_r(nullptr, " \t", &save))
		fields[nf++] = tok;
	if (nf < 5)
		return -1;
	if (pStartSector)
		*pStartSector = std::strtoull(fields[1], nullptr, 10);
	if (pPartitionId)
		*pPartitionId = static_cast<int>(std::strtol(fields[4], nullptr, 16));
	return static_cast<int>(std::strtol(fields[3], nullptr, 10));
}
