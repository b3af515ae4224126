// Messages to the peer node through the messaging layer's node tool.
#include "vexohacore/ha_msg.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unistd.h>

#include "hacore_internal.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexohacore/ha_conf.h"

namespace {

constexpr char kNodeTool[] = "/usr/bin/crm_node";
constexpr char kFileMark[] = "-fIlE-:";
constexpr size_t kMaxText = 1023;

// Starts the node tool with the text for the peer, detached: the caller never waits for it and
// a long-running caller collects no zombies.
int send_text(const std::string &peer, const std::string &text)
{
	const std::string node = "--node=" + peer;
	const std::string mesg = "--mesg=" + text;
	const int r = VLIBCExecl(kNodeTool, VLIBC_EXEC_FLAGS | VLIBC_FORK_DETACH, node.c_str(), mesg.c_str(),
				 static_cast<const char *>(nullptr));
	return r == 0 ? 0 : -1;
}

// Makes "text\n" the first line of path; the old lines follow unchanged.
int prepend_line(const char *path, const std::string &text)
{
	std::unique_ptr<std::FILE, int (*)(std::FILE *)> in(std::fopen(path, "re"), std::fclose);
	if (!in)
		return -1;
	vexo::Rewrite rw;
	if (!rw.begin(path)) {
		VERR(rw.error());
		return -1;
	}
	rw.write(text);
	rw.write("\n");
	char chunk[4096];
	size_t n;
	while ((n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0)
		rw.write(std::string_view(chunk, n));
	if (std::ferror(in.get())) {
		VERR(VLIBC_ERR_WRITE);
		return -1;
	}
	if (!rw.commit(::geteuid(), ::getegid(), 0600)) {
		VERR(rw.error());
		return -1;
	}
	return 0;
}

} // namespace

extern "C" int SendAisMsg(const void *msg, unsigned len, const char *path)
{
	if (msg == nullptr || len == 0) {
		VLOG_ERR("%s", std::strerror(EINVAL));
		return -1;
	}
	return vexo::guard(-1, [&] {
		char peer[1024] = {};
		if (VEXOHAGetConf(HA_CONF_REMOTE_HOST, 0, peer, sizeof peer) != 0) {
			VLOG_ERR("Failed to get remote host");
			return -1;
		}
		const char *p = static_cast<const char *>(msg);
		std::string text(p, ::strnlen(p, len < kMaxText ? len : kMaxText));
		if (path == nullptr)
			return send_text(peer, text);
		if (prepend_line(path, text) != 0)
			return -1;
		return send_text(peer, kFileMark + std::string(path));
	});
}
