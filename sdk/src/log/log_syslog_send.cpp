/*
 * Builds one syslog record from an event and sends it over a local stream socket. The configured
 * form decides whether structured data is added; time, host name, user and text are gathered for
 * both forms. VEXOLogSyslogSocketWrite then formats and sends the record, and a failure to get the
 * host name, connect or write returns -1.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "log/log_internal.h"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"

namespace {

using Text = vexo::UniqueMalloc<char>;

// Anything but exactly "ietf", including a missing setting, selects the BSD form.
int form()
{
	char value[16] = "";
	VLIBCFileGetKeyValue(VEXO_LOG_SYSLOG_CLIENT, "server_format", value, sizeof value, 0);
	return std::strcmp(value, "ietf") == 0 ? VEXO_SYSLOG_FORM_IETF : VEXO_SYSLOG_FORM_BSD;
}

// "[vexolog@<n> vexotype="..." luser="..." event="..."]" with the values escaped; null (and the
// no-memory error) when a copy cannot be made.
Text structured_data(const char *type, const char *user, const char *event)
{
	// All three copies are tested together, and those that were made free themselves on return.
	Text t(VEXOLogEscapeQuote(type)), u(VEXOLogEscapeQuote(user)), e(VEXOLogEscapeQuote(event));
	if (!t || !u || !e)
		return nullptr;
	char *sd = nullptr;
	if (::asprintf(&sd, "[vexolog@%u vexotype=\"%s\" luser=\"%s\" event=\"%s\"]", vexo::log::enterprise_number(),
		       t.get(), u.get(), e.get()) < 0) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return nullptr;
	}
	return Text(sd);
}

} // namespace

extern "C" int VEXOLogSyslogSend(int type, int level, const char *text)
{
	return vexo::guard(-1, [&] {
		if (!text) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// The record only points at its texts, so the buffers and strings below must live until
		// the socket write is done.
		VEXO_SYSLOG_MSG record{};
		record.form = form();
		record.facility = vexo::log::kFacilityUser;
		record.severity = vexo::log::severity(level);

		char stamp[32] = "";
		const time_t now = ::time(nullptr);
		struct tm tm;
		// If the conversion fails the stamp stays an empty string, which the writer still accepts
		// because it is not null.
		if (::localtime_r(&now, &tm))
			std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
		record.szTimeStamp = stamp;

		// The zeroed last byte is kept out of gethostname's reach, so the name stays terminated
		// even when cut.
		char host[1024] = "";
		if (::gethostname(host, sizeof host - 1) != 0) {
			VLOG_ERR("Fail to get host name.");
			return -1;
		}
		record.szHostName = host;
		record.szType = vexo::log::type_name(type);

		const char *user = VEXOLogUserNameGet();
		// The user goes in front of the text: user admin and text "Logged in" give "admin:", a
		// tab, then "Logged in".
		const std::string message = std::string(user) + ":\t" + text;
		record.szMessage = message.c_str();
		// Declared outside the branch because the record keeps a pointer into it.
		Text sd;
		if (record.form == VEXO_SYSLOG_FORM_IETF) {
			sd = structured_data(record.szType, user, text);
			// Running out of memory here costs the structured data, not the event: the dash stands
			// for none.
			record.szStructuredData = sd ? sd.get() : "-";
		}

		vexo::UniqueFd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
		if (sock.get() < 0) {
			VLOG_ERR("Fail to create socket: %s", std::strerror(errno));
			return -1;
		}
		sockaddr_un addr{};
		addr.sun_family = AF_UNIX;
		std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", VEXO_LOG_SYSLOG_SOCKET);
		if (::connect(sock.get(), reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
			VLOG_ERR("Error connecting to target server: %s", std::strerror(errno));
			return -1;
		}
		if (VEXOLogSyslogSocketWrite(sock.get(), &record) != 0) {
			VLOG_ERR("Fail to write socket");
			return -1;
		}
		::shutdown(sock.get(), SHUT_RDWR);
		return 0;
	});
}
