// The server: login check, reads by token, keep-alives, time-outs, and start and stop.
#include "tokenlink_test.hpp"

#include <net/if_arp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

namespace vexo::test::tokenlink {
namespace {

Bytes flipped_key(const uint8_t *key, int at)
{
	Bytes k(key, key + VIZUR_LOGIN_KEY_LEN);
	k[at] ^= 0x40;
	return k;
}

// Every first message gets its basic response; only a proper login with this server's key is
// admitted, and a peer that is refused gets nothing after its answer.
TEST(TokenlinkLogin, FirstMessageIsCheckedAndAnswered)
{
	Module mod;
	FakeTokens tokens;
	tokens.add(5, 1);
	struct Row {
		std::string name;
		Bytes first;
		Bytes answer;
		bool admitted;
	};
	std::vector<Row> rows = {
		{ "keep-alive first", keep_alive_msg(1000), basic_resp(VIZUR_OP_KEEP_ALIVE, 0, 1), false },
		{ "read first", read_msg(512, 5, 0), basic_resp(VIZUR_OP_READ_USING_TOKEN, 0, 1), false },
		{ "sub-code 1, right key", login_msg(mod.key(), 1), basic_resp(VIZUR_OP_LOGIN, 1, 2), false },
		{ "right key", login_msg(mod.key()), basic_resp(VIZUR_OP_LOGIN, 0, 0), true },
	};
	for (int i = 0; i < VIZUR_LOGIN_KEY_LEN; i++)
		rows.push_back({ "key byte " + std::to_string(6 + i) + " differs",
				 login_msg(flipped_key(mod.key(), i).data()), basic_resp(VIZUR_OP_LOGIN, 0, 3), false });

	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		RawPeer peer(mod.port());
		ASSERT_TRUE(peer.send(row.first));
		EXPECT_EQ(peer.recv(VIZUR_MSG_LEN), row.answer);
		peer.send(read_msg(512, 5, 0));
		if (row.admitted) {
			EXPECT_EQ(peer.recv(VIZUR_MSG_LEN), data_resp(VIZUR_OP_READ_USING_TOKEN, 512, 0));
			EXPECT_EQ(peer.recv(512).size(), 512u);
		} else {
			EXPECT_TRUE(peer.closed());
		}
	}
	const int refused = int(rows.size()) - 1;
	EXPECT_TRUE(wait_until([&] { return log_count("vizur_remote_client_login_init error(-22)") == refused; }));
	EXPECT_EQ(log_count("RODSPC-LOGIN: id[0], ip[127.0.0.1]"), 1);
	EXPECT_EQ(log_count("RODSPC-LOGIN"), 1);
	EXPECT_EQ(log_count("iSCSI: VIZUR_ERR: vizur_remote_client_login_init("), refused);
	EXPECT_EQ(log_count("errcode(3)"), VIZUR_LOGIN_KEY_LEN);
	EXPECT_EQ(tokens.calls(1).finds, 1);
}

// The key is the first non-loopback device's 6-byte hardware address, else random.
TEST(TokenlinkLogin, KeyComesFromTheFirstEthernetAddress)
{
	auto dev = [](const char *name, unsigned short type, std::vector<uint8_t> addr) {
		net_device d = {};
		snprintf(d.name, sizeof(d.name), "%s", name);
		d.type = type;
		d.addr_len = uint8_t(addr.size());
		std::copy(addr.begin(), addr.end(), d.dev_addr);
		return d;
	};
	const net_device devs[] = {
		dev("lo", ARPHRD_LOOPBACK, { 0, 0, 0, 0, 0, 0 }),
		dev("tun0", ARPHRD_NONE, {}),
		dev("ib0", ARPHRD_INFINIBAND, std::vector<uint8_t>(20, 7)),
		dev("eth0", ARPHRD_ETHER, { 0x02, 0x11, 0x22, 0x33, 0x44, 0x55 }),
		dev("eth1", ARPHRD_ETHER, { 0x02, 0x66, 0x77, 0x88, 0x99, 0xAA }),
	};
	ulayer_set_netdevs(devs, 5);
	uint8_t key[6];
	vizur_login_key_generate(key);
	EXPECT_EQ(Bytes(key, key + 6), (Bytes{ 0x02, 0x11, 0x22, 0x33, 0x44, 0x55 }));
	{
		Module mod;
		EXPECT_EQ(Bytes(mod.key(), mod.key() + 6), Bytes(key, key + 6));
		EXPECT_EQ(klog().find("11:22:33"), std::string::npos);
		EXPECT_EQ(klog().find("112233"), std::string::npos);
	}

	ulayer_set_netdevs(devs, 3);
	uint8_t a[6], b[6];
	vizur_login_key_generate(a);
	vizur_login_key_generate(b);
	EXPECT_NE(Bytes(a, a + 6), Bytes(b, b + 6));
	ulayer_set_netdevs(nullptr, 0);
}

// A peer that trickles its login, a byte every 20 s (inside the 30 s time-out each time), is
// given up once the whole exchange has taken longer than 30 s, and the next peer is admitted.
TEST(TokenlinkLogin, TrickledLoginIsBoundedAsAWhole)
{
	Module mod;
	Bytes login = login_msg(mod.key());
	RawPeer slow(mod.port());
	wait_sleepers(1);   // the login thread waits for the first message
	for (int i = 0; i < 2; i++) {
		SCOPED_TRACE(i);
		ASSERT_EQ(ulayer_sleepers(), 1);   // still in the login check
		unsigned long begun = ulayer_sleeps_begun();
		ASSERT_EQ(send(slow.fd(), &login[i], 1, MSG_NOSIGNAL), 1);
		// the byte is taken and the login thread waits again
		wait_until([&] { return ulayer_sleeps_begun() > begun && ulayer_sleepers() == 1; });
		advance_ms(20000);
	}
	ASSERT_EQ(ulayer_sleepers(), 0);   // 40 s after the exchange began: its wait has ended
	EXPECT_TRUE(slow.closed());
	EXPECT_TRUE(wait_for_log("vizur_request_recv error(-110)")) << klog();

	RawPeer next(mod.port());
	next.login(mod.key());
}

// ---- reads ----

Bytes expected_data(uint32_t seed, uint64_t pos, size_t len)
{
	Bytes b(len);
	for (size_t i = 0; i < len; i++)
		b[i] = pattern(seed, pos + i);
	return b;
}

// 200000 bytes from block 10: prepared as 390 whole blocks, read in 64 KiB chunks from byte
// 5120 on, the token released once.
TEST(TokenlinkRead, ServesChunksFromTheStartPosition)
{
	Module mod;
	FakeTokens tokens;
	tokens.add(0xABCDEF0123ull, 9);
	vizur_client *c = nullptr;
	ASSERT_EQ(vizur_client_connect(kLoopback, mod.port(), mod.key(), &c), 0);
	ASSERT_EQ(vizur_client_read_using_token_req_send(c, 0xABCDEF0123ull, 10, 200000), 0);
	Bytes data(200000);
	EXPECT_EQ(vizur_client_read_using_token_data_recv(c, data.data(), 150000), 150000);
	EXPECT_EQ(vizur_client_read_using_token_data_recv(c, data.data() + 150000, 50000), 50000);
	EXPECT_EQ(data, expected_data(9, 5120, 200000));

	// the connection serves the next request
	ASSERT_EQ(vizur_client_read_using_token_req_send(c, 0xABCDEF0123ull, 0, 100), 0);
	Bytes small(100);
	EXPECT_EQ(vizur_client_read_using_token_data_recv(c, small.data(), 100), 100);
	EXPECT_EQ(small, expected_data(9, 0, 100));
	vizur_client_disconnect(c, 0);

	FakeTokens::Calls calls = tokens.calls(2);
	ASSERT_EQ(calls.prepares.size(), 2u);
	EXPECT_EQ(calls.prepares[0].start, 10u);
	EXPECT_EQ(calls.prepares[0].blocks, 390u);
	EXPECT_EQ(calls.prepares[1].blocks, 0u);
	ASSERT_EQ(calls.reads.size(), 5u);
	const uint64_t lens[] = { 65536, 65536, 65536, 3392, 100 };
	const uint64_t pos[] = { 5120, 5120 + 65536, 5120 + 131072, 5120 + 196608, 0 };
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(calls.reads[i].len, lens[i]) << i;
		EXPECT_EQ(calls.reads[i].pos, pos[i]) << i;
	}
	EXPECT_EQ(calls.finds, 2);
	EXPECT_EQ(calls.releases, 2);
}

