/*
 * Parses a virtual host configuration file into host records, appends them to the caller's list
 * and returns their count. VEXOVHostInfoGet trims each line, skips blank lines, comments and
 * listen directives, and feeds the rest to a Reader that tracks whether it is inside a block.
 * Finished hosts gather in the Reader and reach the caller only through finish, so a file out of
 * shape adds none. A file that cannot be opened counts as zero hosts.
 */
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

// A line shorter than the word compares unequal; case matters.
bool starts(const std::string &line, const char *word)
{
	return line.compare(0, std::strlen(word), word) == 0;
}

// The value after the line's keyword, trimmed.
std::string value_of(const std::string &line, const char *word)
{
	return vexo::service::trimmed(line.substr(std::strlen(word)));
}

// The copy comes from malloc because VEXOVHostFree releases it with free. Running out of memory
// throws, to be handled by the guard in VEXOVHostInfoGet.
char *dup(const std::string &text)
{
	char *copy = ::strdup(text.c_str());
	if (!copy)
		throw std::bad_alloc();
	return copy;
}

// The hosts of one file, read a line at a time: a block from "<VirtualHost ...:port>" to
// "</VirtualHost>" is a host when it names both a server and a document root. Each step returns
// 0, or -1 (logged, error set) for a file out of shape.
class Reader {
public:
	Reader(const char *path, int kind) : path_(path), kind_(kind) {}

	int feed(const std::string &line)
	{
		if (starts(line, "<VirtualHost"))
			return open(line);
		if (starts(line, "</VirtualHost>"))
			return close();
		if (starts(line, "ServerName"))
			return server_name(line);
		if (starts(line, "DocumentRoot"))
			return document_root(line);
		return 0;
	}

	// Hands the hosts found to the caller's list: their count.
	int finish(VEXO_VHOST **ppList)
	{
		if (found_)
			VEXOVHostAppend(ppList, found_.release());
		return count_;
	}

private:
	int open(const std::string &line)
	{
		const size_t colon = line.find(':');
		if (inBlock_ || colon == std::string::npos) {
			VERR(VLIBC_ERR_FORMAT);
			VLOG_ERR("VHost wrong format!" VERR_FMT, VERR_ARGS);
			return -1;
		}
		host_.reset(VEXOVHostCreate());
		if (!host_)
			throw std::bad_alloc();
		host_->kind = kind_;
		// For "<VirtualHost *:8080>" the number starts after the colon and atoi stops at ">",
		// giving 8080.
		host_->port = std::atoi(line.c_str() + colon + 1);
		// Empty strings instead of null, since close() looks at the first character of both to
		// tell whether the block filled them.
		host_->serverName = dup("");
		host_->documentRoot = dup("");
		inBlock_ = true;
		dropped_ = false;
		closed_ = false;
		return 0;
	}

	int close()
	{
		// The flag stays set until the next block opens, so two end tags in a row are an error.
		if (closed_) {
			VERR(VLIBC_ERR_FORMAT);
			VLOG_ERR("VHost wrong format!");
			return -1;
		}
		closed_ = true;
		inBlock_ = false;
		// host_ is null here when a wildcard name dropped the block. A block that lacks a name or
		// a root is discarded without an error.
		if (host_ && *host_->serverName && *host_->documentRoot) {
			// Appending to an empty list sets the head, so the list is released to a plain pointer
			// and adopted again afterwards.
			VEXO_VHOST *head = found_.release();
			VEXOVHostAppend(&head, host_.release());
			found_.reset(head);
			count_++;
		}
		host_.reset();
		return 0;
	}

	int server_name(const std::string &line)
	{
		if (!inBlock_)
			return misplaced();
		// In a dropped block host_ is null, so this return has to come before it is used.
		if (dropped_)
			return 0;
		const std::string name = value_of(line, "ServerName");
		// A wildcard name is no host of its own: the rest of the block is ignored.
		if (!name.empty() && name[0] == '*') {
			host_.reset();
			dropped_ = true;
			return 0;
		}
		std::free(host_->serverName);
		// Cleared before dup, which can throw: otherwise the host's release would free the old
		// string a second time.
		host_->serverName = nullptr;
		// A port after the name is cut off: "media:443" is stored as "media".
		host_->serverName = dup(name.substr(0, name.find(':')));
		return 0;
	}

	int document_root(const std::string &line)
	{
		if (!inBlock_)
			return misplaced();
		if (dropped_)
			return 0;
		const std::string root = value_of(line, "DocumentRoot");
		const size_t slash = root.find('/');
		if (slash == std::string::npos) {
			VERR(VLIBC_ERR_FORMAT);
			VLOG_ERR("The format of virtual host configure file[%s] is wrong!! szBuf=%s", path_, line.c_str());
			return -1;
		}
		std::free(host_->documentRoot);
		host_->documentRoot = nullptr;
		// The root is stored without its leading slash: "/var/www/app" becomes "var/www/app". A
		// root with no slash at all was refused above.
		host_->documentRoot = dup(root.substr(slash + 1));
		return 0;
	}

	static int misplaced()
	{
		VERR(VLIBC_ERR_FORMAT);
		VLOG_ERR("VHost wrong format: section not start with \"<VirtualHost\"");
		return -1;
	}

	// Borrowed from the caller for log lines, so it must outlive the reader.
	const char *path_;
	int kind_;
	// found_ owns the finished hosts and host_ the one being read; both are freed if reading stops
	// early.
	std::unique_ptr<VEXO_VHOST, vexo::service::Releaser<VEXOVHostFree>> found_, host_;
	bool inBlock_ = false, dropped_ = false, closed_ = false;
	int count_ = 0;
};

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
		Reader reader(szPath, kind);
		std::string line;
		while (vexo::service::read_line(f.get(), line)) {
			line = vexo::service::trimmed(line);
			if (line.empty() || line[0] == '#' || starts(line, "Listen") || starts(line, "NameVirtualHost"))
				continue;
			if (reader.feed(line) != 0)
				return -1;
		}
		return reader.finish(ppList);
	});
}
