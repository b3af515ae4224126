/*
 * Holds the table of services known to the firewall and works out the ports they use. A row's
 * ports are constant text or come from a getter, which reads the settings when called, pushes port
 * texts onto the caller's list and returns 0 or -1. Getters differ in whether an unreadable
 * setting fails the call or merely adds nothing. The functions at the end split a rule's service
 * text into prefix, ids and suffix, and rebuild it with only the ids found in a given service
 * list.
 */
#include "firewall_internal.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <cstring>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/szlist.h"

namespace vexo::fw {

namespace {

constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kNfsConf[] = "/etc/nfs/vexo_nfs_conf";

// A settings value into a 16-byte buffer: > 0 present, 0 absent, -1 unreadable.
int read_key(const char *file, const char *key, char (&value)[16])
{
	// Gives callers an empty string to test when nothing is read.
	value[0] = '\0';
	const int rc = vexo::across([&] { return VLIBCFileGetKeyValue(file, key, value, sizeof value, 0); });
	return rc < 0 ? -1 : rc > 0 ? 1 : 0;
}

// Pushes text onto *ppList, allocating it first; out of memory ends the enumeration.
void push(VLIBSZLIST **ppList, const char *text)
{
	if ((!*ppList && !(*ppList = vexo::across([&] { return VLIBCSzListAlloc(0); }))) || vexo::across([&] { return VLIBCSzListPush(ppList, text); }) < 0)
		throw std::bad_alloc();
}

// "sftpPort" and the like: outside 1..65535, or absent, is 22.
unsigned ssh_like(const char *value, int rc)
{
	unsigned long n = 0;
	// The digit test comes first because strtoul stops at the first bad character: "8022x" would
	// pass as 8022, but here n stays 0 and the result is 22.
	if (rc > 0 && value[0] != '\0' && std::strspn(value, "0123456789") == std::strlen(value))
		n = std::strtoul(value, nullptr, 10);
	return n >= 1 && n <= 65535 ? static_cast<unsigned>(n) : 22;
}

// All three ports are read before the first push, so a failed read leaves the list as it was.
int ssh_ports(VLIBSZLIST **ppList)
{
	unsigned ports[3];
	if (VEXOServiceSSHPortGet(&ports[0]) != 0) {
		VLOG_ERR("Failed to get ssh_port");
		return -1;
	}
	char value[16];
	int rc = read_key(kInfo, "sftpPort", value);
	if (rc < 0) {
		VLOG_ERR("Failed to get sftpPort of vexoinfo.conf. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	ports[1] = ssh_like(value, rc);
	rc = read_key(kInfo, "rsync_sshd_port", value);
	if (rc < 0) {
		VLOG_ERR("Failed to get rsync_sshd_port of vexoinfo.conf. " VERR_FMT, VERR_ARGS);
		return -1;
	}
	ports[2] = ssh_like(value, rc);
	for (int i = 0; i < 3; i++) {
		// Equal ports are listed once: 22, 2222, 22 gives "22" and "2222".
		if ((i > 0 && ports[i] == ports[0]) || (i > 1 && ports[i] == ports[1]))
			continue;
		char text[16];
		std::snprintf(text, sizeof text, "%u", ports[i]);
		push(ppList, text);
	}
	return 0;
}

// One key of the settings, or its default when absent. failure: what a failed read gives.
int one_port(VLIBSZLIST **ppList, const char *key, const char *fallback, const char *failedWhat, int failure)
{
	char value[16];
	const int rc = read_key(kInfo, key, value);
	if (rc < 0) {
		VLOG_ERR("Failed to get val of '%s', errno=0x%X", failedWhat, VLIBCErrGet());
		return failure;
	}
	// With no fallback, an absent key adds nothing and is not an error.
	if (rc == 0 && !fallback)
		return 0;
	// The setting is pushed as written, with no range check.
	push(ppList, rc > 0 ? value : fallback);
	return 0;
}

// An unreadable setting is logged but gives 0, so the caller gets success and no port.
int admin_ports(VLIBSZLIST **ppList)
{
	return one_port(ppList, "admin_port", "5000", "admin_port", 0);
}

int secure_admin_ports(VLIBSZLIST **ppList)
{
	return one_port(ppList, "secure_admin_port", "5001", "secure_admin_port", 0);
}

// Unlike the admin ports, an unreadable setting fails the call with -1.
int webdav_ports(VLIBSZLIST **ppList)
{
	char value[16];
	const int rc = read_key(kInfo, "WebDavPort", value);
	if (rc < 0) {
		VLOG_ERR("Failed to get WebDAV port', errno=0x%X", VLIBCErrGet());
		return -1;
	}
	push(ppList, rc > 0 ? value : "5005");
	return 0;
}

int secure_webdav_ports(VLIBSZLIST **ppList)
{
	return one_port(ppList, "secure_WebDavPort", "5006", "WebDAV SSL port", -1);
}

// The extra port counts only while "addport" is "yes", and it has no default.
int extra_http_ports(VLIBSZLIST **ppList)
{
	if (vexo::across([&] { return VLIBCFileCheckKeyValue(kInfo, "addport", "yes", 0); }) != 1)
		return 0;
	return one_port(ppList, "httpport", nullptr, "http port", 0);
}

int extra_https_ports(VLIBSZLIST **ppList)
{
	char value[16];
	const int rc = read_key(kInfo, "httpsport", value);
	if (rc < 0) {
		VLOG_ERR("Failed to get val of 'https port', errno=0x%X", VLIBCErrGet());
		return 0;
	}
	// An absent key and "0" both mean there is no extra port.
	if (rc > 0 && std::strcmp(value, "0") != 0)
		push(ppList, value);
	return 0;
}

int nfs_ports(VLIBSZLIST **ppList)
{
	// These go in first, so a failure further down returns -1 with all three already on the list.
	for (const char *p : {"111", "892", "2049"})
		push(ppList, p);
	// Without the NFS settings file the service runs on its fixed ports.
	if (!vexo::across([&] { return VLIBCFileExist(kNfsConf); }))
		return 0;
	char value[16];
	int rc = read_key(kNfsConf, "nfs_custom_port_enable", value);
	if (rc < 0) {
		VLOG_ERR("Failed to get val of 'nfs_custom_port_enable', errno=0x%X", VLIBCErrGet());
		return -1;
	}
	if (rc == 0 || std::strcmp(value, "yes") != 0)
		return 0;
	const struct {
		const char *key, *what;
	} custom[] = {{"statd_port", "NFS statd port"}, {"nlm_port", "NFS nlm port"}};
	for (auto &c : custom) {
		// Once custom ports are enabled both keys must be present, so an absent one fails just
		// like an unreadable one.
		if (read_key(kNfsConf, c.key, value) <= 0) {
			VLOG_ERR("Failed to get val of '%s', errno=0x%X", c.what, VLIBCErrGet());
			return -1;
		}
		push(ppList, value);
	}
	return 0;
}

// Lists the control port and, when both range keys exist, the passive range. An unreadable key
// gives 0 with nothing pushed, because all three are read first.
int ftp_ports(VLIBSZLIST **ppList)
{
	char port[16], low[16], high[16];
	const int rc = read_key(kInfo, "ftpport", port);
	if (rc < 0) {
		VLOG_ERR("Failed to get val of 'ftpport', errno=0x%X", VLIBCErrGet());
		return 0;
	}
	const int rcLow = read_key(kInfo, "ftplowport", low);
	// Skipped after a failed first read.
	const int rcHigh = rcLow < 0 ? -1 : read_key(kInfo, "ftphighport", high);
	if (rcLow < 0 || rcHigh < 0) {
		VLOG_ERR("Failed to get val of 'ftp low/high port', errno=0x%X", VLIBCErrGet());
		return 0;
	}
	push(ppList, rc > 0 ? port : "21");
	if (rcLow == 0 || rcHigh == 0)
		return 0;
	char range[40];
	// A "0" at either end selects the default range instead. Otherwise the two texts are joined:
	// "50000" and "50100" give "50000-50100".
	if (std::strcmp(low, "0") == 0 || std::strcmp(high, "0") == 0) {
		VEXO_FTP_PASV_RANGE pasv{};
		// The control port is already on the list when this fails.
		if (VEXOFTPDefaultPasvPortGet(&pasv) != 0)
			return -1;
		std::snprintf(range, sizeof range, "%d-%d", pasv.first, pasv.last);
	} else
		std::snprintf(range, sizeof range, "%s-%s", low, high);
	push(ppList, range);
	return 0;
}

// The range is constant but still comes from a getter, so its table entry carries a function and
// no text.
int camera_ports(VLIBSZLIST **ppList)
{
	push(ppList, "55900-55910");
	return 0;
}

int printer_server_ports(VLIBSZLIST **ppList)
{
	push(ppList, "3240-3259");
	return 0;
}

// The nfs row joins these with |, so a PortSpec's protocol is a mask, not a single choice.
constexpr int TCP = VEXO_SERVICE_PROTO_TCP;
constexpr int UDP = VEXO_SERVICE_PROTO_UDP;
// The leading 0, where fixed and got put 1, marks a port entry that is not in use.
constexpr PortSpec kNone{0, 0, nullptr, nullptr};

// Either this text or got's getter is set, never both.
constexpr PortSpec fixed(int protocol, const char *ports)
{
	return {1, protocol, ports, nullptr};
}

constexpr PortSpec got(int protocol, PortGetter getter)
{
	return {1, protocol, nullptr, getter};
}

} // namespace

// Of the two port columns, only cifs fills the first; the other services leave it at kNone. The
// closing row has a null id, so new services belong above it.
const ServiceDesc kServiceTable[] = {
	{"telnet", nullptr, 1, 1, {"firewall", "firewall_service_desc_telnet"}, {"firewall", "firewall_service_opt_telnet"}, kNone, fixed(TCP, "23")},
	{"ssh", nullptr, 1, 1, {"firewall", "firewall_service_desc_ssh"}, {"firewall", "firewall_service_opt_ssh"}, kNone, got(TCP, ssh_ports)},
	{"admweb", nullptr, 1, 1, {"firewall", "firewall_service_desc_kyr_http"}, {"firewall", "firewall_service_opt_kyr_http"}, kNone, got(TCP, admin_ports)},
	{"admweb_https", nullptr, 1, 1, {"firewall", "firewall_service_desc_kyr_https"}, {"firewall", "firewall_service_opt_kyr_https"}, kNone, got(TCP, secure_admin_ports)},
	{"mysql", "supportmysql", 1, 0, {"firewall", "firewall_service_desc_mysql"}, {"firewall", "firewall_service_opt_mysql"}, kNone, fixed(TCP, "3306")},
	{"ups_server", "supportups", 1, 0, {"firewall", "firewall_service_desc_ups"}, {"tree", "leaf_ups"}, kNone, fixed(TCP, "3493")},
	{"findhostd", nullptr, 1, 0, {"firewall", "firewall_service_desc_findhostd"}, {"firewall", "firewall_service_opt_findhostd"}, kNone, fixed(UDP, "1234,9997,9998,9999")},
	{"http", nullptr, 1, 1, {"firewall", "firewall_service_desc_http"}, {"firewall", "firewall_service_opt_http"}, kNone, fixed(TCP, "80")},
	{"https", nullptr, 1, 1, {"firewall", "firewall_service_desc_http"}, {"firewall", "firewall_service_opt_https"}, kNone, fixed(TCP, "443")},
	{"http_extra", nullptr, 1, 1, {"firewall", "firewall_service_desc_http"}, {"firewall", "firewall_service_opt_http_extra"}, kNone, got(TCP, extra_http_ports)},
	{"https_extra", nullptr, 1, 1, {"firewall", "firewall_service_desc_http"}, {"firewall", "firewall_service_opt_https_extra"}, kNone, got(TCP, extra_https_ports)},
	{"webdav_http", nullptr, 1, 1, {"tree", "leaf_webdav"}, {"tree", "leaf_webdav"}, kNone, got(TCP, webdav_ports)},
	{"webdavs_https", nullptr, 1, 1, {"tree", "leaf_webdav"}, {"firewall", "firewall_service_opt_https"}, kNone, got(TCP, secure_webdav_ports)},
	{"nfs", "supportNFS", 1, 1, {"firewall", "firewall_service_desc_nfs"}, {"tree", "leaf_nfs"}, kNone, got(TCP | UDP, nfs_ports)},
	{"cifs", nullptr, 1, 1, {"firewall", "firewall_service_desc_smb"}, {"firewall", "firewall_service_opt_smb"}, fixed(UDP, "137"), fixed(TCP, "137,138,139,445")},
	{"afp", nullptr, 1, 1, {"firewall", "firewall_service_desc_afp"}, {"network", "apple_subject"}, kNone, fixed(TCP, "548")},
	{"ftp", nullptr, 1, 1, {"firewall", "firewall_service_desc_ftp"}, {"tree", "leaf_ftp"}, kNone, got(TCP, ftp_ports)},
	{"snmp", nullptr, 1, 0, {"firewall", "firewall_service_desc_snmp"}, {"tree", "leaf_snmp"}, kNone, fixed(UDP, "161")},
	{"surveillance_ipcam", nullptr, 1, 0, {"firewall", "firewall_service_desc_upnp_msearch"}, {"firewall", "firewall_service_opt_upnp_msearch"}, kNone, got(UDP, camera_ports)},
	{"mfp", "supportMFP", 1, 0, {"firewall", "firewall_service_desc_mfp"}, {"firewall", "firewall_service_opt_mfp"}, kNone, got(TCP, printer_server_ports)},
	{"iscsitrg", "support_iscsi_target", 1, 0, {"tree", "leaf_iscsitrg"}, {"tree", "leaf_iscsitrg"}, kNone, fixed(TCP, "3260,3261,3262")},
	{"bonjour", nullptr, 1, 0, {"firewall", "firewall_service_opt_bonjour"}, {"firewall", "firewall_service_desc_bonjour"}, kNone, fixed(UDP, "5353")},
	{"camlink", "hw_cam", 1, 0, {"firewall", "firewall_service_opt_camlink"}, {"firewall", "firewall_service_desc_camlink"}, kNone, fixed(UDP, "19999")},
	{"lpr", nullptr, 1, 0, {"firewall", "firewall_service_desc_lpr"}, {"firewall", "firewall_service_opt_lpr"}, kNone, fixed(TCP, "515")},
	{"ipp", nullptr, 1, 0, {"firewall", "firewall_service_desc_ipp"}, {"firewall", "firewall_service_opt_ipp"}, kNone, fixed(TCP, "631")},
	{nullptr, nullptr, 0, 0, {nullptr, nullptr}, {nullptr, nullptr}, kNone, kNone},
};

// "SYS:ssh,ftp:src" becomes prefix "SYS:", ids "ssh" and "ftp", and suffix ":src". Text without a
// known prefix comes back with every part empty, which is how callers recognise it.
ServicesText split_services(const std::string &text)
{
	ServicesText parts;
	for (const char *prefix : {"SYS:", "RESERVED:"})
		if (text.compare(0, std::strlen(prefix), prefix) == 0)
			parts.prefix = prefix;
	if (parts.prefix.empty())
		return parts;
	std::string ids = text.substr(parts.prefix.size());
	// The suffix is cut off before the commas are searched, or it would stick to the last id.
	for (const char *suffix : {":dest", ":src"}) {
		const size_t n = std::strlen(suffix);
		if (ids.size() >= n && ids.compare(ids.size() - n, n, suffix) == 0) {
			parts.suffix = suffix;
			ids.resize(ids.size() - n);
			break;
		}
	}
	size_t start = 0;
	for (;;) {
		const size_t comma = ids.find(',', start);
		// For the last id comma is npos, and substr limits the oversized count to the end of the
		// text. Empty ids are kept: "SYS:" alone gives one empty id.
		parts.ids.push_back(ids.substr(start, comma - start));
		if (comma == std::string::npos)
			break;
		start = comma + 1;
	}
	return parts;
}

// Drops ids missing from services: if "foo" is unknown, "SYS:ssh,foo,ftp:src" becomes
// "SYS:ssh,ftp:src".
std::string filter_services(const std::string &text, VEXO_FW_SERVICE *services)
{
	const ServicesText parts = split_services(text);
	// Text without a known prefix holds no service ids and is returned unchanged.
	if (parts.prefix.empty())
		return text;
	std::string kept;
	for (const std::string &id : parts.ids) {
		if (!VEXOFwServiceFind(services, id.c_str()))
			continue;
		if (!kept.empty())
			kept += ",";
		kept += id;
	}
	// With no id left the result is empty, not a bare prefix and suffix.
	return kept.empty() ? std::string() : parts.prefix + kept + parts.suffix;
}

} // namespace vexo::fw
