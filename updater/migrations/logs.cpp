// The system's own logs: the syslog client's and server's settings moved into their folder, the
// separate syslog server package retired in favour of the built-in log service, and the log
// archive limits with their enable switches.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations/lines.h"
#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexosdk/log.h"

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

// Frees the texts the event-text lookup hands back.
struct Free {
	void operator()(char *p) const { std::free(p); }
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
std::string RecordLine(const std::string &log, size_t body, size_t size)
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
	// The arguments are stored without terminators; the lookup takes them as C strings.
	const std::string args[4] = {std::string(parts[2]), std::string(parts[3]), std::string(parts[4]),
				     std::string(parts[5])};
	// Out of memory ends the step before its source goes; a missing text only drops the line.
	std::unique_ptr<char, Free> event(vexo::across([&] {
		return VEXOLogEventTextGet(U32(log, body + 10), "enu", args[0].c_str(), args[1].c_str(), args[2].c_str(),
					   args[3].c_str());
	}));
	if (!event || !*event)
		return {};
	const uint16_t level = U16(log, body);
	const char *stamp = VEXOLogTimeStr(static_cast<time_t>(U32(log, body + 2)));
	std::string line = level == 3 ? "err" : level == 2 ? "warning" : "info";
	line.append("\t").append(stamp).append("\t").append(parts[1]).append(":\t").append(event.get()).append("\n");
	return line;
}

// Writes the text lines of the ring's records, from the oldest to the end offset (across the
// end of the file when it has wrapped), never reading outside the file: false on a write error.
// The lines go out some 64 KB at a time rather than one write each.
bool ConvertRecords(const std::string &log, int out)
{
	constexpr size_t kChunk = 65536;
	std::string pending;
	auto flush = [&] {
		const bool ok = updt::WriteAll(out, pending);
		pending.clear();
		return ok;
	};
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
				return flush(); // the records end where one overruns its span
			pending += RecordLine(log, at + 2, length - 2);
			if (pending.size() >= kChunk && !flush())
				return false;
			at += length;
		}
	}
	return flush();
}

// Converts one record log into its text file. The old log is the only copy of these events: it
// goes once its text file is written whole, or when it cannot be read at all.
void ConvertLog(const char *name)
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
	if (readable && (!ConvertRecords(log, out.get()) || out.close() != 0))
		return;
	::unlink(source);
}

} // namespace

int UpdateLogConvert()
{
	return vexo::guard(-1, [] {
		if (::mkdir("/var/log/vexolog", 0700) != 0 && errno != EEXIST)
			return -1;
		for (const char *name : {"vexosys", "vexoconn", "vexobackup", "vexocopy", "vexonetbkp", "vexosur"})
			ConvertLog(name);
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
