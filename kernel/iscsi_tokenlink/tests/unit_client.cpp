// The client: its requests on the wire, refused and failed connects, the connection cache and
// its delayed release, and unloading while a release runs.
#include "tokenlink_test.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace vexo::test::tokenlink {
namespace {

// A scripted peer: accepts one connection, and for each step receives one message and sends
// the step's answer (if any).
class ScriptedServer {
public:
	explicit ScriptedServer(std::vector<Bytes> answers) : answers_(std::move(answers))
	{
		fd_ = loopback_listener(&port_);
		thread_ = std::thread([this] { run(); });
	}
	~ScriptedServer()
	{
		thread_.join();
		close(fd_);
	}
	uint16_t port() const { return port_; }
	std::vector<Bytes> received()
	{
		thread_.join();
		thread_ = std::thread([] {});
		return received_;
	}

private:
	void run()
	{
		int c = accept(fd_, nullptr, nullptr);
		if (c < 0)
			return;
		for (const Bytes &answer : answers_) {
			Bytes m(VIZUR_MSG_LEN);
			if (recv(c, m.data(), m.size(), MSG_WAITALL) != VIZUR_MSG_LEN)
				break;
			received_.push_back(m);
			if (!answer.empty())
				::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
		}
		close(c);
	}

	int fd_;
	uint16_t port_;
	std::vector<Bytes> answers_;
	std::vector<Bytes> received_;
	std::thread thread_;
};

// Login, read request, the keep-alive that tests a reused connection, and logout, byte by byte.
TEST(TokenlinkClient, RequestsOnTheWire)
{
	ulayer_log_clear();
	const uint8_t key[6] = { 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5 };
	ScriptedServer server({ basic_resp(VIZUR_OP_LOGIN, 0, 0), data_resp(16, 200000, 8),
				basic_resp(VIZUR_OP_KEEP_ALIVE, 0, 0), {} });
	vizur_client *c = nullptr;
	ASSERT_EQ(vizur_client_connect(kLoopback, server.port(), key, &c), 0);
	EXPECT_EQ(vizur_client_read_using_token_req_send(c, 0x0102030405060708ull, 0x1112131415161718ull, 200000), -EIO);
	EXPECT_EQ(vizur_client_last_errcode(c), 8);
	vizur_client_disconnect(c, 1);
	vizur_client *again = nullptr;
	ASSERT_EQ(vizur_client_connect(kLoopback, server.port(), key, &again), 0);
	EXPECT_EQ(again, c);
	vizur_client_disconnect(again, 0);

	Bytes logout = msg(VIZUR_OP_LOGOUT, VIZUR_LOGOUT_SUBCODE, 0);
	const std::vector<Bytes> want = {
		login_msg(key), read_msg(200000, 0x0102030405060708ull, 0x1112131415161718ull),
		keep_alive_msg(30000), logout
	};
	EXPECT_EQ(server.received(), want);
	EXPECT_EQ(ulayer_kmem_live(), 0);
}

// Failed connects leave *out null and report why. Where nobody listens, the connect keeps
// trying for its 300 ms of module time; elsewhere module time stands still, so that the 300 ms
// login answer cannot run out however slow the machine is.
TEST(TokenlinkClient, ConnectFailures)
{
	Module mod;
	const uint8_t wrong[6] = { 1, 2, 3, 4, 5, 6 };
	uint16_t nobody = closed_port();
	struct Row {
		const char *name;
		uint16_t port;
		const uint8_t *key;
		int want;
		const char *log;
		unsigned long min_jiffies;   // module time the connect must take at least
	};
	const Row rows[] = {
		{ "wrong key", mod.port(), wrong, -ECONNREFUSED, "vizur_client_login errcode(3)", 0 },
		{ "nobody listens", nobody, mod.key(), -ETIMEDOUT, "kernel_connect error(-110)",
		  msecs_to_jiffies(300) + 1 },
	};
	long base = ulayer_kmem_live();
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		vizur_client *c = reinterpret_cast<vizur_client *>(1);
		int ret = 0;
		auto connect = [&] { ret = vizur_client_connect(kLoopback, row.port, row.key, &c); };
		if (row.min_jiffies)
			EXPECT_GE(time_flows_while(connect), row.min_jiffies);
		else
			connect();
		EXPECT_EQ(ret, row.want);
		EXPECT_EQ(c, nullptr);
		EXPECT_TRUE(wait_for_log(row.log)) << klog();
	}
	EXPECT_EQ(ulayer_kmem_live(), base);
}

