/*
 * Tests whether a TCP connection to a host and port can be made. The addresses from getaddrinfo
 * are tried in turn until one connects, then those NetBIOS gives for the name. The timeout applies
 * to each attempt, so the whole call can take several times as long.
 */
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <string>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexosdk/net.h"

namespace {

// One non-blocking connect, waited for up to timeout seconds; on success one zero byte is sent.
bool connects(const addrinfo &ai, int timeout)
{
	vexo::UniqueFd sock(::socket(ai.ai_family, ai.ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai.ai_protocol));
	// An fd_set only holds descriptors below FD_SETSIZE; FD_SET with a larger one would write
	// outside it.
	if (sock.get() < 0 || sock.get() >= FD_SETSIZE)
		return false;
	if (::connect(sock.get(), ai.ai_addr, ai.ai_addrlen) != 0) {
		if (errno != EINPROGRESS)
			return false;
		fd_set r, w, e;
		FD_ZERO(&r);
		FD_SET(sock.get(), &r);
		w = e = r;
		// A negative timeout becomes 0, which makes select look once and return.
		timeval tv{timeout < 0 ? 0 : timeout, 0};
		if (::select(sock.get() + 1, &r, &w, &e, &tv) <= 0)
			return false;
		if (!FD_ISSET(sock.get(), &r) && !FD_ISSET(sock.get(), &w))
			return false;
		int err = 0;
		socklen_t len = sizeof err;
		// A ready socket only shows that the attempt is over; SO_ERROR tells how it ended, with 0
		// for connected.
		if (::getsockopt(sock.get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0)
			return false;
	}
	// MSG_NOSIGNAL keeps a peer that has already closed from raising SIGPIPE. The answer is true
	// whether or not the byte goes out.
	const char zero = 0;
	(void)::send(sock.get(), &zero, 1, MSG_NOSIGNAL);
	return true;
}

bool any_connects(const char *host, const std::string &port, int timeout)
{
	addrinfo hints{};
	hints.ai_family = AF_UNSPEC;
	hints.ai_socktype = SOCK_STREAM;
	addrinfo *res = nullptr;
	if (::getaddrinfo(host, port.c_str(), &hints, &res) != 0)
		return false;
	bool ok = false;
	for (addrinfo *ai = res; ai && !ok; ai = ai->ai_next)
		ok = connects(*ai, timeout);
	::freeaddrinfo(res);
	return ok;
}

} // namespace

extern "C" int VEXONetIsConnected(const char *szHost, int port, int timeout)
{
	return vexo::guard(0, [&] {
		if (!szHost) {
			VLOG_ERR("bad parameter, szHost is NULL");
			VERR(VLIBC_ERR_BAD_PARAM);
			return 0;
		}
		const std::string service = std::to_string(port);
		if (any_connects(szHost, service, timeout))
			return 1;
		for (const auto &addr : vexo::sdk::net::netbios_lookup(szHost))
			if (any_connects(addr.c_str(), service, timeout))
				return 1;
		return 0;
	});
}
