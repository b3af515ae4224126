// A read by token over loopback through the client functions (the module's server and client
// both running in this process over ulayer) of 64, 128 and 256 MiB, each beside a plain TCP read
// of the same size between two sockets in the same iteration, only the read by token timed; the
// ratio (vs_plain_tcp) is a counter, and the growth of the read by token over the sizes is
// printed after the run. The token's data is copied from a 64 KiB pattern, as a target copies
// from its cache; the plain sender sends the same buffer each time.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "paired.hpp"
#include "target_core_vizur_internal.h"

namespace {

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

// Two connected loopback sockets: the plain peer sends on sfd and receives on rfd.
struct PlainPair {
	PlainPair()
	{
		lfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in sin = {};
		sin.sin_family = AF_INET;
		sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t len = sizeof(sin);
		if (lfd < 0 || bind(lfd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)) || listen(lfd, 1) ||
		    getsockname(lfd, reinterpret_cast<sockaddr *>(&sin), &len))
			return;
		rfd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (rfd < 0 || connect(rfd, reinterpret_cast<sockaddr *>(&sin), sizeof(sin)))
			return;
		sfd = accept4(lfd, nullptr, nullptr, SOCK_CLOEXEC);
	}
	~PlainPair()
	{
		for (int fd : { sfd, rfd, lfd })
			if (fd >= 0)
				close(fd);
	}
	bool ok() const { return sfd >= 0; }

	// size bytes sent by a thread of their own in chunks of the pattern and received into buf.
	bool read(uint8_t *buf, uint32_t size)
	{
		bool sent_all = true;
		std::thread sender([&] {
			for (uint32_t sent = 0; sent < size && sent_all; sent += kChunk)
				sent_all = send(sfd, pattern().data(), kChunk, MSG_NOSIGNAL) == ssize_t(kChunk);
		});
		uint32_t got = 0;
		while (got < size) {
			ssize_t r = recv(rfd, buf + got, size - got, 0);
			if (r <= 0)
				break;
			got += uint32_t(r);
		}
		sender.join();
		return sent_all && got == size;
	}

	int lfd = -1, rfd = -1, sfd = -1;
};

double seconds_since(std::chrono::steady_clock::time_point start)
{
	return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The argument is the size read in MiB.
void BM_ReadByTokenAgainstPlainTcp(benchmark::State &state)
{
	static Server server;
	static PlainPair plain;
	const int mib = int(state.range(0));
	const uint32_t size = uint32_t(mib) << 20;
	std::vector<uint8_t> buf(size);
	vizur_client *c = nullptr;
	if (!plain.ok() || vizur_client_connect(kLoopback, server.port, server.key, &c)) {
		state.SkipWithError("connect failed");
		return;
	}
	double token_s = 0, plain_s = 0;
	bool failed = false;
	for (auto _ : state) {
		const auto start = std::chrono::steady_clock::now();
		if (vizur_client_read_using_token_req_send(c, 1, 0, size) ||
		    vizur_client_read_using_token_data_recv(c, buf.data(), size) != int(size)) {
			state.SkipWithError("read failed");
			failed = true;
			break;
		}
		benchmark::DoNotOptimize(buf.data());
		token_s += seconds_since(start);
		state.PauseTiming();
		const auto plain_start = std::chrono::steady_clock::now();
		if (!plain.read(buf.data(), size)) {
			state.SkipWithError("plain read failed");
			failed = true;
			break;
		}
		benchmark::DoNotOptimize(buf.data());
		plain_s += seconds_since(plain_start);
		state.ResumeTiming();
	}
	vizur_client_disconnect(c, 1);
	if (failed || state.iterations() == 0)
		return;
	state.counters["vs_plain_tcp"] = plain_s > 0 ? token_s / plain_s : 0;
	state.SetBytesProcessed(int64_t(state.iterations()) * size);
	bench::record_growth("BM_ReadByTokenAgainstPlainTcp", mib, token_s / double(state.iterations()));
}
BENCHMARK(BM_ReadByTokenAgainstPlainTcp)
	->ArgName("MiB")
	->Arg(64)
	->Arg(128)
	->Arg(256)
	->Unit(benchmark::kMillisecond)
	->UseRealTime()
	->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_here(argc, argv);
}
