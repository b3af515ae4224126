// The web server's settings and the web hosting package: one family, its functions in one
// source, over the appliance's settings and the package's run key.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <unistd.h>

#include "journal/journal.h"
#include "journal/state.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"
#include "vexoos/web.h"
#include "vexosdk/service.h"

namespace {

// A name or folder that may stand as one word of a web server's configuration line.
bool word_safe(const char *text)
{
	if (!text || !*text || !vexo::os::line_safe(text) || std::strchr(text, ' '))
		return false;
	// With a slash on both sides, one search finds ".." at the start, in the middle or at the end:
	// "Web/.." becomes "/Web/../". A name such as "a..b" passes.
	const std::string t = std::string("/") + text + "/";
	return t.find("/../") == std::string::npos;
}

// Writes one server file: a Listen line for each port, then the host blocks. The set holds a port
// once however many hosts share it, so it is listened on once.
int write_hosts(const char *path, const std::set<int> &ports, const std::string &blocks)
{
	vexo::os::make_parents(path);
	vexo::Rewrite out;
	bool ok = out.begin(path);
	for (int port : ports)
		ok = ok && out.print("Listen %d\n", port);
	// The commit comes last and is reached only when all the text was written.
	if (!ok || !out.write(blocks) || !out.commit(::getuid(), ::getgid(), 0644)) {
		VERR(out.error() ? out.error() : VLIBC_ERR_WRITE);
		return -1;
	}
	return 0;
}

} // namespace

// Works through the package's run key alone; any result but 0 becomes -1.
extern "C" int VEXOHostariumStart(void)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOHostariumStart");
		return VLIBServicecfgRunKeySet("hostarium", VEXO_SERVICE_RUNKEY_ENABLE) == 0 ? 0 : -1;
	});
}

extern "C" int VEXOHostariumStop(void)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOHostariumStop");
		return VLIBServicecfgRunKeySet("hostarium", VEXO_SERVICE_RUNKEY_DISABLE) == 0 ? 0 : -1;
	});
}

extern "C" int VEXOHttpConfigSet(int isEnabled)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOHttpConfigSet", std::to_string(isEnabled));
		return VLIBCINFOSetKeyValue("addport", isEnabled ? "yes" : "no");
	});
}

// The port is checked as text and stored as that same text.
extern "C" int VEXOHttpPortSet(const char *szPort)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOHttpPortSet", vexo::os::arg(szPort));
		VCHECK_PARAM(vexo::os::port_text(szPort), -1);
		return VLIBCINFOSetKeyValue("httpport", szPort);
	});
}

extern "C" int VEXOHttpsPortSet(const char *szPort)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOHttpsPortSet", vexo::os::arg(szPort));
		VCHECK_PARAM(vexo::os::port_text(szPort), -1);
		return VLIBCINFOSetKeyValue("httpsport", szPort);
	});
}

extern "C" int VEXOHTTPSWebSet(int on)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOHTTPSWebSet", std::to_string(on));
		return VLIBCINFOSetKeyValue("runWebHTTPS", on ? "yes" : "no");
	});
}

// Replaces both host files from one list. All hosts are checked and collected first, so a bad one
// fails the call before either file is touched. An empty list writes both files without hosts.
extern "C" int VEXOVHostInfoAllSet(const VEXO_VHOST *pList, int count)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOVHostInfoAllSet", std::to_string(count));
		VCHECK_PARAM(count >= 0, -1);
		std::set<int> ports[2];
		std::string blocks[2];
		int n = 0;
		for (const VEXO_VHOST *h = pList; h && n < count; h = h->next, n++) {
			// The kind is also the index into the two-element arrays below, so it must be tested
			// before they are used.
			if ((h->kind != VEXO_VHOST_HTTP && h->kind != VEXO_VHOST_HTTPS) || h->port < 1 || h->port > 65535 ||
			    !word_safe(h->serverName) || !word_safe(h->documentRoot)) {
				VERR(VLIBC_ERR_BAD_PARAM);
				return -1;
			}
			ports[h->kind].insert(h->port);
			// The slash before the folder is added here, so "Web/site" is served from "/Web/site".
			blocks[h->kind] += "<VirtualHost *:" + std::to_string(h->port) + ">\n\tServerName " + h->serverName +
					   "\n\tDocumentRoot /" + h->documentRoot + "\n</VirtualHost>\n";
		}
		// The HTTPS file is tried only once the HTTP file is written.
		if (write_hosts(VEXO_VHOST_HTTP_PATH, ports[VEXO_VHOST_HTTP], blocks[VEXO_VHOST_HTTP]) != 0 ||
		    write_hosts(VEXO_VHOST_HTTPS_PATH, ports[VEXO_VHOST_HTTPS], blocks[VEXO_VHOST_HTTPS]) != 0)
			return -1;
		return 0;
	});
}
