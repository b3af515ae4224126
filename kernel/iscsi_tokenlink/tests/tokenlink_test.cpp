/*
 * Runs the kernel module's code inside a user-space test process and gives tests the tools to
 * drive it and watch it. A test usually starts the module, registers fake token operations,
 * connects raw sockets to the port the module reports, and compares the received bytes with
 * message images built by the helpers here. Module time moves only through explicit advances, so a
 * test first waits until the module's threads are asleep and then runs their time-outs out. The
 * fake operations are called from outside the test's own code, so their shared state sits behind
 * one mutex and is reached through one global pointer.
 */
#include "tokenlink_test.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

namespace vexo::test::tokenlink {

void advance_ms(unsigned int ms)
{
	ulayer_advance(msecs_to_jiffies(ms));
}

void wait_sleepers(int n)
{
	// The match is exact: a count above n keeps waiting just as one below it does.
	wait_until([n] { return ulayer_sleepers() == n; });
}

unsigned long time_flows_while(const std::function<void()> &fn)
{
	std::atomic<bool> done{ false };
	unsigned long start = ulayer_jiffies(), end = 0;
	std::thread t([&] {
		fn();
		// Taken in the worker as soon as fn returns, so ticks the loop below adds before it sees
		// done are not counted. The write to end comes before done is set, and join() makes it
		// visible to the caller.
		end = ulayer_jiffies();
		done = true;
	});
	while (!done) {
		ulayer_advance(1);
		sleep_ms(1);
	}
	t.join();
	return end - start;
}

void sleep_ms(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool wait_until(const std::function<bool()> &cond)
{
	while (!cond())
		sleep_ms(2);
	return true;
}

std::string klog()
{
	// The first call only asks for the length. The buffer gets one extra byte for a terminator,
	// which the resize drops; text logged between the two calls is left out.
	size_t len = ulayer_log_read(nullptr, 0);
	std::string s(len + 1, '\0');
	ulayer_log_read(s.data(), s.size());
	s.resize(len);
	return s;
}

int log_count(const std::string &needle)
{
	std::string s = klog();
	int n = 0;
	// The search resumes one character after each hit, so overlapping matches count: "aa" occurs
	// twice in "aaa".
	for (size_t at = s.find(needle); at != std::string::npos; at = s.find(needle, at + 1))
		n++;
	return n;
}

bool wait_for_log(const std::string &needle)
{
	return wait_until([&] { return klog().find(needle) != std::string::npos; });
}

Bytes msg(uint8_t opcode, uint8_t subcode, uint8_t flags)
{
	Bytes b(VIZUR_MSG_LEN, 0);
	b[0] = opcode;
	b[1] = subcode;
	b[3] = flags;
	return b;
}

void put_be32(Bytes &b, size_t at, uint32_t v)
{
	// Highest byte first: 3600000 is 0x0036EE80 and is stored as 00 36 EE 80.
	for (int i = 0; i < 4; i++)
		b[at + i] = uint8_t(v >> (24 - 8 * i));
}

void put_be64(Bytes &b, size_t at, uint64_t v)
{
	put_be32(b, at, uint32_t(v >> 32));
	put_be32(b, at + 4, uint32_t(v));
}

void put_le32(Bytes &b, size_t at, uint32_t v)
{
	for (int i = 0; i < 4; i++)
		b[at + i] = uint8_t(v >> (8 * i));
}

uint32_t get_be32(const Bytes &b, size_t at)
{
	return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

uint32_t get_le32(const Bytes &b, size_t at)
{
	return uint32_t(b[at + 3]) << 24 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 1]) << 8 | b[at];
}

Bytes login_msg(const uint8_t *key, uint8_t subcode)
{
	Bytes b = msg(VIZUR_OP_LOGIN, subcode, 0);
	b[4] = 1;
	// The key starts at byte 6; byte 5 stays zero.
	std::copy(key, key + VIZUR_LOGIN_KEY_LEN, b.begin() + 6);
	return b;
}

Bytes keep_alive_msg(uint32_t timeout_ms, uint8_t subcode)
{
	Bytes b = msg(VIZUR_OP_KEEP_ALIVE, subcode, 0);
	put_be32(b, 4, timeout_ms);
	return b;
}

Bytes read_msg(uint32_t count, uint64_t handle, uint64_t start, uint8_t subcode)
{
	Bytes b = msg(VIZUR_OP_READ_USING_TOKEN, subcode, 4);
	put_be32(b, 4, count);
	put_be64(b, 8, handle);
	put_be64(b, 16, start);
	return b;
}

Bytes basic_resp(uint8_t opcode, uint8_t subcode, uint32_t status)
{
	Bytes b = msg(opcode, subcode, 2);
	put_be32(b, 4, status);
	return b;
}

Bytes data_resp(uint8_t opcode, uint32_t count, uint32_t status)
{
	Bytes b = msg(opcode, 0, 2);
	// Count and status are little-endian here, while basic_resp() writes its status big-endian at
	// byte 4.
	put_le32(b, 4, count);
	put_le32(b, 8, status);
	return b;
}

// ---- Module ----

Module::Module(bool remap_port)
{
	// Cleared before the start, so that the log printed on a failed init holds only this start's
	// messages.
	ulayer_log_clear();
	ulayer_remap_port(VIZUR_PORT, remap_port ? 0 : VIZUR_PORT);
	int ret = ulayer_module_init();
	EXPECT_EQ(ret, 0) << klog();
	loaded_ = ret == 0;
	port_ = ulayer_listen_port();
	vizur_login_key_get(key_);
}

Module::~Module()
{
	stop();
}

void Module::stop()
{
	// The flag lets the destructor follow an explicit stop() without a second exit, and skips the
	// exit when init failed.
	if (loaded_)
		ulayer_module_exit();
	loaded_ = false;
}

// ---- FakeTokens ----

uint8_t pattern(uint32_t seed, uint64_t pos)
{
	// Seed and position count only through their sum, so seed 5 at position 0 gives the same byte
	// as seed 0 at position 5.
	uint64_t x = (pos + seed) * 0x9E3779B97F4A7C15ull;
	return uint8_t(x >> 56);
}

// The callbacks get no context argument, so they find the current fixture here.
static FakeTokens *g_tokens;

static void *fake_find(u64 handle)
{
	std::lock_guard<std::mutex> l(g_tokens->m);
	g_tokens->finds++;
	auto it = g_tokens->tokens.find(handle);
	// The pointer stays valid while add() inserts other handles, because std::map does not move
	// its elements.
	return it == g_tokens->tokens.end() ? nullptr : &it->second;
}

static void fake_release(void *)
{
	std::lock_guard<std::mutex> l(g_tokens->m);
	g_tokens->releases++;
}

static int fake_prepare(void *, u64 start, u64 blocks)
{
	std::lock_guard<std::mutex> l(g_tokens->m);
	g_tokens->prepares.push_back({ start, blocks });
	return g_tokens->prepare_status;
}

static int fake_read(void *token, void *buf, u64 len, u64 *pos)
{
	uint32_t seed = *static_cast<uint32_t *>(token);
	bool fill;
	{
		std::lock_guard<std::mutex> l(g_tokens->m);
		g_tokens->reads.push_back({ len, *pos });
		// The call is recorded before it can fail, so fail_read_at = 0 fails the first read, which
		// still shows in reads; *pos is then left unmoved. The default of -1 matches no index.
		if (int(g_tokens->reads.size()) - 1 == g_tokens->fail_read_at)
			return -EIO;
		fill = g_tokens->fill;
	}
	auto *p = static_cast<uint8_t *>(buf);
	if (fill)
		for (u64 i = 0; i < len; i++)
			p[i] = pattern(seed, *pos + i);
	*pos += len;
	return 0;
}

FakeTokens::FakeTokens()
{
	ops_ = { fake_find, fake_release, fake_prepare, fake_read };
	// Set before registering and cleared after unregistering, since a callback dereferences it
	// without a null check.
	g_tokens = this;
	EXPECT_EQ(vizur_server_rod_opt_register(&ops_), 0);
}

FakeTokens::~FakeTokens()
{
	vizur_server_rod_opt_unregister(&ops_);
	g_tokens = nullptr;
}

FakeTokens::Calls FakeTokens::calls(int want_releases)
{
	// The lock is taken anew for each poll; holding it across the wait would block fake_release()
	// and the count could not rise. A negative argument skips the wait.
	if (want_releases >= 0)
		wait_until([&] {
			std::lock_guard<std::mutex> l(m);
			return releases >= want_releases;
		});
	std::lock_guard<std::mutex> l(m);
	return { finds, releases, prepares, reads };
}

void FakeTokens::add(uint64_t handle, uint32_t seed)
{
	std::lock_guard<std::mutex> l(m);
	tokens[handle] = seed;
}

// ---- loopback sockets ----

sockaddr_in loopback(uint16_t port)
{
	sockaddr_in sin = {};
	sin.sin_family = AF_INET;
	sin.sin_port = htons(port);
	sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	return sin;
}

static int bound_socket(uint16_t *port)
{
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	// Port 0 lets the system pick a free port, which getsockname() then reads back.
	sockaddr_in sin = loopback(0);
	socklen_t len = sizeof(sin);
	EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)), 0);
	EXPECT_EQ(getsockname(fd, reinterpret_cast<sockaddr *>(&sin), &len), 0);
	*port = ntohs(sin.sin_port);
	return fd;
}