// Requests that are answered with a failure status, and the count field each answer carries.
// The connection stays open after every one of them.
TEST(TokenlinkRead, FailedRequestsAreAnsweredAndTheConnectionStays)
{
	Module mod;
	struct Row {
		const char *name;
		bool registered;
		Bytes request;
		int prepare_status;
		bool no_memory;
		Bytes answer;
		int finds, releases;
	};
	const Row rows[] = {
		{ "no table registered", false, read_msg(4096, 1, 0), 0, false, data_resp(16, 0, 8), 0, 0 },
		{ "sub-code 1", true, read_msg(4096, 1, 0, 1), 0, false, [] { Bytes b = data_resp(16, 0, 2); b[1] = 1; return b; }(), 0, 0 },
		{ "no memory for the buffer", true, read_msg(4096, 1, 0), 0, true, data_resp(16, 0, 11), 0, 0 },
		{ "unknown token", true, read_msg(4096, 2, 0), 0, false, data_resp(16, 4096, 8), 1, 0 },
		{ "prepare refuses", true, read_msg(4096, 1, 0), 7, false, data_resp(16, 4096, 7), 1, 1 },
		{ "prepare fails negative", true, read_msg(4096, 1, 0), -5, false, data_resp(16, 4096, 0xFFFFFFFB), 1, 1 },
		{ "start byte would wrap", true, read_msg(4096, 1, 1ull << 55), 0, false, data_resp(16, 4096, 8), 0, 0 },
		{ "end would wrap", true, read_msg(0, 1, (1ull << 55) - (1ull << 23)), 7, false, data_resp(16, 0, 8), 0, 0 },
		{ "end just fits", true, read_msg(0, 1, (1ull << 55) - (1ull << 23) - 1), 7, false, data_resp(16, 0, 7), 1, 1 },
	};
	RawPeer peer(mod.port());
	peer.login(mod.key());
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		std::unique_ptr<FakeTokens> tokens;
		if (row.registered) {
			tokens = std::make_unique<FakeTokens>();
			tokens->add(1, 1);
			std::lock_guard<std::mutex> l(tokens->m);
			tokens->prepare_status = row.prepare_status;
		}
		if (row.no_memory)
			ulayer_fail_kmalloc(VIZUR_CHUNK_LEN, 1);
		ASSERT_TRUE(peer.send(row.request));
		EXPECT_EQ(peer.recv(VIZUR_MSG_LEN), row.answer);
		ulayer_fail_kmalloc(0, 0);
		if (tokens) {
			FakeTokens::Calls calls = tokens->calls(row.releases);
			EXPECT_EQ(calls.releases, row.releases);
			EXPECT_EQ(calls.finds, row.finds);
			EXPECT_TRUE(calls.reads.empty());
		}
		ASSERT_TRUE(peer.send(keep_alive_msg(30000)));
		EXPECT_EQ(peer.recv(VIZUR_MSG_LEN), basic_resp(VIZUR_OP_KEEP_ALIVE, 0, 0));
	}
	EXPECT_EQ(log_count("<3>iSCSI: Can not find token element in here\n"), 1);
	EXPECT_EQ(log_count("RODSPC-CLOSE"), 0);
}

