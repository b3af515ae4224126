#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

bool starts(const std::string &line, const char *word)
{
	return line.compare(0, std::strlen(word), word) == 0;
}

// The value after the line's keyword, trimmed.
std::string value_of(const std::string &line, const char *word)
{
	return vexo::service::trimmed(line.substr(std::strlen(word)));
}

char *dup(const std::string &text)
{
	char *copy = ::strdup(text.c_str());
	if (!copy)
		throw std::bad_alloc();
	return copy;
}

} // namespace

extern "C" int VEXOVHostInfoGet(const char *szPath, int kind, VEXO_VHOST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szPath && ppList && (kind == VEXO_VHOST_HTTP || kind == VEXO_VHOST_HTTPS), -1);
		std::unique_ptr<FILE, decltype(&std::fclose)> f(std::fopen(szPath, "re"), std::fclose);
		if (!f) {
			VLOG_ERR("Fail to open [%s] file. errno=%d/%m", szPath, errno);
			return 0;
		}
		std::unique_ptr<VEXO_VHOST, vexo::service::Releaser<VEXOVHostFree>> found, host;
		bool inBlock = false, dropped = false, closed = false;
		int count = 0;
		auto misplaced = [&] {
			VERR(VLIBC_ERR_FORMAT);
			VLOG_ERR("VHost wrong format: section not start with \"<VirtualHost\"");
			return -1;
		};
		std::string line;
		while (vexo::service::read_line(f.get(), line)) {
			line = vexo::service::trimmed(line);
			if (line.empty() || line[0] == '#' || starts(line, "Listen") || starts(line, "NameVirtualHost"))
				continue;
			if (starts(line, "<VirtualHost")) {
				const size_t colon = line.find(':');
				if (inBlock || colon == std::string::npos) {
					VERR(VLIBC_ERR_FORMAT);
					VLOG_ERR("VHost wrong format!" VERR_FMT, VERR_ARGS);
					return -1;
				}
				host.reset(VEXOVHostCreate());
				if (!host)
					throw std::bad_alloc();
				host->kind = kind;
				host->port = std::atoi(line.c_str() + colon + 1);
				host->serverName = dup("");
				host->documentRoot = dup("");
				inBlock = true;
				dropped = false;
				closed = false;
			} else if (starts(line, "</VirtualHost>")) {
				if (closed) {
					VERR(VLIBC_ERR_FORMAT);
					VLOG_ERR("VHost wrong format!");
					return -1;
				}
				closed = true;
				inBlock = false;
				if (host && *host->serverName && *host->documentRoot) {
					VEXO_VHOST *head = found.release();
					VEXOVHostAppend(&head, host.release());
					found.reset(head);
					count++;
				}
				host.reset();
			} else if (starts(line, "ServerName")) {
				if (!inBlock)
					return misplaced();
				if (dropped)
					continue;
				const std::string name = value_of(line, "ServerName");
				// A wildcard name is no host of its own: the rest of the block is ignored.
				if (!name.empty() && name[0] == '*') {
					host.reset();
					dropped = true;
					continue;
				}
				std::free(host->serverName);
				host->serverName = nullptr;
				host->serverName = dup(name.substr(0, name.find(':')));
			} else if (starts(line, "DocumentRoot")) {
				if (!inBlock)
					return misplaced();
				if (dropped)
					continue;
				const std::string root = value_of(line, "DocumentRoot");
				const size_t slash = root.find('/');
				if (slash == std::string::npos) {
					VERR(VLIBC_ERR_FORMAT);
					VLOG_ERR("The format of virtual host configure file[%s] is wrong!! szBuf=%s", szPath,
						 line.c_str());
					return -1;
				}
				std::free(host->documentRoot);
				host->documentRoot = nullptr;
				host->documentRoot = dup(root.substr(slash + 1));
			}
		}
		if (found)
			VEXOVHostAppend(ppList, found.release());
		return count;
	});
}