int loopback_listener(uint16_t *port)
{
	int fd = bound_socket(port);
	EXPECT_EQ(listen(fd, 4), 0);
	return fd;
}

uint16_t closed_port()
{
	uint16_t port;
	close(bound_socket(&port));
	return port;
}

bool refused(uint16_t port)
{
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in sin = loopback(port);
	bool no = connect(fd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)) < 0 && errno == ECONNREFUSED;
	close(fd);
	return no;
}

// ---- RawPeer ----

RawPeer::RawPeer(uint16_t port)
{
	fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in sin = loopback(port);
	EXPECT_EQ(connect(fd_, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)), 0) << errno;
}

RawPeer::~RawPeer()
{
	if (fd_ >= 0)
		close(fd_);
}

bool RawPeer::send(const Bytes &b)
{
	// MSG_NOSIGNAL turns a write to a closed connection into a false return instead of a SIGPIPE
	// that would end the test process. A partial send is false too.
	return ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL) == ssize_t(b.size());
}

Bytes RawPeer::recv(size_t n)
{
	Bytes out(n);
	size_t got = 0;
	while (got < n) {
		ssize_t r = ::recv(fd_, out.data() + got, n - got, 0);
		if (r < 0 && errno == EINTR)
			continue;
		if (r <= 0)
			break;
		got += r;
	}
	out.resize(got);
	return out;
}