// Count 0 stands for 4 GiB: prepared as 8388608 blocks, the answer repeating 0. A failing
// token_read cuts the stream and closes the connection.
TEST(TokenlinkRead, CountZeroStreamsFourGiBUntilAReadFails)
{
	Module mod;
	FakeTokens tokens;
	tokens.add(3, 4);
	{
		std::lock_guard<std::mutex> l(tokens.m);
		tokens.fail_read_at = 2;
	}
	RawPeer peer(mod.port());
	peer.login(mod.key());
	ASSERT_TRUE(peer.send(read_msg(0, 3, 2)));
	EXPECT_EQ(peer.recv(VIZUR_MSG_LEN), data_resp(16, 0, 0));
	EXPECT_EQ(peer.recv(2 * 65536), expected_data(4, 1024, 2 * 65536));
	EXPECT_TRUE(peer.closed());
	FakeTokens::Calls calls = tokens.calls(1);
	ASSERT_EQ(calls.prepares.size(), 1u);
	EXPECT_EQ(calls.prepares[0].blocks, 8388608u);
	EXPECT_EQ(calls.releases, 1);
	EXPECT_TRUE(wait_for_log("RODSPC-CLOSE: id[0], ip[127.0.0.1], err(-5)")) << klog();
}

// The transfer buffer starts zeroed: a token_read that reports success without writing sends
// zeros, not whatever the memory held.
TEST(TokenlinkRead, UnfilledBufferSendsZeros)
{
	Module mod;
	FakeTokens tokens;
	tokens.add(1, 1);
	{
		std::lock_guard<std::mutex> l(tokens.m);
		tokens.fill = false;
	}
	RawPeer peer(mod.port());
	peer.login(mod.key());
	ASSERT_TRUE(peer.send(read_msg(65536, 1, 0)));
	EXPECT_EQ(peer.recv(VIZUR_MSG_LEN), data_resp(16, 65536, 0));
	EXPECT_EQ(peer.recv(65536), Bytes(65536, 0));
}

