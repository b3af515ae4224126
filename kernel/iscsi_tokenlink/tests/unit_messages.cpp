// The 32-byte messages, their byte order, and the socket layer under the server and the client.
#include "tokenlink_test.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <numeric>
#include <thread>

namespace vexo::test::tokenlink {
namespace {

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the tables below assume a little-endian host");

struct Range {
	size_t at, len;
};

// Each conversion reverses exactly its fields' bytes (this host is little-endian) and leaves
// every other byte alone; the data response keeps host order.
TEST(TokenlinkMessages, ConversionsTurnOnlyTheirFields)
{
	struct Row {
		const char *name;
		vizur_msg *(*fn)(vizur_msg *);
		std::vector<Range> fields;
	};
	const std::vector<Row> rows = {
		{ "keep_alive_req_hton", vizur_keep_alive_req_hton, { { 4, 4 } } },
		{ "keep_alive_req_ntoh", vizur_keep_alive_req_ntoh, { { 4, 4 } } },
		{ "read_using_token_req_hton", vizur_read_using_token_req_hton, { { 4, 4 }, { 8, 8 }, { 16, 8 } } },
		{ "read_using_token_req_ntoh", vizur_read_using_token_req_ntoh, { { 4, 4 }, { 8, 8 }, { 16, 8 } } },
		{ "data_req_hton", vizur_data_req_hton, { { 4, 4 } } },
		{ "data_req_ntoh", vizur_data_req_ntoh, { { 4, 4 } } },
		{ "resp_hton", vizur_resp_hton, { { 4, 4 } } },
		{ "data_resp_hton", vizur_data_resp_hton, {} },
	};
	for (const Row &row : rows) {
		SCOPED_TRACE(row.name);
		vizur_msg m;
		Bytes in(VIZUR_MSG_LEN);
		std::iota(in.begin(), in.end(), uint8_t(1));
		memcpy(&m, in.data(), VIZUR_MSG_LEN);
		Bytes want = in;
		for (const Range &f : row.fields)
			std::reverse(want.begin() + f.at, want.begin() + f.at + f.len);
		EXPECT_EQ(row.fn(&m), &m);
		EXPECT_EQ(Bytes(m.bytes, m.bytes + VIZUR_MSG_LEN), want);
	}
}

// The typed fields sit where the wire puts them.
TEST(TokenlinkMessages, RequestFieldsLandAtTheirOffsets)
{
	vizur_msg m;
	memset(&m, 0, sizeof(m));
	m.hdr.opcode = VIZUR_OP_READ_USING_TOKEN;
	m.hdr.flags = VIZUR_FLAGS_READ_REQUEST;
	m.rut_req.count = 200000;
	m.rut_req.handle = 0x0102030405060708ull;
	m.rut_req.start = 0x1112131415161718ull;
	vizur_read_using_token_req_hton(&m);
	EXPECT_EQ(Bytes(m.bytes, m.bytes + 32), read_msg(200000, 0x0102030405060708ull, 0x1112131415161718ull));

	memset(&m, 0, sizeof(m));
	m.login_req.one = 1;
	const uint8_t key[6] = { 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6 };
	memcpy(m.login_req.key, key, 6);
	m.hdr.opcode = VIZUR_OP_LOGIN;
	EXPECT_EQ(Bytes(m.bytes, m.bytes + 32), login_msg(key));
}

TEST(TokenlinkMessages, DirectionFollowsFlagBitZero)
{
	const struct {
		uint8_t flags;
		bool server;
	} rows[] = { { 0, false }, { 2, false }, { 4, false }, { 1, true }, { 3, true }, { 0xFF, true } };
	for (const auto &row : rows) {
		vizur_msg m;
		memset(&m, 0, sizeof(m));
		m.hdr.flags = row.flags;
		EXPECT_EQ(vizur_server_message(&m), row.server) << int(row.flags);
		EXPECT_EQ(vizur_client_message(&m), !row.server) << int(row.flags);
	}
}

// Responses as they leave: the basic status big-endian, the data response's fields little-endian.
TEST(TokenlinkMessages, ResponsesOnTheWire)
{
	SocketPair sp;
	ASSERT_EQ(vizur_basic_resp_send(sp.sock, VIZUR_OP_LOGIN, 0, VIZUR_FLAGS_RESPONSE, 3), 32);
	ASSERT_EQ(vizur_data_resp_send(sp.sock, VIZUR_OP_READ_USING_TOKEN, 1, VIZUR_FLAGS_RESPONSE, 200000, 7), 32);
	ASSERT_EQ(vizur_data_resp_send(sp.sock, VIZUR_OP_READ_USING_TOKEN, 0, VIZUR_FLAGS_RESPONSE, 0, 0), 32);

	Bytes got(96);
	ASSERT_EQ(recv(sp.peer, got.data(), got.size(), MSG_WAITALL), 96);
	Bytes want = basic_resp(VIZUR_OP_LOGIN, 0, 3);
	Bytes d1 = data_resp(VIZUR_OP_READ_USING_TOKEN, 200000, 7);
	d1[1] = 1;
	Bytes d2 = data_resp(VIZUR_OP_READ_USING_TOKEN, 0, 0);
	want.insert(want.end(), d1.begin(), d1.end());
	want.insert(want.end(), d2.begin(), d2.end());
	EXPECT_EQ(got, want);
	EXPECT_EQ(Bytes(want.begin() + 32, want.begin() + 44),
		  (Bytes{ 0x10, 0x01, 0x00, 0x02, 0x40, 0x0D, 0x03, 0x00, 0x07, 0x00, 0x00, 0x00 }));
}

// A list of buffers goes out and comes in whole, also when each call moves only a few bytes.
TEST(TokenlinkSocket, BufferListsSurviveShortTransfers)
{
	for (size_t limit : { size_t(0), size_t(7) }) {
		SCOPED_TRACE(limit);
		SocketPair sp;
		ulayer_limit_transfer(limit);
		Bytes a(100), b(1), c(3000);
		std::iota(a.begin(), a.end(), uint8_t(0));
		std::iota(b.begin(), b.end(), uint8_t(100));
		std::iota(c.begin(), c.end(), uint8_t(101));
		kvec out[3] = { { a.data(), a.size() }, { b.data(), b.size() }, { c.data(), c.size() } };
		Bytes all(3101);
		std::thread reader([&] { EXPECT_EQ(recv(sp.peer, all.data(), all.size(), MSG_WAITALL), 3101); });
		EXPECT_EQ(vizur_sock_sendmsg(sp.sock, out, 3, 3101), 3101);
		reader.join();
		Bytes want = a;
		want.insert(want.end(), b.begin(), b.end());
		want.insert(want.end(), c.begin(), c.end());
		ASSERT_EQ(all, want);

		ASSERT_EQ(send(sp.peer, all.data(), all.size(), 0), 3101);
		Bytes x(1000), y(2101);
		kvec in[2] = { { x.data(), x.size() }, { y.data(), y.size() } };
		ASSERT_EQ(vizur_sock_recvmsg_nonblock(sp.sock, in, 2, 3101, 1000), 3101);
		ulayer_limit_transfer(0);
		x.insert(x.end(), y.begin(), y.end());
		EXPECT_EQ(x, all);
	}
}

// The receive time-out (400 ms, 100 jiffies) counts from the last byte that arrived, not from
// the start: 31 bytes come at 0 and 60 jiffies, and at 120 the receive still waits.
TEST(TokenlinkSocket, ReceiveTimeOutRestartsWithEveryByte)
{
	const unsigned int timeout = 400;
	const unsigned long span = msecs_to_jiffies(timeout);
	struct Row {
		const char *name;
		bool last_byte;
		int want;
	};
	for (const Row &row : { Row{ "31 bytes then silence", false, -ETIMEDOUT },
				Row{ "the 32nd byte in time", true, VIZUR_MSG_LEN } }) {
		SCOPED_TRACE(row.name);
		SocketPair sp;
		Bytes bytes = keep_alive_msg(1234);
		vizur_msg m;
		std::atomic<bool> done{ false };
		int ret = 0;
		std::thread receiver([&] {
			ret = vizur_msg_recv(sp.sock, &m, timeout);
			done = true;
		});
		wait_sleepers(1);
		// each part is taken and the receive waits again before time moves on
		auto send_part = [&](size_t at, size_t len) {
			unsigned long begun = ulayer_sleeps_begun();
			ASSERT_EQ(send(sp.peer, bytes.data() + at, len, 0), ssize_t(len));
			wait_until([&] { return done || (ulayer_sleeps_begun() > begun && ulayer_sleepers() == 1); });
		};
		send_part(0, 20);
		ulayer_advance(span * 6 / 10);
		send_part(20, 11);
		ulayer_advance(span * 6 / 10);
		EXPECT_EQ(ulayer_sleepers(), 1);
		if (row.last_byte) {
			ASSERT_EQ(send(sp.peer, bytes.data() + 31, 1, 0), 1);
		} else {
			ulayer_advance(span * 4 / 10 - 1);   // a jiffy before the time-out of the 31st byte
			EXPECT_EQ(ulayer_sleepers(), 1);
			ulayer_advance(2);
		}
		receiver.join();
		EXPECT_EQ(ret, row.want);
		if (ret > 0) {
			EXPECT_EQ(Bytes(m.bytes, m.bytes + 32), bytes);
		}
	}
}

// The peer closes while the receive waits.
TEST(TokenlinkSocket, PeerThatClosesEndsAReceive)
{
	SocketPair sp;
	std::thread peer([&] {
		wait_sleepers(1);
		ASSERT_EQ(send(sp.peer, "abc", 3, 0), 3);
		close(sp.peer);
		sp.peer = -1;
	});
	vizur_msg m;
	EXPECT_EQ(vizur_msg_recv(sp.sock, &m, 5000), -ECONNRESET);
	peer.join();
}

// Nobody listens: the connect keeps trying until its 150 ms time-out.
TEST(TokenlinkSocket, ConnectToNoListenerTimesOut)
{
	sockaddr_in sin = loopback(closed_port());
	struct socket *sock;
	ASSERT_EQ(vizur_sock_create(AF_INET, SOCK_STREAM, IPPROTO_TCP, &sock), 0);
	int ret = 0;
	unsigned long took = time_flows_while([&] { ret = vizur_sock_connect(sock, &sin, 150); });
	EXPECT_EQ(ret, -ETIMEDOUT);
	EXPECT_GT(took, msecs_to_jiffies(150));
	sock_release(sock);
}

} // namespace
} // namespace vexo::test::tokenlink
