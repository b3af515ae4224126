// The values of the older backup settings in their new forms: quoted and escaped texts, folder
// and application lists as JSON arrays, times as epoch seconds, and the appliance's name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "migrations/backup_conf.h"
#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/str.h"
#include "vexosdk/net.h"

using namespace updt::backup;

// Turns one old setting value into its new text. The quoting and JSON functions take a heap buffer
// by address and replace it when it is missing or too small, while the escape, time and name
// functions write into space the caller must provide. A list is split by Items, begun by
// StartArray, extended by CatItem through Cat and closed with "]". Apart from CompareHashValue, 0
// means success and -1 failure, after which a JSON buffer may hold an unfinished array.
int SetQuotedValue(const char *szValue, char **pszBuf, int *pcbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szValue || !pszBuf || !pcbBuf)
			return -1;
		const size_t need = std::strlen(szValue) + 3;
		if (*pszBuf == nullptr || *pcbBuf < 0 || static_cast<size_t>(*pcbBuf) < need) {
			char *fresh = static_cast<char *>(std::calloc(1, need));
			if (!fresh) {
				VLOG_ERR("Failed to malloc");
				return -1;
			}
			std::free(*pszBuf);
			*pszBuf = fresh;
			*pcbBuf = static_cast<int>(need);
		}
		std::snprintf(*pszBuf, static_cast<size_t>(*pcbBuf), "\"%s\"", szValue);
		return 0;
	});
}

// Puts a backslash before each quote and backslash. The source a"b becomes four characters and
// needs a cbDst of at least 5; with 4 the call fails at b and leaves szDst without its NUL.
int EscapeQuote(const char *szSrc, char *szDst, int cbDst)
{
	if (!szSrc || !szDst || szSrc == szDst || cbDst <= 0)
		return -1;
	int out = 0;
	for (const char *p = szSrc; *p; p++) {
		const bool escape = *p == '"' || *p == '\\';
		if (out + (escape ? 2 : 1) >= cbDst)
			return -1;
		if (escape)
			szDst[out++] = '\\';
		szDst[out++] = *p;
	}
	szDst[out] = '\0';
	return 0;
}

// A key missing from either hash gives -1, which strcmp may return too, so only 0 is unambiguous:
// both hold the key with equal text.
int CompareHashValue(const char *szKey, const VLIBSZHASH *pHashA, const VLIBSZHASH *pHashB)
{
	const char *a = szKey ? VLIBCSzHashGetValue(pHashA, szKey) : nullptr;
	const char *b = szKey ? VLIBCSzHashGetValue(pHashB, szKey) : nullptr;
	if (!a || !b)
		return -1;
	return std::strcmp(a, b);
}

namespace {

// Starts a JSON array in the caller's buffer: "[" printed into it within its size (a buffer is
// made when there is none).
bool StartArray(char **pszBuf, int *pcbBuf)
{
	// Two bytes are the least that hold "[" and its NUL. The new block is obtained before the old
	// one is freed, so a failed allocation leaves the caller's buffer intact.
	if (*pszBuf == nullptr || *pcbBuf < 2) {
		char *fresh = static_cast<char *>(std::calloc(1, 1024));
		if (!fresh) {
			VLOG_ERR("Out of memory.");
			return false;
		}
		std::free(*pszBuf);
		*pszBuf = fresh;
		*pcbBuf = 1024;
	}
	std::snprintf(*pszBuf, static_cast<size_t>(*pcbBuf), "[");
	return true;
}

bool Cat(char **pszBuf, int *pcbBuf, const char *text)
{
	if (VLIBCStrCat(pszBuf, pcbBuf, text) == 0)
		return true;
	VLOG_ERR("VLIBCStrCat failed. [%s | %s]", *pszBuf ? *pszBuf : "", text);
	return false;
}

// Appends one quoted array item, with a comma before all but the first.
bool CatItem(char **pszBuf, int *pcbBuf, const char *item, bool &first)
{
	const std::string quoted = std::string(first ? "" : ",") + "\"" + item + "\"";
	first = false;
	return Cat(pszBuf, pcbBuf, quoted.c_str());
}

// The non-empty items of a list separated by ch.
std::vector<std::string> Items(const char *list, char ch)
{
	std::vector<std::string> items;
	std::string_view rest(list);
	while (!rest.empty()) {
		const size_t end = rest.find(ch);
		const std::string_view item = rest.substr(0, end);
		if (!item.empty())
			items.emplace_back(item);
		// The last item may have no separator after it; without this exit npos + 1 would wrap to 0
		// and the loop would never advance. The list "a::b:" gives a and b.
		if (end == std::string_view::npos)
			break;
		rest.remove_prefix(end + 1);
	}
	return items;
}

} // namespace