bool RawPeer::closed()
{
	for (;;) {
		char buf[4096];
		ssize_t r = ::recv(fd_, buf, sizeof(buf), 0);
		if (r > 0 || (r < 0 && errno == EINTR))
			continue;
		return r == 0 || errno == ECONNRESET;
	}
}

bool RawPeer::open_now()
{
	char c;
	// MSG_PEEK leaves waiting data for a later recv(); a result of 0 means end of stream.
	ssize_t r = ::recv(fd_, &c, 1, MSG_PEEK | MSG_DONTWAIT);
	return r > 0 || (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
}

void RawPeer::login(const uint8_t *key)
{
	// A failed ASSERT returns from login() only, so the calling test runs on unless it checks for
	// a fatal failure.
	ASSERT_TRUE(send(login_msg(key)));
	ASSERT_EQ(recv(VIZUR_MSG_LEN), basic_resp(VIZUR_OP_LOGIN, 0, 0));
}

// ---- SocketPair ----

SocketPair::SocketPair()
{
	int sv[2];
	EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
	sock = ulayer_socket_from_fd(sv[0]);
	peer = sv[1];
}

SocketPair::~SocketPair()
{
	// A test that ends one side itself must set sock to null or peer to -1, or that side is
	// released twice.
	if (sock)
		sock_release(sock);
	if (peer >= 0)
		close(peer);
}

} // namespace vexo::test::tokenlink
