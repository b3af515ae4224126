// Client of the configuration-sync daemon: one command byte down the command pipe, a counted
// list of "name:value" lines back up the reply pipe, one exchange at a time by a lock file; and
// the rsync password files of the replication.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexohacore/ha_sync.h"

namespace {

// The longest reply line before its newline; longer lines are cut there.
constexpr size_t kMaxLine = 259;
// Reply line bytes kept of each line.
constexpr int kLineUse = 255;
constexpr int kStallWaits = 50;
// The most bytes one exchange reads: a well-formed reply, its count line and at most 9999
// lines of kMaxLine characters each with its newline, always fits. A daemon that sends more
// (a line that never ends) is given up rather than read without end.
constexpr size_t kReplyBytes = (kMaxLine + 1) * 10000;
// How long one exchange may spend on its reply. Each line may stall only briefly, but a reply
// that trickles in line by line would otherwise hold the caller for as long as the daemon likes;
// the largest well-formed reply reads in a fraction of this.
constexpr long long kReplyNs = 10LL * 1000000000LL;

long long monotonic_ns()
{
	struct timespec ts = {};
	::clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// What is left to one exchange of bytes to read and of time, from its start.
class ReplyBudget {
public:
	ReplyBudget() : deadline_(monotonic_ns() + kReplyNs) {}
	// Counts one byte about to be read; false when the exchange has read all it may.
	bool take() { return left_ > 0 && (--left_, true); }
	bool expired() const { return monotonic_ns() >= deadline_; }

private:
	size_t left_ = kReplyBytes;
	long long deadline_;
};

// Opens one of the daemon's pipes without following a link; only a pipe that root or this
// caller owns is used. -1 otherwise.
int open_fifo(const char *path, int flags)
{
	const int fd = ::open(path, flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
	if (fd < 0)
		return -1;
	struct stat st;
	if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode) || (st.st_uid != 0 && st.st_uid != ::getuid())) {
		::close(fd);
		errno = EPERM;
		return -1;
	}
	return fd;
}

// Removes the lock file while still holding it, so that whoever locks the old file after
// this finds the name gone and backs off; then unlocks and closes.
void release_lock(int lock)
{
	if (lock < 0)
		return;
	::unlink(HA_LSYNCD_LOCK);
	::flock(lock, LOCK_UN);
	::close(lock);
}

// The descriptors of one exchange, closed and released however it ends.
struct Exchange {
	int reply = -1;
	int lock = -1;
	Exchange() = default;
	Exchange(const Exchange &) = delete;
	Exchange &operator=(const Exchange &) = delete;
	~Exchange() { SystemSyncExit(reply, lock); }
};

} // namespace

LsyncdEvent::~LsyncdEvent() = default;

int SendCmd(char cmd, char *buf, int &lock)
{
	lock = -1;
	const int pid = VLIBCReadPidFile(HA_LSYNCD_PID);
	if (pid <= 0 || !VLIBCProcAlive(pid))
		return HA_LSYNCD_ERR_DEAD;
	const int fd = ::open(HA_LSYNCD_LOCK, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0660);
	if (fd < 0)
		return HA_LSYNCD_ERR_LOCK_OPEN;
	lock = fd;
	if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
		const int err = errno;
		// Not ours: the file stays for the exchange that holds it.
		::close(fd);
		lock = -1;
		return err == EWOULDBLOCK ? HA_LSYNCD_ERR_BUSY : HA_LSYNCD_ERR_LOCK;
	}
	// The holder before removed the file after its exchange: a lock on that old file is no
	// lock at all while a newer file stands at the name.
	struct stat held, named;
	if (::fstat(fd, &held) != 0 || ::lstat(HA_LSYNCD_LOCK, &named) != 0 || held.st_ino != named.st_ino ||
	    held.st_dev != named.st_dev) {
		::flock(fd, LOCK_UN);
		::close(fd);
		lock = -1;
		return HA_LSYNCD_ERR_BUSY;
	}
	// Stale reply data of an exchange that ended early: at most one reply's worth, since a
	// daemon that writes without pause would keep this loop going for ever.
	const int stale = open_fifo(HA_LSYNCD_FIFO_DATA, O_RDONLY);
	if (stale < 0)
		return HA_LSYNCD_ERR_DATA_OPEN;
	size_t drained = 0;
	ssize_t n;
	while (drained < kReplyBytes && (n = ::read(stale, buf, 4)) > 0)
		drained += static_cast<size_t>(n);
	::close(stale);
	if (drained >= kReplyBytes)
		return HA_LSYNCD_ERR_EOF;
	const int out = open_fifo(HA_LSYNCD_FIFO_CMD, O_WRONLY);
	if (out < 0)
		return HA_LSYNCD_ERR_CMD_OPEN;
	n = ::write(out, &cmd, 1);
	::close(out);
	return n == 1 ? 0 : HA_LSYNCD_ERR_CMD_OPEN;
}

int GetDataPipe(int &fd)
{
	fd = open_fifo(HA_LSYNCD_FIFO_DATA, O_RDONLY);
	if (fd < 0)
		return HA_LSYNCD_ERR_DATA_OPEN;
	struct pollfd p = {fd, POLLIN, 0};
	int rc;
	do
		rc = ::poll(&p, 1, 2000);
	while (rc < 0 && errno == EINTR);
	if (rc < 0)
		return HA_LSYNCD_ERR_POLL;
	return rc == 0 ? HA_LSYNCD_ERR_TIMEOUT : 0;
}

