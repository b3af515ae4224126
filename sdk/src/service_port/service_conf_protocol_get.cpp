/*
 * Turns a comma-separated protocol text into a bit mask, ignoring case and blanks around the
 * words. Null or empty text means both protocols, and one unknown word fails the whole text with
 * -1.
 */
#include <cctype>
#include <string>

#include "service_conf_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOServiceConfProtocolGet(const char *szProtocol)
{
	return vexo::guard(-1, [&] {
		// Tested before trimming, so a text of blanks alone does not get this default: it becomes
		// an empty word and is refused, as is the one after the comma in "tcp,".
		if (!szProtocol || !*szProtocol)
			return VEXO_SERVICE_PROTO_TCP | VEXO_SERVICE_PROTO_UDP;
		std::string text = vexo::service::trimmed(szProtocol);
		for (char &c : text)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		int mask = 0;
		size_t start = 0;
		for (;;) {
			const size_t comma = text.find(',', start);
			const std::string word = vexo::service::trimmed(text.substr(start, comma - start));
			// Bits, not sums: "tcp,tcp" is still TCP alone.
			if (word == "tcp")
				mask |= VEXO_SERVICE_PROTO_TCP;
			else if (word == "udp")
				mask |= VEXO_SERVICE_PROTO_UDP;
			else {
				VERR(VLIBC_ERR_BAD_PARAM);
				VLOG_ERR("protocol format error (%s)! It should be \"tcp\" or \"udp\" or \"tcp,udp\", vexoerr=" VERR_FMT,
					 szProtocol, VERR_ARGS);
				return -1;
			}
			if (comma == std::string::npos)
				return mask;
			start = comma + 1;
		}
	});
}