TEST(TokenlinkRead, OneTableAtATime)
{
	Module mod;
	FakeTokens tokens;
	tokens.add(1, 1);
	vizur_rod_opt other = *tokens.ops();
	EXPECT_EQ(vizur_server_rod_opt_register(&other), -EEXIST);
	vizur_server_rod_opt_unregister(&other);

	RawPeer peer(mod.port());
	peer.login(mod.key());
	ASSERT_TRUE(peer.send(read_msg(512, 1, 0)));
	EXPECT_EQ(peer.recv(VIZUR_MSG_LEN), data_resp(16, 512, 0));
	EXPECT_EQ(peer.recv(512).size(), 512u);

	vizur_server_rod_opt_unregister(tokens.ops());
	ASSERT_TRUE(peer.send(read_msg(512, 1, 0)));
	EXPECT_EQ(peer.recv(VIZUR_MSG_LEN), data_resp(16, 0, 8));
	EXPECT_EQ(vizur_server_rod_opt_register(&other), 0);
	vizur_server_rod_opt_unregister(&other);
}

// ---- the connection after login ----

// The receive time-out a keep-alive sets (capped at an hour), or the 30 s of a new connection,
// decides when a silent peer is dropped: the connection stands a jiffy before it and is closed
// a jiffy after it.
TEST(TokenlinkSession, SilentPeerIsDroppedAfterItsTimeOut)
{
	struct Row {
		const char *name;
		bool keep_alive;
		uint32_t timeout_ms;
		uint8_t subcode;
		uint32_t status;
		unsigned int module_seconds;   // expected silence before the drop
	};
	const Row rows[] = {
		{ "new connection", false, 0, 0, 0, 30 },
		{ "two hours asked", true, 7200000, 0, 0, 3600 },
		{ "twenty minutes asked", true, 1200000, 0, 0, 1200 },
		{ "sub-code 5 changes nothing", true, 7200000, 5, 2, 30 },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Module mod;
		RawPeer peer(mod.port());
		peer.login(mod.key());
		if (row.keep_alive) {
			ASSERT_TRUE(peer.send(keep_alive_msg(row.timeout_ms, row.subcode)));
			EXPECT_EQ(peer.recv(VIZUR_MSG_LEN), basic_resp(0, row.subcode, row.status));
		}
		wait_sleepers(1);   // the peer's thread waits for its next message
		unsigned long span = msecs_to_jiffies(row.module_seconds * 1000);
		ulayer_advance(span - 1);
		EXPECT_EQ(ulayer_sleepers(), 1);
		EXPECT_TRUE(peer.open_now());
		ulayer_advance(2);
		ASSERT_EQ(ulayer_sleepers(), 0);
		ASSERT_TRUE(peer.closed());
		EXPECT_TRUE(wait_for_log("RODSPC-CLOSE: id[0], ip[127.0.0.1], err(-110)")) << klog();
	}
}

