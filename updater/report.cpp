// The progress, message and update-log files.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "report.h"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

namespace {

// Opens a fixed name under the world-writable /tmp that the updater, running as root, writes:
// a link planted there is not followed, and a FIFO or device neither blocks the open nor is
// taken (flags add the access mode and O_CREAT). A name that does not exist gives ENOENT.
vexo::UniqueFd open_fixed(const char *szPath, int flags)
{
	vexo::UniqueFd fd(::open(szPath, flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
	if (!fd) {
		const int err = errno;
		if (err == ELOOP)
			VLOG_ERR("%s is not a regular file, not written", szPath);
		errno = err;
		return fd;
	}
	struct stat st;
	if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
		VLOG_ERR("%s is not a regular file, not written", szPath);
		fd.reset();
		errno = EINVAL;
	}
	return fd;
}

} // namespace

int UPDTProgressWrite(const char *szPath, const char *szText, int wait)
{
	// Written in place from offset 0, never truncated: the reader takes the letter and the
	// number between the first two colons, and the trailing spaces cover a longer old line.
	vexo::UniqueFd opened = open_fixed(szPath, O_RDWR | O_CREAT);
	if (!opened)
		return -1;
	vexo::UniqueFile f(::fdopen(opened.get(), "r+"));
	if (!f)
		return -1;
	opened.release();
	const int fd = fileno(f.get());
	// 21 tries 337 us apart: the update machinery holds the lock only while it reads a line.
	for (int retries = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; retries++) {
		if (!wait || retries == 20)
			return -2;
		::usleep(337);
	}
	const size_t len = std::strlen(szText);
	// Flushed before the lock goes, so that a reader holding the lock never sees half a line.
	bool failed = std::fwrite(szText, 1, len, f.get()) != len;
	failed |= std::fflush(f.get()) != 0;
	::flock(fd, LOCK_UN);
	failed |= std::fclose(f.release()) != 0;
	return failed ? -3 : 0;
}

void UPDTProgressSet(UPDT_RUN &run, char letter, int value)
{
	char line[16];
	std::snprintf(line, sizeof line, "%c:%d:      ", letter, value);
	UPDTProgressWrite(kProgressFile, line, 1);
	run.letter = letter;
}

void extra_msg_set(const char *szText)
{
	// The message is rewritten by rename, which replaces a planted link rather than writing
	// through it; but the old content is read first, so neither a link nor a FIFO is taken.
	if (!open_fixed(kMessageFile, O_RDONLY) && errno != ENOENT)
		return;
	if (VLIBCFileSetKeyValue(kMessageFile, "extramsg", szText, "%s=\"%s\"\n") < 0)
		VLOG_ERR("VLIBCFileSetKeyValue(%s) failed " VERR_FMT, kMessageFile, VERR_ARGS);
}

void UPDTLogAppend(const char *szText)
{
	if (!szText)
		return;
	// The time stamp takes 19 characters, a tab follows, then the text.
	const size_t cb = std::strlen(szText) + 24;
	vexo::UniqueMalloc<char> line(static_cast<char *>(std::malloc(cb)));
	if (!line)
		return;
	char stamp[64] = "";
	const time_t now = std::time(nullptr);
	struct tm tm;
	if (::localtime_r(&now, &tm))
		std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
	std::snprintf(line.get(), cb, "%s\t%s", stamp, szText);
	VLIBCErrorLogSet(kUpdateLog, line.get());
}

void UPDTLogReset()
{
	struct stat st;
	if (::stat(kUpdateLog, &st) == 0 && st.st_size > 10000)
		VLIBCErrorLogReset(kUpdateLog);
}
