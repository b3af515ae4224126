// The FTP library and the UI settings it keeps beside it: one family, its functions in one
// source. Every setting is a key of the FTP state file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "journal/journal.h"
#include "journal/state.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexoos/ftp.h"
#include "vexoos/ui.h"

namespace {

constexpr const char kState[] = "/var/lib/vexoos/ftp.conf";
constexpr const char kRules[] = "/var/lib/vexoos/ftp_chroot_rules";
constexpr const char kS2S[] = "/usr/vexo/etc/vexoS2S.info";

using vexo::os::State;

// The record's numbers and their keys in the state file.
struct IntField {
	const char *key;
	// A pointer to member lets one loop read or write this field in whichever record it is given.
	int VEXO_FTP_CONF::*member;
	// What the getter reports when the state file lacks the key.
	int fallback;
};
// VEXOFTPConfGet and VEXOFTPConfSet both walk this table, so a number added here is loaded and
// stored by both. Renaming a key makes values already stored under the old name read as the
// fallback.
const IntField kIntFields[] = {
	{"report_ext_ip", &VEXO_FTP_CONF::isReportExtIP, 0}, {"flow_control", &VEXO_FTP_CONF::isFlowControl, 0},
	{"upload_limit", &VEXO_FTP_CONF::uploadLimit, 0},    {"download_limit", &VEXO_FTP_CONF::downloadLimit, 0},
	{"anon", &VEXO_FTP_CONF::isAnonEnabled, 0},          {"anon_chroot", &VEXO_FTP_CONF::isAnonChroot, 0},
	{"low_port", &VEXO_FTP_CONF::lowPort, 0},            {"high_port", &VEXO_FTP_CONF::highPort, 0},
	{"mode", &VEXO_FTP_CONF::modeBits, VEXO_FTP_MODE_PLAIN}, {"utf8_enable", &VEXO_FTP_CONF::isUTF8, 0},
	{"max_conn_per_ip", &VEXO_FTP_CONF::maxConnPerIP, 0}, {"xferlog", &VEXO_FTP_CONF::isXferLog, 0},
	{"fxp", &VEXO_FTP_CONF::isFXP, 0},                   {"chroot", &VEXO_FTP_CONF::isChroot, 0},
	{"max_conn", &VEXO_FTP_CONF::maxConn, 0},            {"anon_upload", &VEXO_FTP_CONF::isAnonUpload, 0},
};

// Sets the keys in the FTP state. 0 or -1 (the code recorded).
int store(const State &changes)
{
	// The state file is replaced whole and also holds the SFTP, timeout and flag settings, so the
	// changes are merged into what is there. Writing the changes alone would drop the other keys.
	State state = vexo::os::state_read(kState);
	for (const auto &[k, v] : changes)
		state[k] = v;
	if (const int code = vexo::os::state_write(kState, state)) {
		VERR(code);
		return -1;
	}
	return 0;
}

// Only a stored value that reads as 1 counts as on; a missing key, 0 or 2 gives 0.
int flag_get(const char *key)
{
	return vexo::os::state_int(vexo::os::state_read(kState), key, 0) == 1 ? 1 : 0;
}

int flag_set(const char *key, int on)
{
	// Other values are refused rather than rounded to 1, so what is stored reads back through
	// flag_get as it was given.
	VCHECK_PARAM(on == 0 || on == 1, -1);
	return store({{key, on ? "1" : "0"}});
}

} // namespace

extern "C" int VEXOFTPConfGet(VEXO_FTP_CONF *pConf)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOFTPConfGet");
		VCHECK_PARAM(pConf, -1);
		const State s = vexo::os::state_read(kState);
		// All the numbers come from the one State read above, so the record is not pieced together
		// from several reads of the file.
		auto num = [&](const char *k, int d) { return vexo::os::state_int(s, k, d); };
		*pConf = VEXO_FTP_CONF{};
		const auto port = s.find("port");
		// The port is text in this record, unlike the SFTP one, with 21 standing in when none is
		// stored.
		std::snprintf(pConf->szPort, sizeof pConf->szPort, "%s", port == s.end() ? "21" : port->second.c_str());
		const auto root = s.find("anon_root");
		std::snprintf(pConf->szAnonRoot, sizeof pConf->szAnonRoot, "%s", root == s.end() ? "" : root->second.c_str());
		for (const IntField &f : kIntFields)
			pConf->*f.member = num(f.key, f.fallback);
		return 0;
	});
}