// Logout is not answered; the thread ends by itself and the next accept pass frees it.
TEST(TokenlinkSession, LogoutEndsThePeerThread)
{
	Module mod;
	long base = ulayer_kmem_live();
	{
		RawPeer peer(mod.port());
		peer.login(mod.key());
		EXPECT_TRUE(wait_until([] { return ulayer_tasks_alive("VIZUR_RC") == 1; }));
		Bytes logout = msg(VIZUR_OP_LOGOUT, VIZUR_LOGOUT_SUBCODE, 0);
		ASSERT_TRUE(peer.send(logout));
		EXPECT_EQ(peer.recv(1), Bytes());   // nothing comes before the end of the stream
	}
	EXPECT_TRUE(wait_for_log("<3>iSCSI: VIZUR_INFO: RODSPC-LOGOUT: id[0], ip[127.0.0.1]\n"));
	EXPECT_EQ(log_count("RODSPC-CLOSE"), 0);
	// the thread waits, finished, to be reaped by the clean-up after an accept pass
	EXPECT_TRUE(wait_until([&] {
		RawPeer trigger(mod.port());
		trigger.send(keep_alive_msg(1));
		trigger.closed();
		return ulayer_tasks_alive("VIZUR_RC") == 0 && ulayer_kmem_live() == base;
	}));
}

// Messages the server does not take close the connection without an answer.
TEST(TokenlinkSession, UnknownOrServerMessagesCloseTheConnection)
{
	struct Row {
		const char *name;
		Bytes m;
		const char *log;
	};
	const Row rows[] = {
		{ "opcode 7", msg(7, 0, 0), "invalid opcode(7)" },
		{ "server flag", [] { Bytes b = keep_alive_msg(1000); b[3] = 1; return b; }(), "err(-22)" },
		{ "peer closes", {}, "err(-104)" },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		Module mod;
		{
			RawPeer peer(mod.port());
			peer.login(mod.key());
			if (!row.m.empty()) {
				ASSERT_TRUE(peer.send(row.m));
				EXPECT_TRUE(peer.closed());
			}
		}
		EXPECT_TRUE(wait_for_log(row.log)) << klog();
		EXPECT_TRUE(wait_for_log("RODSPC-CLOSE: id[0]")) << klog();
	}
}

// Several peers are served at once, each in its own thread.
TEST(TokenlinkSession, SeveralClientsReadAtOnce)
{
	Module mod;
	FakeTokens tokens;
	const int n = 8;
	for (int i = 0; i < n; i++)
		tokens.add(100 + i, i);
	std::vector<std::thread> threads;
	std::atomic<int> ok{ 0 };
	for (int i = 0; i < n; i++) {
		threads.emplace_back([&, i] {
			vizur_client *c = nullptr;
			if (vizur_client_connect(kLoopback, mod.port(), mod.key(), &c))
				return;
			for (int round = 0; round < 3; round++) {
				uint32_t len = 300000 + 512 * i;
				Bytes data(len);
				if (vizur_client_read_using_token_req_send(c, 100 + i, round, len) ||
				    vizur_client_read_using_token_data_recv(c, data.data(), len) != int(len) ||
				    data != expected_data(i, round * 512, len))
					return;
			}
			vizur_client_disconnect(c, 0);
			ok++;
		});
	}
	for (auto &t : threads)
		t.join();
	EXPECT_EQ(ok, n) << klog();
	EXPECT_TRUE(wait_until([] { return log_count("RODSPC-LOGOUT") == n; }));
	for (int i = 0; i < n; i++)
		EXPECT_EQ(log_count("RODSPC-LOGIN: id[" + std::to_string(i) + "]"), 1) << i;
}

// ---- start and stop ----

