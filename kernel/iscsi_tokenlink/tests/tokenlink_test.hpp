// Fixtures for the ROD stream module's tests: the module started inside the test process over
// ulayer, fake ROD token operations, raw peers that speak the protocol byte by byte, and readers
// of the kernel log.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <netinet/in.h>

#include "target_core_vizur_internal.h"

namespace vexo::test::tokenlink {

using Bytes = std::vector<uint8_t>;

inline const uint8_t kLoopback[4] = { 127, 0, 0, 1 };

// ---- module time and the kernel log ----

// Module time is virtual (see ulayer_advance): it moves only when a test moves it, so a test
// states a time-out in module time and no real duration is ever measured.
void advance_ms(unsigned int ms);
// Waits until exactly n timed socket waits still wait (ulayer_sleepers): the module's threads
// have reached the receives whose time-outs the test is about to run out. Right after an
// advance, ulayer_sleepers() tells at once which of them that advance has ended.
void wait_sleepers(int n);
// Runs fn in a thread of its own while module time flows, one jiffy per real millisecond, and
// returns the jiffies that passed until fn returned; for waits that poll instead of sleeping.
unsigned long time_flows_while(const std::function<void()> &fn);

void sleep_ms(int ms);
// Polls until cond holds. There is no deadline of its own: on a busy machine a wait that is right
// may take long, and one that never ends is ended by the test runner's timeout.
bool wait_until(const std::function<bool()> &cond);
std::string klog();
int log_count(const std::string &needle);
bool wait_for_log(const std::string &needle);

// ---- 32-byte message images ----

Bytes msg(uint8_t opcode, uint8_t subcode, uint8_t flags);
void put_be32(Bytes &b, size_t at, uint32_t v);
void put_be64(Bytes &b, size_t at, uint64_t v);
void put_le32(Bytes &b, size_t at, uint32_t v);
uint32_t get_be32(const Bytes &b, size_t at);
uint32_t get_le32(const Bytes &b, size_t at);
Bytes login_msg(const uint8_t *key, uint8_t subcode = 0);
Bytes keep_alive_msg(uint32_t timeout_ms, uint8_t subcode = 0);
Bytes read_msg(uint32_t count, uint64_t handle, uint64_t start, uint8_t subcode = 0);
Bytes basic_resp(uint8_t opcode, uint8_t subcode, uint32_t status);
Bytes data_resp(uint8_t opcode, uint32_t count, uint32_t status);

// ---- the module in this process ----

// Starts the module with its port moved to a free one (ctest runs tests side by side) and clears
// the kernel log. Stops it at the end unless stop() did.
class Module {
public:
	explicit Module(bool remap_port = true);
	~Module();
	Module(const Module &) = delete;
	Module &operator=(const Module &) = delete;

	void stop();
	uint16_t port() const { return port_; }
	const uint8_t *key() const { return key_; }

private:
	bool loaded_ = false;
	uint16_t port_ = 0;
	uint8_t key_[VIZUR_LOGIN_KEY_LEN] = {};
};

// ---- fake ROD token operations ----

// The data of token `seed` at byte position `pos`.
uint8_t pattern(uint32_t seed, uint64_t pos);

// Registers itself on construction and unregisters on destruction; one at a time.
class FakeTokens {
public:
	FakeTokens();
	~FakeTokens();

	void add(uint64_t handle, uint32_t seed);
	struct vizur_rod_opt *ops() { return &ops_; }

	struct Prepare {
		uint64_t start, blocks;
	};
	struct Read {
		uint64_t len, pos;
	};
	struct Calls {
		int finds, releases;
		std::vector<Prepare> prepares;
		std::vector<Read> reads;
	};
	// What the server has called so far. It releases a token only after its answer and data
	// are out, so a test waits for the releases it expects before it looks.
	Calls calls(int releases = -1);

	std::mutex m;
	std::map<uint64_t, uint32_t> tokens;    // handle -> seed; &seed is the token object
	int prepare_status = 0;
	int fail_read_at = -1;                  // the index of the token_read that fails
	bool fill = true;                       // false: token_read succeeds without writing
	int finds = 0, releases = 0;
	std::vector<Prepare> prepares;
	std::vector<Read> reads;

private:
	struct vizur_rod_opt ops_;
};

// ---- loopback sockets ----

sockaddr_in loopback(uint16_t port);
// A listening socket on a free loopback port; its port goes to *port.
int loopback_listener(uint16_t *port);
// A loopback port that nobody listens on (free when this returns).
uint16_t closed_port();
// True when a connection to the loopback port is refused.
bool refused(uint16_t port);

// ---- raw peers ----

class RawPeer {
public:
	explicit RawPeer(uint16_t port);
	~RawPeer();
	RawPeer(const RawPeer &) = delete;
	RawPeer &operator=(const RawPeer &) = delete;

	bool send(const Bytes &b);
	// n bytes, or fewer when the stream ends first.
	Bytes recv(size_t n);
	// Reads and drops what comes until the server closes the connection (end of stream or
	// reset); true then, false on a failure of the wait itself.
	bool closed();
	// True while the server has not closed the connection (data waiting counts as open); does
	// not wait.
	bool open_now();
	// Sends a login with `key` and checks that it is accepted.
	void login(const uint8_t *key);
	int fd() const { return fd_; }

private:
	int fd_ = -1;
};

// A connected pair: a kernel socket over one end, a plain descriptor at the other.
struct SocketPair {
	SocketPair();
	~SocketPair();
	struct socket *sock = nullptr;
	int peer = -1;
};

} // namespace vexo::test::tokenlink
