// A 256 MiB read by token over loopback through the client functions (the module's server and
// client both running in this process over ulayer), against a plain TCP read of the same size
// between two sockets. The token's data is copied from a 64 KiB pattern, as a target copies
// from its cache; the plain sender sends the same buffer each time.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "target_core_vizur_internal.h"

namespace {

constexpr uint32_t kSize = 256u << 20;
constexpr size_t kChunk = VIZUR_CHUNK_LEN;
const uint8_t kLoopback[4] = { 127, 0, 0, 1 };

std::vector<uint8_t> &pattern()
{
	static std::vector<uint8_t> p = [] {
		std::vector<uint8_t> v(kChunk);
		for (size_t i = 0; i < v.size(); i++)
			v[i] = uint8_t(i * 131 + 7);
		return v;
	}();
	return p;
}

int token;
void *token_find(u64) { return &token; }
void token_release(void *) {}
int token_prepare(void *, u64, u64) { return 0; }
int token_read(void *, void *buf, u64 len, u64 *pos)
{
	memcpy(buf, pattern().data(), len);
	*pos += len;
	return 0;
}
vizur_rod_opt ops = { token_find, token_release, token_prepare, token_read };

struct Server {
	Server()
	{
		ulayer_remap_port(VIZUR_PORT, 0);
		if (ulayer_module_init() || vizur_server_rod_opt_register(&ops))
			abort();
		port = ulayer_listen_port();
		vizur_login_key_get(key);
	}
	uint16_t port;
	uint8_t key[VIZUR_LOGIN_KEY_LEN];
};

void BM_ReadByToken(benchmark::State &state)
{
	static Server server;
	std::vector<uint8_t> buf(kSize);
	vizur_client *c = nullptr;
	if (vizur_client_connect(kLoopback, server.port, server.key, &c)) {
		state.SkipWithError("connect failed");
		return;
	}
	for (auto _ : state) {
		if (vizur_client_read_using_token_req_send(c, 1, 0, kSize) ||
		    vizur_client_read_using_token_data_recv(c, buf.data(), kSize) != int(kSize)) {
			state.SkipWithError("read failed");
			break;
		}
		benchmark::DoNotOptimize(buf.data());
	}
	vizur_client_disconnect(c, 1);
	state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_ReadByToken)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_PlainTcpRead(benchmark::State &state)
{
	int lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in sin = {};
	sin.sin_family = AF_INET;
	sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t len = sizeof(sin);
	if (bind(lfd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)) || listen(lfd, 1) ||
	    getsockname(lfd, reinterpret_cast<sockaddr *>(&sin), &len)) {
		state.SkipWithError("listen failed");
		return;
	}
	int rfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (connect(rfd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin))) {
		state.SkipWithError("connect failed");
		return;
	}
	int sfd = accept(lfd, nullptr, nullptr);
	std::vector<uint8_t> buf(kSize);
	for (auto _ : state) {
		std::thread sender([&] {
			for (uint32_t sent = 0; sent < kSize; sent += kChunk)
				if (send(sfd, pattern().data(), kChunk, MSG_NOSIGNAL) != ssize_t(kChunk))
					abort();
		});
		for (uint32_t got = 0; got < kSize;) {
			ssize_t r = recv(rfd, buf.data() + got, kSize - got, 0);
			if (r <= 0)
				abort();
			got += r;
		}
		sender.join();
		benchmark::DoNotOptimize(buf.data());
	}
	close(sfd);
	close(rfd);
	close(lfd);
	state.SetBytesProcessed(int64_t(state.iterations()) * kSize);
}
BENCHMARK(BM_PlainTcpRead)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

BENCHMARK_MAIN();
