// The local syslog daemon's stream socket as the system event log reaches it: each connection
// carries one record of exactly 1024 bytes. Binds a listening socket at path (inside a root:
// "/var/run/syslog") and collects what each connection sent, on a thread, until destroyed.
#pragma once

#include "testkit/fork_safe.hpp"

#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace testkit {

class SyslogSink {
public:
	explicit SyslogSink(const std::string &path) : path_(path)
	{
		::mkdir(path.substr(0, path.rfind('/')).c_str(), 0755);
		::unlink(path.c_str());
		fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_un addr{};
		addr.sun_family = AF_UNIX;
		path.copy(addr.sun_path, sizeof addr.sun_path - 1);
		if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0)
			throw std::runtime_error("cannot listen at " + path);
		if (::pipe2(wake_, O_CLOEXEC) != 0)
			throw std::runtime_error("pipe");
		thread_ = start_thread([this] { loop(); });
	}
	~SyslogSink()
	{
		(void)!::write(wake_[1], "x", 1);
		thread_.join();
		::close(fd_);
		::close(wake_[0]);
		::close(wake_[1]);
		::unlink(path_.c_str());
	}
	SyslogSink(const SyslogSink &) = delete;
	SyslogSink &operator=(const SyslogSink &) = delete;

	// The connections' bytes so far, one entry per connection; waits until at least n connections
	// have ended. The bound only keeps a test that expects more than comes from hanging: on a busy
	// machine a line can take seconds to arrive, so it is far above any wait that a passing test makes.
	std::vector<std::string> records(size_t n = 0)
	{
		std::unique_lock<std::mutex> lock(mu_);
		cv_.wait_for(lock, std::chrono::seconds(60), [&] { return got_.size() >= n; });
		return got_;
	}
	// The text of each record, up to its first zero byte.
	std::vector<std::string> texts(size_t n = 0)
	{
		std::vector<std::string> out;
		for (auto &r : records(n))
			out.push_back(r.substr(0, r.find('\0')));
		return out;
	}

private:
	void loop()
	{
		for (;;) {
			pollfd p[2] = {{fd_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
			if (::poll(p, 2, -1) < 0)
				continue;
			if (p[1].revents)
				return;
			const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
			if (c < 0)
				continue;
			std::string bytes;
			char buf[4096];
			for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) {
				std::lock_guard<std::mutex> alloc(alloc_lock());
				bytes.append(buf, static_cast<size_t>(n));
			}
			::close(c);
			std::lock_guard<std::mutex> lock(mu_);
			std::lock_guard<std::mutex> alloc(alloc_lock());
			got_.push_back(std::move(bytes));
			cv_.notify_all();
		}
	}

	std::string path_;
	int fd_ = -1;
	int wake_[2] = {-1, -1};
	std::mutex mu_;
	std::condition_variable cv_;
	std::vector<std::string> got_;
	std::thread thread_;
};

} // namespace testkit