extern "C" int VEXOFTPConfSet(const VEXO_FTP_CONF *pConf)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOFTPConfSet", pConf ? pConf->szPort : "(null)", pConf ? std::to_string(pConf->lowPort) : "",
			     pConf ? std::to_string(pConf->highPort) : "", pConf ? std::to_string(pConf->modeBits) : "",
			     pConf ? std::to_string(pConf->isChroot) : "");
		// The chain of tests bounds both ports: low is at least 0, high is not below low, and high
		// is at most 65535. So 0 with 0 passes, while 50000 with 40000 is refused.
		VCHECK_PARAM(pConf && vexo::os::port_text(pConf->szPort) && pConf->lowPort >= 0 && pConf->highPort >= pConf->lowPort &&
				     pConf->highPort <= 65535 && vexo::os::line_safe(pConf->szAnonRoot),
			     -1);
		const auto homeOn = [] { return VLIBCFileCheckKeyValue("/etc/vexoinfo.conf", "userHomeEnable", "yes", 0); };
		// Chroot needs the user homes switched on. A lookup that gives anything but 1 refuses as
		// well, and since this comes before store, a refused call changes nothing.
		if (pConf->isChroot && vexo::across(homeOn) != 1) {
			VERR(VEXO_FTP_ERR_USER_HOME_OFF);
			return -1;
		}
		// The two texts are put in by hand and the table supplies the numbers; store then leaves
		// the keys not named here as they were.
		State changes = {{"port", pConf->szPort}, {"anon_root", pConf->szAnonRoot}};
		for (const IntField &f : kIntFields)
			changes[f.key] = std::to_string(pConf->*f.member);
		return store(changes);
	});
}

extern "C" int VEXOSFTPConfigGet(int kind, VEXO_SFTP_CONF *pConf)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOSFTPConfigGet", std::to_string(kind));
		// Kind 1 is the one value accepted here.
		VCHECK_PARAM(kind == 1 && pConf, -1);
		const State s = vexo::os::state_read(kState);
		*pConf = VEXO_SFTP_CONF{};
		pConf->isEnabled = vexo::os::state_int(s, "sftp_enable", 0);
		pConf->port = vexo::os::state_int(s, "sftp_port", 22);
		// The text must come from the heap, because VEXOSFTPConfigFree passes it to free. A failed
		// allocation is thrown out of the lambda into guard.
		if (!(pConf->szListen = ::strdup("")))
			throw std::bad_alloc();
		return 0;
	});
}

// Frees the text inside the record but not the record, which stays the caller's. The pointer is
// cleared, so a second call frees null, which does nothing.
extern "C" void VEXOSFTPConfigFree(VEXO_SFTP_CONF *pConf)
{
	if (!pConf)
		return;
	std::free(pConf->szListen);
	pConf->szListen = nullptr;
}

extern "C" int VEXOSFTPConfigSet(int isEnabled, int port)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOSFTPConfigSet", std::to_string(isEnabled), std::to_string(port));
		VCHECK_PARAM(port >= 1 && port <= 65535, -1);
		// Both keys go into one store, so the new switch and the new port reach the file together.
		// Any non-zero switch is stored as 1.
		return store({{"sftp_enable", isEnabled ? "1" : "0"}, {"sftp_port", std::to_string(port)}});
	});
}

extern "C" int VEXOFTPTimeOutGet(void)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOFTPTimeOutGet");
		// With no stored timeout the answer is 300 seconds.
		return vexo::os::state_int(vexo::os::state_read(kState), "timeout", 300);
	});
}

extern "C" int VEXOFTPTimeOutSet(int seconds)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOFTPTimeOutSet", std::to_string(seconds));
		VCHECK_PARAM(seconds >= 1, -1);
		return store({{"timeout", std::to_string(seconds)}});
	});
}

