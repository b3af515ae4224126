// The system's own logs: the syslog client's and server's settings moved into their folder, the
// separate syslog server package retired in favour of the built-in log service, and the log
// archive limits with their enable switches.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

#include "migrations/lines.h"
#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexocore/szhash.h"

namespace {

constexpr char kSyslogDir[] = "/etc/vexosyslog";
constexpr char kOldClientConf[] = "/etc/vexosyslog.conf";
constexpr char kClientConf[] = "/etc/vexosyslog/client.conf";
constexpr char kServerConf[] = "/etc/vexosyslog/server.conf";
constexpr char kPackage[] = "/var/packages/Logwarden";
constexpr char kPackageSetting[] = "/var/packages/Logwarden/etc/setting.conf";
constexpr char kObsolete[] = "/usr/vexo/etc/vexologwarden";
constexpr char kQuotedFormat[] = "%s=\"%s\"\n";

bool Exists(const char *path)
{
	return ::access(path, F_OK) == 0;
}

// The settings folder, readable by root alone; false when it cannot be made.
bool MakeSyslogDir()
{
	if (::mkdir(kSyslogDir, 0700) == 0 || errno == EEXIST)
		return true;
	VLOG_ERR("failed to mkdir /etc/vexosyslog [%m]");
	return false;
}

bool Move(const char *from, const char *to)
{
	if (::rename(from, to) == 0)
		return true;
	VLOG_ERR("failed to move %s", from);
	return false;
}

// The client's settings in their folder; false when they could not be moved.
bool MoveClient()
{
	bool ok = true;
	if (Exists(kOldClientConf) || !Exists(kClientConf))
		ok = MakeSyslogDir() && Move(kOldClientConf, kClientConf);
	for (const char *obsolete : {"/usr/vexo/etc/vexosyslog/system.conf", "/usr/vexo/etc/vexosyslog/client",
				     "/usr/vexo/etc/vexosyslog/syslog.d", "/etc/syslog-ng/patterndb.d/vexosyslogclient.conf"}) {
		std::error_code ec;
		std::filesystem::remove_all(obsolete, ec);
	}
	if (!ok)
		VLOG_ERR("failed to update Syslog Client");
	return ok;
}

// The server package's settings taken over by the log service; false when one could not be moved.
bool MoveServer()
{
	struct stat st;
	if (::stat(kPackage, &st) != 0 || !(Exists(kPackageSetting) || !Exists(kServerConf)))
		return true;
	MakeSyslogDir();
	static const struct {
		const char *from, *to;
	} kMoves[] = {
		{kPackageSetting, kServerConf},
		{"/var/packages/Logwarden/etc/notify.conf", "/etc/vexosyslog/notify.conf"},
		{"/var/packages/Logwarden/etc/notify.filter", "/etc/vexosyslog/notify.filter"},
		{"/usr/local/etc/services.d/logwarden_port", "/usr/vexo/etc/services.d/vexo_syslog.sc"},
	};
	for (auto &m : kMoves)
		if (!Move(m.from, m.to))
			return false;
	return true;
}

// Reads a limit of the archive; false on a read error.
bool ArchiveLimit(const char *key, char *value, int cb)
{
	if (VLIBCFileGetKeyValue(kServerConf, key, value, cb, 0) >= 0)
		return true;
	VLOG_ERR("failed to get archive count setting of Annalist");
	return false;
}

// A limit of 0 means none: it gets the largest value and is switched off; any other is on.
bool ArchiveSwitch(const char *key, const char *enableKey, const char *unlimited)
{
	char value[64] = "";
	if (!ArchiveLimit(key, value, sizeof value))
		return false;
	const bool none = std::strcmp(value, "0") == 0;
	if ((none && VLIBCFileSetKeyValue(kServerConf, key, unlimited, kQuotedFormat) != 1) ||
	    VLIBCFileSetKeyValue(kServerConf, enableKey, none ? "0" : "1", kQuotedFormat) != 1) {
		VLOG_ERR("failed to set archive count setting of Annalist");
		return false;
	}
	return true;
}

// ---- the record-based logs ----

constexpr char kEventTexts[] = "/usr/vexo/vexosdk/texts/enu/events";

// The English event texts, read a section at a time (the upper 12 bits of an id name its
// section) and kept for the whole conversion, so that each record costs one lookup.
class EventTexts {
public:
	// The text of id with "@1" to "@4" replaced by the arguments that are not empty; empty when
	// the id has no text.
	std::string expand(uint32_t id, const std::string_view (&args)[4])
	{
		const std::string &tmpl = text(id);
		std::string out;
		out.reserve(tmpl.size() + args[0].size() + args[1].size() + args[2].size() + args[3].size());
		for (size_t i = 0; i < tmpl.size(); i++) {
			const char next = i + 1 < tmpl.size() ? tmpl[i + 1] : '\0';
			if (tmpl[i] == '@' && next >= '1' && next <= '4' && !args[next - '1'].empty()) {
				out.append(args[next - '1']);
				i++;
			} else {
				out.push_back(tmpl[i]);
			}
		}
		return out;
	}

private:
	const std::string &text(uint32_t id)
	{
		auto it = texts_.find(id);
		if (it != texts_.end())
			return it->second;
		char section[16], key[16];
		std::snprintf(section, sizeof section, "%lX", static_cast<unsigned long>(id & 0xfff00000u));
		std::snprintf(key, sizeof key, "%lX", static_cast<unsigned long>(id));
		const uint32_t base = id & 0xfff00000u;
		if (!loaded_.count(base)) {
			loaded_[base] = true;
			load(base, section);
		}
		it = texts_.find(id);
		if (it == texts_.end()) {
			VLOG_TEXT(LOG_ERR, "event %s not found in %s", key, section);
			it = texts_.emplace(id, std::string()).first;
		}
		return it->second;
	}