namespace {

// One reply line as ReadLine gives it, within what is left of the exchange: a line begun after
// its deadline, or a wait past it, gives -7; a byte beyond its limit gives -9.
int read_line(int fd, char *dst, int len, ReplyBudget &budget)
{
	if (budget.expired())
		return HA_LSYNCD_ERR_TIMEOUT;
	char line[kMaxLine];
	size_t used = 0;
	int waits = 0;
	for (;;) {
		if (!budget.take())
			return HA_LSYNCD_ERR_EOF;
		char c;
		const ssize_t n = ::read(fd, &c, 1);
		if (n == 1) {
			if (c == '\n')
				break;
			if (used < kMaxLine)
				line[used++] = c;
			continue;
		}
		if (n < 0 && errno == EINTR)
			continue;
		if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
			if (++waits >= kStallWaits)
				return HA_LSYNCD_ERR_STALLED;
			if (budget.expired())
				return HA_LSYNCD_ERR_TIMEOUT;
			::usleep(100);
			continue;
		}
		return HA_LSYNCD_ERR_EOF;
	}
	if (dst != nullptr && len > 0) {
		const size_t keep = std::min(used, static_cast<size_t>(len));
		std::memcpy(dst, line, keep);
		std::memset(dst + keep, 0, static_cast<size_t>(len) - keep);
	}
	return 0;
}

int sync_init(char cmd, char *buf, int &reply, int &count, int &lock, ReplyBudget &budget)
{
	reply = -1;
	count = 0;
	int rc = SendCmd(cmd, buf, lock);
	if (rc == 0)
		rc = GetDataPipe(reply);
	if (rc == 0)
		rc = read_line(reply, buf, 4, budget);
	if (rc == 0) {
		// Only the first four characters count; buf holds no terminator when all four are used.
		char text[5] = "";
		std::memcpy(text, buf, 4);
		count = std::max(0, std::atoi(text));
	}
	return rc;
}

} // namespace

int ReadLine(int fd, char *dst, int len)
{
	ReplyBudget budget;
	return read_line(fd, dst, len, budget);
}

int SystemSyncInit(char cmd, char *buf, int &reply, int &count, int &lock)
{
	ReplyBudget budget;
	return sync_init(cmd, buf, reply, count, lock, budget);
}

int SystemSyncExit(int reply, int lock)
{
	if (reply >= 0)
		::close(reply);
	release_lock(lock);
	return 0;
}

int ToBool(char *text)
{
	return text != nullptr && std::strcmp(text, "true") == 0 ? 1 : 0;
}

namespace {

// Runs the exchange for cmd and hands each reply line with a colon to take(name, value).
template <class Take> int exchange(int cmd, Take take)
{
	Exchange x;
	ReplyBudget budget;
	char buf[4] = "";
	int count = 0;
	int rc = sync_init(static_cast<char>(cmd), buf, x.reply, count, x.lock, budget);
	for (int i = 0; rc == 0 && i < count; i++) {
		char line[kLineUse + 1] = "";
		rc = read_line(x.reply, line, kLineUse, budget);
		if (rc != 0)
			break;
		char *colon = std::strchr(line, ':');
		if (colon == nullptr)
			continue; // counted, but not a name and a value
		*colon = '\0';
		take(line, colon + 1);
	}
	return rc;
}

} // namespace

int HASystemSyncGetComm(std::vector<LsyncdEvent> &events, int cmd)
{
	return vexo::guard(-1, [&] {
		return exchange(cmd, [&](char *name, char *value) {
			LsyncdEvent e;
			e.name = name;
			e.value = value;
			events.push_back(std::move(e));
		});
	});
}

extern "C" int HASystemSyncGetEvents(std::vector<LsyncdEvent> &events)
{
	return HASystemSyncGetComm(events, HA_LSYNCD_CMD_EVENTS);
}

extern "C" int HASystemSyncGetAbondonedEvents(std::vector<LsyncdEvent> &events)
{
	return HASystemSyncGetComm(events, HA_LSYNCD_CMD_ABANDONED);
}

extern "C" int HASystemSyncGetStatus(LsyncdStatus &status)
{
	return vexo::guard(-1, [&] {
		return exchange(HA_LSYNCD_CMD_STATUS, [&](char *name, char *value) {
			if (std::strcmp(name, "error desc") == 0)
				status.errors.emplace_back(value);
			else
				status.status[name] = ToBool(value) != 0;
		});
	});
}

extern "C" int HASystemSyncCheckConsistency(void)
{
	char buf[4];
	int lock = -1;
	const int rc = SendCmd(HA_LSYNCD_CMD_CHECK, buf, lock);
	release_lock(lock);
	return rc;
}

namespace {

// Writes text as the whole file path, mode 0600 even when it existed; never through a link.
bool write_private(const char *path, const std::string &text)
{
	const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
	if (fd < 0) {
		VLOG_ERR("Failed to open %s", path);
		return false;
	}
	bool ok = ::fchmod(fd, 0600) == 0;
	size_t done = 0;
	while (ok && done < text.size()) {
		const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
		if (n < 0 && errno == EINTR)
			continue;
		ok = n > 0;
		if (ok)
			done += static_cast<size_t>(n);
	}
	ok = ::close(fd) == 0 && ok;
	if (!ok)
		VLOG_ERR("Failed to write %s", path);
	return ok;
}

} // namespace

extern "C" int HASystemSyncGenPWFile(unsigned password)
{
	return vexo::guard(-1, [&] {
		const std::string pw = std::to_string(password);
		if (!write_private(HA_RSYNC_PW_FILE, pw) || !write_private(HA_RSYNC_SECRETS, "root:" + pw))
			return -1;
		return 0;
	});
}