int ConvertFolderListToJson(const char *szList, char **pszBuf, int *pcbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szList || !pszBuf || !pcbBuf || !StartArray(pszBuf, pcbBuf))
			return -1;
		std::string decoded(kDecodedSize, '\0'), escaped(kEscapedSize, '\0');
		bool first = true;
		// Splitting comes before decoding, so a colon that decoding yields stays inside its folder
		// name.
		for (const std::string &item : Items(szList, ':')) {
			// A folder that cannot be decoded is left out and the rest still convert, whereas a
			// name too long for the escape buffer fails the whole list.
			if (VLIBCStrDecodeColon(item.c_str(), decoded.data(), kDecodedSize) < 0) {
				VLOG_ERR("VLIBCStrDecodeColon failed. [%s]", item.c_str());
				continue;
			}
			if (EscapeQuote(decoded.c_str(), escaped.data(), kEscapedSize) != 0) {
				VLOG_ERR("Not enough memory.");
				return -1;
			}
			if (!CatItem(pszBuf, pcbBuf, escaped.c_str(), first))
				return -1;
		}
		return Cat(pszBuf, pcbBuf, "]") ? 0 : -1;
	});
}

int ConvertAppListToJson(const char *szList, char **pszBuf, int *pcbBuf)
{
	return vexo::guard(-1, [&] {
		if (!szList || !pszBuf || !pcbBuf || !StartArray(pszBuf, pcbBuf))
			return -1;
		bool first = true;
		for (const std::string &item : Items(szList, ',')) {
			// Two applications get new identifiers and others keep theirs: "lumarium,blog,x"
			// becomes ["photo","photo_blog","x"].
			const char *id = item == "lumarium" ? "photo" : item == "blog" ? "photo_blog" : item.c_str();
			if (!CatItem(pszBuf, pcbBuf, id, first))
				return -1;
		}
		return Cat(pszBuf, pcbBuf, "]") ? 0 : -1;
	});
}

int ConvertTimeToEpoch(const char *szText, char *szOut)
{
	if (!szText || !szOut)
		return -1;
	struct tm tm = {};
	const char *end = ::strptime(szText, "%Y/%m/%d %R", &tm);
	// Text after the minutes is refused. In a UTC zone "1970/01/02 00:00" gives 86400, the seconds
	// coming from the zeroed struct.
	if (!end || *end != '\0')
		return -1;
	tm.tm_isdst = -1; // the zone's rule for that date decides
	const time_t t = std::mktime(&tm);
	if (t == static_cast<time_t>(-1))
		return -1;
	std::snprintf(szOut, kEpochSize, "%llu", static_cast<unsigned long long>(t));
	return 0;
}

int GetHostnameMacName(char *szOut)
{
	return vexo::guard(-1, [&] {
		if (!szOut)
			return -1;
		char host[64] = {};
		if (VEXOLnxGetHostname(host) != 1) {
			VLOG_ERR("VEXOLnxGetHostname() failed!! vexoerr=[0x%04X]", VLIBCErrGet());
			return -1;
		}
		// The first addressable interface, in the kernel's order.
		NETINFO card = {};
		if (VEXONetGetCard1(&card, 0, nullptr) != 1) {
			VLOG_ERR("VEXONetGetCard1() failed!! vexoerr=[0x%04X]", VLIBCErrGet());
			return -1;
		}
		const unsigned char *mac = card.hwAddr;
		// Two digits per byte keep leading zeros: host nas with bytes 02 0A 00 1B 2C 3D gives
		// nas_020A001B2C3D.
		std::snprintf(szOut, kApplianceNameSize, "%s_%02X%02X%02X%02X%02X%02X", host, mac[0], mac[1], mac[2], mac[3],
			      mac[4], mac[5]);
		return 0;
	});
}