	void load(uint32_t base, const char *section)
	{
		std::unique_ptr<VLIBSZHASH, void (*)(VLIBSZHASH *)> h(VLIBCSzHashAlloc(2048), VLIBCSzHashFree);
		if (!h)
			throw std::bad_alloc();
		VLIBSZHASH *raw = h.release();
		const int n = VLIBCFileGetSection(kEventTexts, section, &raw);
		h.reset(raw);
		if (n <= 0) {
			VLOG_TEXT(LOG_ERR, "section %s not found in %s", section, kEventTexts);
			return;
		}
		for (int i = 0; i < h->nSlot; i++) {
			const VLIBSZHASHSLOT &slot = h->slot[i];
			if (!slot.pszKey || !slot.pszValue)
				continue;
			char *end = nullptr;
			const unsigned long id = std::strtoul(slot.pszKey, &end, 16);
			if (end && *end == '\0' && (id & 0xfff00000ul) == base)
				texts_[static_cast<uint32_t>(id)] = slot.pszValue;
		}
	}

	std::map<uint32_t, bool> loaded_;
	std::unordered_map<uint32_t, std::string> texts_;
};

uint16_t U16(const std::string &b, size_t at)
{
	return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}

uint32_t U32(const std::string &b, size_t at)
{
	return static_cast<uint32_t>(U16(b, at)) | static_cast<uint32_t>(U16(b, at + 2)) << 16;
}

// The text line of one record body, empty when the record gives none: its lengths overrun the
// body, or its event has no text.
std::string RecordLine(const std::string &log, size_t body, size_t size, EventTexts &texts)
{
	constexpr size_t kHead = 22;
	if (size < kHead)
		return {};
	const size_t lens[6] = {U16(log, body + 6), U16(log, body + 8), U16(log, body + 14),
				U16(log, body + 16), U16(log, body + 18), U16(log, body + 20)};
	size_t at = body + kHead;
	if (kHead + lens[0] + lens[1] + lens[2] + lens[3] + lens[4] + lens[5] > size)
		return {};
	std::string_view parts[6];
	for (int i = 0; i < 6; i++) {
		parts[i] = std::string_view(log).substr(at, lens[i]);
		at += lens[i];
	}
	const std::string_view args[4] = {parts[2], parts[3], parts[4], parts[5]};
	const std::string event = texts.expand(U32(log, body + 10), args);
	if (event.empty())
		return {};
	const uint16_t level = U16(log, body);
	const time_t when = static_cast<time_t>(U32(log, body + 2));
	struct tm tm = {};
	char stamp[101] = "";
	if (::localtime_r(&when, &tm))
		std::strftime(stamp, sizeof stamp, "%Y/%m/%d %H:%M:%S", &tm);
	std::string line = level == 3 ? "err" : level == 2 ? "warning" : "info";
	line.append("\t").append(stamp).append("\t").append(parts[1]).append(":\t").append(event).append("\n");
	return line;
}

// Writes the text lines of the ring's records, from the oldest to the end offset (across the
// end of the file when it has wrapped), never reading outside the file: false on a write error.
bool ConvertRecords(const std::string &log, int out, EventTexts &texts)
{
	constexpr size_t kFirst = 16;
	if (log.size() < kFirst)
		return true;
	const size_t oldest = U32(log, 8), end = std::min<size_t>(U32(log, 12), log.size());
	if (oldest > log.size())
		return true;
	struct Span {
		size_t from, to;
	};
	Span spans[2] = {{oldest, end}, {0, 0}};
	if (oldest > end)
		spans[0] = {oldest, log.size()}, spans[1] = {kFirst, end};
	for (auto &span : spans) {
		for (size_t at = span.from; at + 2 <= span.to;) {
			const size_t length = U16(log, at);
			if (length < 2 || at + length > span.to)
				return true;
			const std::string line = RecordLine(log, at + 2, length - 2, texts);
			if (!line.empty() && !updt::WriteAll(out, line))
				return false;
			at += length;
		}
	}
	return true;
}

// Converts one record log into its text file. The old log is the only copy of these events: it
// goes once its text file is written whole, or when it cannot be read at all.
void ConvertLog(const char *name, EventTexts &texts)
{
	char source[128], target[128];
	std::snprintf(source, sizeof source, "/var/log/%s.log", name);
	std::snprintf(target, sizeof target, "/var/log/vexolog/%s.log", name);
	if (::access(source, F_OK) != 0)
		return;
	VLOG_ERR("Log Convert %s to %s", source, target);
	vexo::UniqueFd out(::open(target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
	if (!out) {
		VLOG_ERR("output log file open failed [%d]", errno);
		return;
	}
	vexo::UniqueFd in(::open(source, O_RDONLY | O_CLOEXEC));
	std::string log;
	bool readable = static_cast<bool>(in);
	if (!in)
		VLOG_ERR("input log file open failed [%d]", errno);
	while (readable) {
		char buf[65536];
		const ssize_t n = ::read(in.get(), buf, sizeof buf);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			readable = n == 0;
			break;
		}
		log.append(buf, static_cast<size_t>(n));
	}
	if (readable && (!ConvertRecords(log, out.get(), texts) || out.close() != 0))
		return;
	::unlink(source);
}

} // namespace

int UpdateLogConvert()
{
	return vexo::guard(-1, [] {
		if (::mkdir("/var/log/vexolog", 0700) != 0 && errno != EEXIST)
			return -1;
		EventTexts texts;
		for (const char *name : {"vexosys", "vexoconn", "vexobackup", "vexocopy", "vexonetbkp", "vexosur"})
			ConvertLog(name, texts);
		return 0;
	});
}

int UpdateSyslogConf()
{
	return vexo::guard(-1, [] {
		const bool client = MoveClient();
		const bool server = MoveServer();
		if (VLIBCExec("/bin/rm", "-rf", kObsolete, nullptr, nullptr) != 0) {
			VLOG_ERR("failed to rm (%s)" VERR_FMT, kObsolete, VERR_ARGS);
			VLOG_ERR("failed to remove Syslog Server obsolete files");
		}
		if (VLIBCExec("/usr/vexo/bin/vexopkg", "uninstall", "Logwarden", nullptr, nullptr) != 0) {
			VLOG_ERR("failed to unistall package (Syslog Server)" VERR_FMT, VERR_ARGS);
			VLOG_ERR("failed to uninstall Syslog Server package");
		}
		if (!server) {
			VLOG_ERR("failed to update Syslog Server");
			return -1;
		}
		return client ? 0 : -1;
	});
}

int UpdateSyslogClientFormat()
{
	return vexo::guard(-1, [] {
		if (VLIBCFileSetKeyValue(kClientConf, "server_format", "bsd", kQuotedFormat) != 1) {
			VLOG_ERR("Failed to update syslog client config to BSD format" VERR_FMT, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}

int UpdateLogArchiveConf()
{
	return vexo::guard(-1, [] {
		if (!ArchiveSwitch("arch_count", "arch_count_enable", "10000000") ||
		    !ArchiveSwitch("arch_time", "arch_time_enable", "2592000"))
			return -1;
		return 0;
	});
}