// A parked connection is lent again only to a connect for the same peer and key, and to one
// caller at a time; release-all closes the parked ones without a logout.
TEST(TokenlinkClient, CacheLendsParkedConnectionsToTheSamePeerAndKey)
{
	Module mod;
	vizur_client *a = nullptr, *b = nullptr, *c = nullptr;
	ASSERT_EQ(vizur_client_connect(kLoopback, mod.port(), mod.key(), &a), 0);
	vizur_client_disconnect(a, 1);
	ASSERT_EQ(vizur_client_connect(kLoopback, mod.port(), mod.key(), &b), 0);
	EXPECT_EQ(b, a);
	ASSERT_EQ(vizur_client_connect(kLoopback, mod.port(), mod.key(), &c), 0);
	EXPECT_NE(c, b);
	EXPECT_TRUE(wait_until([] { return log_count("RODSPC-LOGIN") == 2; }));

	vizur_client_disconnect(b, 1);
	vizur_client_disconnect(c, 1);
	uint8_t other[6];
	memcpy(other, mod.key(), 6);
	other[5] ^= 1;
	vizur_client *d = nullptr;
	EXPECT_EQ(vizur_client_connect(kLoopback, mod.port(), other, &d), -ECONNREFUSED);
	EXPECT_EQ(log_count("RODSPC-LOGIN"), 2);
	ASSERT_EQ(vizur_client_connect(kLoopback, mod.port(), mod.key(), &d), 0);
	EXPECT_TRUE(d == b || d == c);
	EXPECT_EQ(log_count("RODSPC-LOGIN"), 2);

	vizur_client_release_all();
	EXPECT_TRUE(wait_until([] { return log_count("RODSPC-CLOSE") == 1; })) << klog();
	EXPECT_EQ(log_count("err(-104)"), 1);
	EXPECT_EQ(log_count("RODSPC-LOGOUT"), 0);

	// the lent connection was left alone and still works
	EXPECT_EQ(vizur_client_keep_alive(d, 30000), 0);
	vizur_client_disconnect(d, 0);
	EXPECT_TRUE(wait_until([] { return log_count("RODSPC-LOGOUT") == 1; }));
	mod.stop();
	EXPECT_EQ(ulayer_kmem_live(), 0);
}

// The server dropped the parked connection: the connect's keep-alive fails, the old one is
// closed without a logout and a new one logs in.
TEST(TokenlinkClient, DroppedParkedConnectionIsReplaced)
{
	Module mod;
	vizur_client *c = nullptr;
	ASSERT_EQ(vizur_client_connect(kLoopback, mod.port(), mod.key(), &c), 0);
	ASSERT_EQ(vizur_client_keep_alive(c, 50), 0);   // the server drops it 50 ms on
	vizur_client_disconnect(c, 1);
	wait_sleepers(1);
	advance_ms(60);   // not the 40 s of the delayed release
	ASSERT_TRUE(wait_for_log("RODSPC-CLOSE: id[0], ip[127.0.0.1], err(-110)"));

	ASSERT_EQ(vizur_client_connect(kLoopback, mod.port(), mod.key(), &c), 0);
	EXPECT_TRUE(wait_for_log("RODSPC-LOGIN: id[1]"));
	EXPECT_EQ(vizur_client_keep_alive(c, 30000), 0);
	vizur_client_disconnect(c, 0);
	EXPECT_TRUE(wait_for_log("RODSPC-LOGOUT: id[1]"));
	EXPECT_EQ(log_count("RODSPC-LOGOUT: id[0]"), 0);
	mod.stop();
	EXPECT_EQ(ulayer_kmem_live(), 0);
}

// A connection whose server side waits two minutes, longer than the release delay.
vizur_client *connect_for_release(const Module &mod)
{
	vizur_client *c = nullptr;
	EXPECT_EQ(vizur_client_connect(kLoopback, mod.port(), mod.key(), &c), 0);
	EXPECT_EQ(vizur_client_keep_alive(c, 120000), 0);
	return c;
}

// Parked and not reused, a connection is logged out and closed 10000 jiffies later, not before.
TEST(TokenlinkClient, DelayedReleaseLogsOut)
{
	Module mod;
	vizur_client *c = connect_for_release(mod);
	ASSERT_TRUE(c);
	vizur_client_disconnect(c, 1);
	ulayer_advance(VIZUR_RELEASE_DELAY - 1);
	EXPECT_EQ(ulayer_work_waiting(), 1);
	ulayer_advance(1);
	EXPECT_EQ(ulayer_work_waiting(), 0);
	ASSERT_TRUE(wait_for_log("RODSPC-LOGOUT: id[0]")) << klog();
	EXPECT_TRUE(wait_until([] { return !ulayer_work_busy(); }));
	mod.stop();
	EXPECT_EQ(ulayer_kmem_live(), 0);
	EXPECT_EQ(log_count("RODSPC-CLOSE"), 0);
}

// Unloading while a delayed release is closing its connection waits for the release to end.
TEST(TokenlinkClient, UnloadWaitsForARunningRelease)
{
	Module mod;
	vizur_client *c = connect_for_release(mod);
	ASSERT_TRUE(c);
	ulayer_hold_sock_release_in_work(true);
	vizur_client_disconnect(c, 1);
	ulayer_advance(VIZUR_RELEASE_DELAY);
	ASSERT_TRUE(wait_for_log("RODSPC-LOGOUT: id[0]")) << klog();
	wait_until([] { return ulayer_sock_releases_held() == 1; });   // the release sits in its socket release

	std::atomic<bool> stopped{ false };
	std::thread unload([&] {
		mod.stop();
		stopped = true;
	});
	ASSERT_TRUE(wait_for_log("RODSPS STOP"));   // the server is down; the unload is at the queue
	EXPECT_FALSE(stopped);
	EXPECT_TRUE(ulayer_work_busy());
	ulayer_hold_sock_release_in_work(false);
	unload.join();
	EXPECT_FALSE(ulayer_work_busy());
	EXPECT_EQ(ulayer_kmem_live(), 0);
}

} // namespace
} // namespace vexo::test::tokenlink
