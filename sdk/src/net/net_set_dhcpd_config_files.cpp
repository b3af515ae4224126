/*
 * Writes the DHCP server files for one interface and tag: an .info file that says whether it is
 * enabled and, when it is, a .conf file with the address range and options. The settings are first
 * copied out of their fixed-size fields and checked, so a bad one ends the call before anything is
 * written. Returns 1 on success and 0 on failure.
 */
#include <cstring>
#include <string>

#include "net/net_internal.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/proc.h"
#include "vexosdk/net.h"

namespace {

std::string field(const char *text, size_t n)
{
	// Bounded by the field size, so a field filled to its last byte needs no terminator.
	return std::string(text, ::strnlen(text, n));
}

// A setting that becomes part of a file name, or of one line of the server's configuration:
// no line break, and for names no "/" nor "." or "..".
bool text_ok(const std::string &s)
{
	// A line break inside a value would start a further line in the configuration, which the
	// server would read as a setting of its own.
	return s.find_first_of("\r\n") == std::string::npos;
}

bool name_ok(const std::string &s)
{
	return !s.empty() && text_ok(s) && s.find('/') == std::string::npos && s != "." && s != "..";
}

bool write_file(const std::string &path, const std::string &text)
{
	vexo::Rewrite rw;
	// A step that fails skips the ones after it, so commit is reached only with the full text
	// written.
	if (!rw.begin(path.c_str()) || !rw.write(text) || !rw.commit(0, 0, 0644)) {
		VERR(rw.error());
		return false;
	}
	return true;
}

} // namespace

extern "C" int VEXONetSetDhcpdConfigFiles(DHCPDCONF *pConf, int bEnable)
{
	return vexo::guard(0, [&] {
		if (!pConf) {
			VLOG_ERR("Bad parameters.");
			VERR(VLIBC_ERR_BAD_PARAM);
			return 0;
		}
		const std::string ifname = field(pConf->szIfname, sizeof pConf->szIfname);
		const std::string tag = field(pConf->szTag, sizeof pConf->szTag);
		const std::string start = field(pConf->szStart, sizeof pConf->szStart);
		const std::string end = field(pConf->szEnd, sizeof pConf->szEnd);
		const std::string mask = field(pConf->szMask, sizeof pConf->szMask);
		const std::string router = field(pConf->szRouter, sizeof pConf->szRouter);
		const std::string domain = field(pConf->szDomain, sizeof pConf->szDomain);
		const std::string dns1 = field(pConf->szDns1, sizeof pConf->szDns1);
		const std::string dns2 = field(pConf->szDns2, sizeof pConf->szDns2);
		if (!name_ok(ifname) || !name_ok(tag) || !text_ok(start) || !text_ok(end) || !text_ok(mask) ||
		    !text_ok(router) || !text_ok(domain) || !text_ok(dns1) || !text_ok(dns2)) {
			VLOG_ERR("Bad parameters.");
			VERR(VLIBC_ERR_BAD_PARAM);
			return 0;
		}
		const char *argv[] = {"/bin/mkdir", "-p", VEXO_DHCPD_DIR, nullptr};
		// A failure here is only logged; the file writes below decide the result.
		if (VLIBCExecv("/bin/mkdir", const_cast<char *const *>(argv), 1) != 0)
			VLOG_ERR("Failed to mkdir [%s]", VEXO_DHCPD_DIR);

		// Interface eth1 with tag lan gives dhcpd-eth1-lan.info and dhcpd-eth1-lan.conf.
		const std::string base = std::string(VEXO_DHCPD_DIR) + "/dhcpd-" + ifname + "-" + tag;
		const std::string info = base + ".info";
		std::string text;
		vexo::append_format(text, "%s=\"%s\"\n", "enable", bEnable ? "yes" : "no");
		if (!write_file(info, text)) {
			VLOG_ERR("Failed to open file [%s].", info.c_str());
			return 0;
		}
		// Disabling rewrites only the .info file; a .conf file from an earlier call stays in
		// place.
		if (!bEnable)
			return 1;

		const std::string conf = base + ".conf";
		text.clear();
		vexo::append_format(text, "%s=%s\n", "interface", ifname.c_str());
		// The tag set on the range ties it to the option lines below, which name the same tag.
		// With tag lan, the line starts "dhcp-range=set:lan," and the options start
		// "dhcp-option=tag:lan,".
		vexo::append_format(text, "dhcp-range=set:%s,%s,%s,%s,%d\n", tag.c_str(), start.c_str(), end.c_str(), mask.c_str(),
				    pConf->leaseTime);
		vexo::append_format(text, "dhcp-option=tag:%s,%s,%s\n", tag.c_str(), "option:router", router.c_str());
		if (!domain.empty())
			vexo::append_format(text, "dhcp-option=tag:%s,%s,%s\n", tag.c_str(), "option:domain-search", domain.c_str());
		// An empty second server would leave a trailing comma in the list, so that case has a form
		// of its own.
		if (dns2.empty())
			vexo::append_format(text, "dhcp-option=tag:%s,%s,%s\n", tag.c_str(), "option:dns-server", dns1.c_str());
		else
			vexo::append_format(text, "dhcp-option=tag:%s,%s,%s,%s\n", tag.c_str(), "option:dns-server", dns1.c_str(),
					    dns2.c_str());
		if (!write_file(conf, text)) {
			VLOG_ERR("Failed to open file [%s].", conf.c_str());
			VLOG_ERR("Failed to set config file of dhcp server [%s].", conf.c_str());
			return 0;
		}
		return 1;
	});
}