// Stopping with peers in every state ends all their threads without waiting out any time-out
// (a peer in an hour-long receive, one in the login check, one whose data nobody reads): module
// time stands still throughout. Every record is freed before the stop line.
TEST(TokenlinkStartStop, StopWithPeersConnected)
{
	Module mod;
	FakeTokens tokens;
	tokens.add(1, 1);

	RawPeer idle(mod.port());
	idle.login(mod.key());
	ASSERT_TRUE(idle.send(keep_alive_msg(3600000)));
	ASSERT_EQ(idle.recv(VIZUR_MSG_LEN), basic_resp(0, 0, 0));

	RawPeer stuck(mod.port());
	stuck.login(mod.key());
	ASSERT_TRUE(stuck.send(read_msg(0, 1, 0)));   // 4 GiB that nobody reads
	ASSERT_EQ(stuck.recv(VIZUR_MSG_LEN), data_resp(16, 0, 0));

	vizur_client *lent = nullptr, *parked = nullptr;
	ASSERT_EQ(vizur_client_connect(kLoopback, mod.port(), mod.key(), &lent), 0);
	ASSERT_EQ(vizur_client_connect(kLoopback, mod.port(), mod.key(), &parked), 0);
	vizur_client_disconnect(parked, 1);

	RawPeer silent(mod.port());   // holds the login thread in its login check
	ASSERT_TRUE(wait_until([] { return ulayer_tasks_alive("VIZUR_RC") == 4; }));
	wait_sleepers(4);   // the receives of idle, lent and parked, and the login check

	mod.stop();

	std::string log = klog();
	size_t stop_at = log.find("<3>iSCSI: VIZUR_INFO: RODSPS STOP\n");
	ASSERT_NE(stop_at, std::string::npos) << log;
	for (int id = 0; id < 4; id++) {
		size_t at = log.find("RODSPC-CLOSE: id[" + std::to_string(id) + "]");
		EXPECT_LT(at, stop_at) << id;
	}
	EXPECT_EQ(ulayer_tasks_alive(nullptr), 0);
	EXPECT_TRUE(idle.closed());
	EXPECT_TRUE(silent.closed());
	EXPECT_TRUE(refused(mod.port()));

	// only the connection still lent to its caller is left; giving it back frees it
	vizur_client_disconnect(lent, 0);
	EXPECT_EQ(ulayer_kmem_live(), 0);
}

// A stray signal ends the login thread (the listener closes), yet unloading still stops the
// peer threads and frees their records.
TEST(TokenlinkStartStop, StraySignalToLoginThreadStillStopsPeers)
{
	Module mod;
	RawPeer peer(mod.port());
	peer.login(mod.key());
	ASSERT_EQ(ulayer_signal_threads("RODSPS_LOGIN", SIGINT), 1);
	ASSERT_TRUE(wait_until([&] { return refused(mod.port()); }));
	EXPECT_EQ(ulayer_tasks_alive("VIZUR_RC"), 1);

	mod.stop();
	EXPECT_EQ(ulayer_tasks_alive(nullptr), 0);
	EXPECT_EQ(ulayer_kmem_live(), 0);
	EXPECT_TRUE(peer.closed());
	EXPECT_EQ(log_count("RODSPS STOP"), 1);
}

TEST(TokenlinkStartStop, StartFailsWhenThePortIsTaken)
{
	uint16_t taken;
	int holder = loopback_listener(&taken);
	ulayer_log_clear();
	ulayer_remap_port(VIZUR_PORT, taken);
	EXPECT_EQ(ulayer_module_init(), -EADDRINUSE);
	EXPECT_EQ(log_count("vizur_server_bind error(-98)"), 1) << klog();
	EXPECT_EQ(log_count("vizur_server_init("), 1);
	EXPECT_EQ(log_count("vizur_server_login_socket_init error(-98)"), 1);
	EXPECT_EQ(ulayer_tasks_alive(nullptr), 0);
	ulayer_module_exit();
	EXPECT_EQ(log_count("RODSPS"), 0);
	close(holder);
}

// A peer thread that cannot be created: the peer has its login answer, then the connection
// closes and nothing stays behind. A login thread that cannot be created fails the start.
TEST(TokenlinkStartStop, ThreadsThatCannotBeCreated)
{
	{
		Module mod;
		long base = ulayer_kmem_live();
		ulayer_fail_next_kthread();
		RawPeer peer(mod.port());
		peer.login(mod.key());
		EXPECT_TRUE(peer.closed());
		EXPECT_TRUE(wait_for_log("vizur_remote_client_login_init error(-12)")) << klog();
		EXPECT_EQ(ulayer_kmem_live(), base);
		RawPeer next(mod.port());
		next.login(mod.key());
	}
	EXPECT_EQ(ulayer_kmem_live(), 0);

	ulayer_remap_port(VIZUR_PORT, 0);
	ulayer_fail_next_kthread();
	EXPECT_EQ(ulayer_module_init(), -ENOMEM);
	ulayer_module_exit();
	EXPECT_EQ(ulayer_tasks_alive(nullptr), 0);
}

} // namespace
} // namespace vexo::test::tokenlink
