// Captures syslog datagrams on a Unix socket (the sandbox's /dev/log).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testkit {

struct SyslogRecord {
	int priority = 0;    // facility * 8 + severity
	std::string tag;     // the ident, without "[pid]"
	std::string message; // the text after "tag[pid]: "
	std::string raw;
};

// Parses one datagram as the C library's syslog() sends it: "<PRI>Mmm dd hh:mm:ss TAG[PID]: MSG".
SyslogRecord parse_syslog(const std::string &datagram);

// Binds a datagram socket at path and drains it on a thread until stopped.
class SyslogCapture {
public:
	explicit SyslogCapture(const std::string &path);
	~SyslogCapture();
	SyslogCapture(const SyslogCapture &) = delete;
	SyslogCapture &operator=(const SyslogCapture &) = delete;

	// Waits until the socket is drained, then returns everything received so far.
	std::vector<SyslogRecord> records();
	// The messages only.
	std::vector<std::string> messages();

private:
	void loop();
	void drain();

	std::string path_;
	int fd_ = -1;
	int wake_[2] = {-1, -1};
	std::atomic<bool> stop_{false};
	std::mutex mu_;
	std::vector<SyslogRecord> got_;
	std::thread thread_;
};

} // namespace testkit
