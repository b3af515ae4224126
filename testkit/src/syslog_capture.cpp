/*
 * Receives syslog datagrams on a Unix socket bound at a given path and keeps them as parsed
 * records. A background thread waits for input, and records() also empties the socket itself, so
 * both go through drain() with mu_ held to guard the collected list. A pipe wakes the thread when
 * the object is destroyed.
 */
#include "testkit/syslog_capture.hpp"
#include "testkit/fork_safe.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace testkit {

// "<13>Jan  2 03:04:05 app[7]: hi" gives priority 13, tag "app" and message "hi". Priority and
// time stamp are each optional; without a ": " the whole rest is the message and the tag stays
// empty.
SyslogRecord parse_syslog(const std::string &d)
{
	SyslogRecord r;
	r.raw = d;
	size_t pos = 0;
	if (d.size() > 2 && d[0] == '<') {
		size_t end = d.find('>');
		if (end != std::string::npos) {
			r.priority = std::atoi(d.substr(1, end - 1).c_str());
			pos = end + 1;
		}
	}
	// "Mmm dd hh:mm:ss " is 16 characters.
	if (d.size() >= pos + 16 && d[pos + 3] == ' ' && d[pos + 6] == ' ' && d[pos + 9] == ':')
		pos += 16;
	size_t colon = d.find(": ", pos);
	if (colon == std::string::npos) {
		r.message = d.substr(pos);
		return r;
	}
	std::string tag = d.substr(pos, colon - pos);
	size_t br = tag.find('[');
	r.tag = br == std::string::npos ? tag : tag.substr(0, br);
	r.message = d.substr(colon + 2);
	return r;
}

SyslogCapture::SyslogCapture(const std::string &path) : path_(path)
{
	sockaddr_un addr{};
	addr.sun_family = AF_UNIX;
	// The path must leave room for the terminating null that the copy below includes.
	if (path.size() >= sizeof addr.sun_path)
		throw std::runtime_error("syslog socket path too long: " + path);
	std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
	fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd_ < 0)
		throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
	::unlink(path.c_str());
	if (::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
		// Saved first, since close may change errno.
		int e = errno;
		::close(fd_);
		throw std::runtime_error("bind " + path + ": " + std::strerror(e));
	}
	::chmod(path.c_str(), 0666);
	if (::pipe2(wake_, O_CLOEXEC) != 0)
		throw std::runtime_error("pipe2 failed");
	// Started last, because the loop uses both the socket and the pipe.
	thread_ = start_thread([this] { loop(); });
}

SyslogCapture::~SyslogCapture()
{
	// Set before the pipe write: poll has no timeout, so the byte wakes the thread, which then
	// sees the flag. The descriptors are closed only after the join.
	stop_ = true;
	(void)!::write(wake_[1], "x", 1);
	thread_.join();
	::close(wake_[0]);
	::close(wake_[1]);
	::close(fd_);
	::unlink(path_.c_str());
}

// The caller holds mu_; the allocation lock is taken second on both paths. MSG_DONTWAIT makes recv
// fail once the queue is empty, which ends the loop.
void SyslogCapture::drain()
{
	char buf[65536];
	std::lock_guard<std::mutex> alloc(alloc_lock());
	for (;;) {
		ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
		if (n < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		got_.push_back(parse_syslog(std::string(buf, static_cast<size_t>(n))));
	}
}

void SyslogCapture::loop()
{
	while (!stop_) {
		pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
		if (::poll(p, 2, -1) < 0 && errno != EINTR)
			return;
		std::lock_guard<std::mutex> lock(mu_);
		drain();
	}
}

std::vector<SyslogRecord> SyslogCapture::records()
{
	// Draining here includes datagrams already queued that the thread has not yet picked up.
	std::lock_guard<std::mutex> lock(mu_);
	drain();
	return got_;
}

std::vector<std::string> SyslogCapture::messages()
{
	std::vector<std::string> out;
	for (auto &r : records())
		out.push_back(r.message);
	return out;
}

} // namespace testkit
