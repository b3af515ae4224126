// The WINS server and single keys of the SMB configuration.
#include <cstring>
#include <string>

#include "journal/journal.h"
#include "text/text.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexoos/smb.h"

namespace {

constexpr char kSmbConf[] = "/usr/vexo/etc/smb.conf";
// The layout handed over for a written key: a tab, the key, an equals sign between spaces, the
// value.
constexpr char kLine[] = "\t%s = %s\n";

} // namespace

// Reads the "wins server" value of the global section. A missing key is a success with an empty
// string.
extern "C" int VEXOWinsGet(char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOWinsGet", {std::to_string(cbBuf)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szBuf && cbBuf > 0, -1);
		// Cleared before the lookup, so failures from here on leave an empty string and not old
		// contents.
		szBuf[0] = '\0';
		char value[1024] = "";
		if (VLIBCFileGetSectionValue(kSmbConf, "global", "wins server", value, sizeof value) != 0)
			return VLIBCErrGet() == VLIBC_ERR_NOT_FOUND ? 0 : -1;
		// The terminator must fit as well, so a value of 15 characters needs cbBuf of 16 or more.
		// The strcpy below relies on this check.
		if (std::strlen(value) >= static_cast<std::size_t>(cbBuf)) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		std::strcpy(szBuf, value);
		return 0;
	});
}

extern "C" int VEXOWinsSet(const char *szServer)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOWinsSet", {vexo::os::arg(szServer)})) {
			VERR(code);
			return -1;
		}
		// A line break in the value would start a line of its own in smb.conf, so control
		// characters are refused.
		VCHECK_PARAM(szServer && vexo::os::plain_text(szServer), -1);
		return VLIBCFileSetSectionValue(kSmbConf, "global", "wins server", szServer, kLine) < 0 ? -1 : 0;
	});
}

extern "C" int VEXOWinsSetSectionKey(const char *szSection, const char *szKey, const char *szValue)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOWinsSetSectionKey", {vexo::os::arg(szSection),
									       vexo::os::arg(szKey), vexo::os::arg(szValue)})) {
			VERR(code);
			return -1;
		}
		// The key may not hold an equals sign, because the first one on a line ends the key: a=b
		// with value c would read back as key a with value "b = c".
		VCHECK_PARAM(szSection && szKey && szValue && *szKey && vexo::os::plain_text(szSection) &&
				     vexo::os::plain_text(szKey) && vexo::os::plain_text(szValue) && !std::strchr(szKey, '='),
			     -1);
		return VLIBCFileSetSectionValue(kSmbConf, szSection, szKey, szValue, kLine) < 0 ? -1 : 0;
	});
}