// Defines a getter and a setter over one state key. #getter and #setter turn the function names
// into the texts that are journalled, so the names passed in must be the real entry points. The
// getter gives 0 or 1, and -1 when the journal returns a code.
#define VEXOOS_FTP_FLAG(getter, setter, key)                                  \
	extern "C" int getter(void)                                           \
	{                                                                     \
		return vexo::guard(-1, [&] {                                  \
			VEXOOS_ENTER(-1, #getter);                            \
			return flag_get(key);                                 \
		});                                                           \
	}                                                                     \
	extern "C" int setter(int on)                                         \
	{                                                                     \
		return vexo::guard(-1, [&] {                                  \
			VEXOOS_ENTER(-1, #setter, std::to_string(on));        \
			return flag_set(key, on);                             \
		});                                                           \
	}

// The use_utf8 key below is separate from utf8_enable in the table above, so setting one leaves
// the other unchanged.
VEXOOS_FTP_FLAG(VEXOFTPFIPSEnabledGet, VEXOFTPFIPSEnabledSet, "fips")
VEXOOS_FTP_FLAG(VEXOFTPASCIIEnabledGet, VEXOFTPASCIIEnabledSet, "ascii")
VEXOOS_FTP_FLAG(VEXOFTPUmaskEnabledGet, VEXOFTPUmaskEnabledSet, "umask")
VEXOOS_FTP_FLAG(VEXOFTPUseUTF8Get, VEXOFTPUseUTF8Set, "use_utf8")

extern "C" int VEXOFTPChrootRuleParse(const char *szRule, int *pActive, unsigned long *pUid, char *szFolder,
				      int cbFolder)
{
	// Splits a rule of the form active:uid:/folder, so 1:1026:/data gives 1, 1026 and /data. The
	// outputs are written after the last check, so a refused rule leaves them untouched.
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szRule && pActive && pUid && szFolder && cbFolder > 0, -1);
		// Only the first two colons separate fields; further ones belong to the folder.
		const char *c1 = std::strchr(szRule, ':');
		const char *c2 = c1 ? std::strchr(c1 + 1, ':') : nullptr;
		char *end = nullptr;
		// Refuses a missing colon, an empty first or second field and a folder that does not start
		// with a slash. Reading c2[1] stays inside the string, since at worst it is the
		// terminator.
		if (!c2 || c1 == szRule || c2 == c1 + 1 || c2[1] != '/') {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const long active = std::strtol(szRule, &end, 10);
		// The number has to end exactly at the colon, so 1x is refused although strtol reads a 1
		// from it.
		if (end != c1 || (active != 0 && active != 1)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		const unsigned long uid = std::strtoul(c1 + 1, &end, 10);
		// The same test for the second field: 10a stops at the a, short of the second colon.
		if (end != c2) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		// The terminator needs a byte too, so /data with its 5 characters needs a cbFolder of at
		// least 6.
		if (std::strlen(c2 + 1) >= static_cast<std::size_t>(cbFolder)) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		*pActive = static_cast<int>(active);
		*pUid = uid;
		std::strcpy(szFolder, c2 + 1);
		return 0;
	});
}

extern "C" int VEXOFTPChrootRuleEnum(VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOFTPChrootRuleEnum");
		VCHECK_PARAM(ppList && *ppList, -1);
		std::string text;
		// A file that cannot be read counts as having no rules: the result is 0 and the list keeps
		// what it had.
		if (!vexo::read_file(kRules, text))
			return 0;
		int n = 0;
		for (const std::string &line : vexo::split_lines(text)) {
			if (line.empty())
				continue;
			// Rows are handed on as they stand, without being parsed. If a push fails, the rows
			// before it are already in the list.
			if (VLIBCSzListPush(ppList, line.c_str()) < 0)
				return -1;
			n++;
		}
		// Counts the rows added by this call, not the length of a list that already had entries.
		return n;
	});
}

extern "C" int VEXOFTPChrootRuleSave(const VLIBSZLIST *pList)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOFTPChrootRuleSave", pList ? std::to_string(pList->nItem) : "(null)");
		VCHECK_PARAM(pList, -1);
		// The full text is built and checked before the file is opened, so one bad rule leaves the
		// stored rules as they were.
		std::string text;
		for (int i = 0; i < pList->nItem; i++) {
			const char *rule = VLIBCSzListGet(pList, i);
			int active = 0;
			unsigned long uid = 0;
			char folder[4096];
			// Empty entries are passed over, just as VEXOFTPChrootRuleEnum passes over empty
			// lines.
			if (!*rule)
				continue;
			// The parser is called for its verdict alone and its outputs are dropped. line_safe is
			// needed besides it, because a line break inside a folder would turn one rule into two
			// rows.
			if (!vexo::os::line_safe(rule) || VEXOFTPChrootRuleParse(rule, &active, &uid, folder, sizeof folder) != 0) {
				VERR(VLIBC_ERR_BAD_PARAM);
				return -1;
			}
			text += std::string(rule) + "\n";
		}
		vexo::Rewrite out;
		// The steps must run in this order, and the first failure skips the rest. VLIBC_ERR_WRITE
		// is used when the writer has no code of its own.
		if (!out.begin(kRules) || !out.write(text) || !out.commit(::getuid(), ::getgid(), 0644)) {
			VERR(out.error() ? out.error() : VLIBC_ERR_WRITE);
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOUISetFTPChrootList(const char *szNames)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOUISetFTPChrootList", vexo::os::arg(szNames));
		VCHECK_PARAM(szNames && vexo::os::line_safe(szNames), -1);
		return store({{"chroot_list", szNames}});
	});
}

extern "C" int VEXOUISetS2S(int isEnabled, const char *szPairId, const char *szPairName)
{
	return vexo::guard(-1, [&] {
		VEXOOS_ENTER(-1, "VEXOUISetS2S", std::to_string(isEnabled), vexo::os::arg(szPairId), vexo::os::arg(szPairName));
		// The id and name may be null only when the pairing is switched off.
		VCHECK_PARAM(isEnabled == 0 || (szPairId && szPairName), -1);
		const char *const id = szPairId ? szPairId : "", *const name = szPairName ? szPairName : "";
		// Checked on the replaced pointers, since line_safe reads its text without a null test.
		VCHECK_PARAM(vexo::os::line_safe(id) && vexo::os::line_safe(name), -1);
		vexo::Rewrite out;
		// The section is written anew each time, so switching off with null names also empties the
		// stored clientID and serverName.
		if (!out.begin(kS2S) ||
		    !out.print("[PairedClientInfo]\nclientID=%s\nserverName=%s\ns2sEnabled=%s\n", id, name,
			       isEnabled ? "yes" : "no") ||
		    !out.commit(::getuid(), ::getgid(), 0644)) {
			VERR(out.error() ? out.error() : VLIBC_ERR_WRITE);
			return -1;
		}
		return 0;
	});
}
