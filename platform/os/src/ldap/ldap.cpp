// The LDAP client library over the daemon's configuration, its password file and the binding
// keys of the appliance settings.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "journal/journal.h"
#include "text/text.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/szlist.h"
#include "vexoos/ldap.h"

namespace {

constexpr char kSecret[] = "/usr/vexo/etc/nslcd.secret";
constexpr char kPidFile[] = "/var/run/nslcd.pid";
constexpr char kServerType[] = "/var/lib/vexoos/ldap_server_type";

// What the journal shows of a password: only whether there is one.
const char *secret_arg(const char *password)
{
	return !password ? "(null)" : *password ? "(secret)" : "";
}

// Adds a null test to plain_text, so the checks below can be given a caller's pointer directly.
bool one_line(const char *text)
{
	return text && vexo::os::plain_text(text);
}

// The lines of a file; false (0x0700) when it is missing, (0x0A00) unreadable.
bool lines_of(const char *path, std::vector<std::string> &lines)
{
	std::string text;
	if (!vexo::read_file(path, text)) {
		// errno has to be read before another call can change it. Callers that may create the file
		// look for VLIBC_ERR_NO_FILE and carry on.
		VERR(errno == ENOENT ? VLIBC_ERR_NO_FILE : VLIBC_ERR_READ);
		return false;
	}
	lines = vexo::split_lines(text);
	return true;
}

// The first word of a line and the rest after the blanks that follow it.
void split_word(const std::string &line, std::string &word, std::string &rest)
{
	const std::size_t start = line.find_first_not_of(" \t");
	// A blank line gives two empty texts, which match no key, so such lines are left alone by the
	// functions that rewrite a file.
	if (start == std::string::npos) {
		word.clear();
		rest.clear();
		return;
	}
	const std::size_t end = line.find_first_of(" \t", start);
	// A line "base   dc=example" gives base and dc=example. Blanks at the end of the line stay in
	// the rest.
	word = line.substr(start, end == std::string::npos ? std::string::npos : end - start);
	const std::size_t next = end == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", end);
	rest = next == std::string::npos ? "" : line.substr(next);
}

// Writes the lines as the file (a new file gets mode 0644, an existing one keeps its owner and
// mode).
bool write_lines(const char *path, const std::vector<std::string> &lines, mode_t newMode)
{
	struct stat st {};
	// A file that is not there yet will belong to user and group 0 and take newMode. Once it
	// exists newMode has no effect, which matters for the password file.
	uid_t uid = 0;
	gid_t gid = 0;
	mode_t mode = newMode;
	if (::stat(path, &st) == 0) {
		uid = st.st_uid;
		gid = st.st_gid;
		mode = st.st_mode;
	}
	vexo::Rewrite out;
	if (!out.begin(path)) {
		VERR(VLIBC_ERR_OPEN);
		return false;
	}
	for (const std::string &line : lines)
		out.write(line + "\n");
	if (!out.commit(uid, gid, mode)) {
		VERR(VLIBC_ERR_WRITE);
		return false;
	}
	return true;
}

// Sets "key value" in the configuration: the first line of the key is replaced, later ones
// dropped, a missing one appended.
bool conf_set(const char *key, const char *value)
{
	std::vector<std::string> lines;
	// A missing configuration is not an error here: the work goes on with no lines and the file is
	// created.
	if (!lines_of(VEXO_LDAP_CONF, lines) && VLIBCErrGet() != VLIBC_ERR_NO_FILE)
		return false;
	const std::string line = std::string(key) + " " + value;
	bool done = false;
	std::vector<std::string> out;
	for (const std::string &l : lines) {
		std::string word, rest;
		split_word(l, word, rest);
		// Setting uri to d in the lines "uri a", "base b", "uri c" gives "uri d", "base b". A
		// comment such as "# uri a" has # as its first word and is kept.
		if (word != key) {
			out.push_back(l);
		} else if (!done) {
			out.push_back(line);
			done = true;
		}
	}
	if (!done)
		out.push_back(line);
	return write_lines(VEXO_LDAP_CONF, out, 0644);
}

// The file service's use of the directory, journalled under the setter's name. 0 or -1.
int smb_support_set(const char *name, const char *value)
{
	// The name is passed in so that the three setters can share this body and still be journalled
	// apart.
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter(name, {})) {
			VERR(code);
			return -1;
		}
		return VLIBCINFOSetKeyValue("ldap_smb_support", value) == 0 ? 0 : -1;
	});
}

// The hash's pairs in the order of its keys; false when a key is not fit for a line of the kind
// (words: how many words the name must have).
bool profile_lines(const VLIBSZHASH *hash, const char *kind, int words, std::vector<std::string> &out)
{
	// No hash means no lines of this kind, so VEXOLDAPNslcdProfileSet called with null removes the
	// old ones without adding any.
	if (!hash)
		return true;
	VLIBSZLIST *keys = VLIBCSzListAlloc(1024);
	if (!keys)
		return false;
	bool ok = VLIBCSzHashEnumKey(hash, &keys) >= 0;
	for (int i = 0; ok && i < keys->nItem; i++) {
		const char *key = VLIBCSzListGet(keys, i);
		const char *value = VLIBCSzHashGetValue(hash, key);
		int n = 0;
		// Spaces are counted to get the number of words: for map, "passwd uid" has one space and
		// fits, while "passwd" has none and is refused, as is a name with a double space.
		for (const char *p = key; *p; p++)
			n += (*p == ' ') ? 1 : 0;
		// A space at either end would pass for a word in the count, and a tab would split the name
		// when the file is read back, so both are refused.
		if (!value || !one_line(key) || !one_line(value) || !*key || std::strchr(key, '\t') || n != words - 1 ||
		    key[0] == ' ' || key[std::strlen(key) - 1] == ' ') {
			VERR(VLIBC_ERR_BAD_PARAM);
			// The loop is left through ok instead of a return, so that the key list is still freed
			// below.
			ok = false;
			break;
		}
		out.push_back(std::string(kind) + " " + key + " " + value);
	}
	VLIBCSzListFree(keys);
	return ok;
}

} // namespace

extern "C" int VEXOLDAPIsSMBSupportEnable(void)
{
	return vexo::guard(0, [&] {
		if (const int code = vexo::os::enter("VEXOLDAPIsSMBSupportEnable", {})) {
			VERR(code);
			return 0;
		}
		char value[16] = "";
		// A missing or empty setting counts as off, and so does a journal code, since the answer
		// has no value for failure.
		if (VLIBCFileGetKeyValue("/etc/vexoinfo.conf", "ldap_smb_support", value, sizeof value, 0) <= 0)
			return 0;
		// These are the two values written by the enabling setters; the no written by
		// VEXOLDAPSetSMBSupportDisable gives 0.
		return std::strcmp(value, "ldapsam") == 0 || std::strcmp(value, "pam") == 0 ? 1 : 0;
	});
}

extern "C" int VEXOLDAPInfoGetFromConf(const char *szFile, const char *szKey, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (const int code =
			    vexo::os::enter("VEXOLDAPInfoGetFromConf", {vexo::os::arg(szFile), vexo::os::arg(szKey)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szFile && szKey && szBuf && cbBuf > 0, -1);
		// Emptied before the file is read, so the later failures and a key that is not found leave
		// an empty string behind.
		szBuf[0] = '\0';
		std::vector<std::string> lines;
		if (!lines_of(szFile, lines))
			return -1;
		for (const std::string &l : lines) {
			std::string word, rest;
			split_word(l, word, rest);
			// The first line with the key decides, which is also the one conf_set keeps.
			if (word != szKey)
				continue;
			// Room for the terminator is needed, so a value of 10 characters fits a buffer of 11
			// but not one of 10.
			if (rest.size() >= static_cast<std::size_t>(cbBuf)) {
				VERR(VLIBC_ERR_BUF_TOO_SMALL);
				return -1;
			}
			std::strcpy(szBuf, rest.c_str());
			// The length is returned, so a key that stands without a value gives 0, just like a
			// key that is absent.
			return static_cast<int>(rest.size());
		}
		return 0;
	});
}

extern "C" int VEXOLDAPNslcdProfileGet(const char *szFile, VLIBSZHASH **ppFilters, VLIBSZHASH **ppMap)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOLDAPNslcdProfileGet", {vexo::os::arg(szFile)})) {
			VERR(code);
			return -1;
		}
		// Both hashes must already exist; none is made here, and entries they hold are not cleared
		// first.
		VCHECK_PARAM(szFile && ppFilters && *ppFilters && ppMap && *ppMap, -1);
		std::vector<std::string> lines;
		if (!lines_of(szFile, lines))
			return -1;
		int count = 0;
		for (const std::string &l : lines) {
			std::string word, rest;
			split_word(l, word, rest);
			if (word != "filter" && word != "map")
				continue;
			std::string name, value;
			// A filter is finished after this split: its name is one word and its value the whole
			// rest of the line, spaces included.
			split_word(rest, name, value);
			// A map is named by two words, so "map passwd uid sAMAccountName" is split once more
			// and gives the name "passwd uid" with the value sAMAccountName. This is the form
			// profile_lines expects when writing.
			if (word == "map") {
				std::string attr, tail;
				split_word(value, attr, tail);
				name += " " + attr;
				value = tail;
			}
			if (VLIBCSzHashSetValue(word == "filter" ? ppFilters : ppMap, name.c_str(), value.c_str()) < 0)
				return -1;
			// Counts the lines taken from the file, filters and maps together, not the distinct
			// names.
			count++;
		}
		return count;
	});
}

extern "C" int VEXOLDAPNslcdProfileSet(const char *szFile, const VLIBSZHASH *pFilters, const VLIBSZHASH *pMap)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOLDAPNslcdProfileSet", {vexo::os::arg(szFile)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szFile, -1);
		std::vector<std::string> lines;
		if (!lines_of(szFile, lines) && VLIBCErrGet() != VLIBC_ERR_NO_FILE)
			return -1;
		std::vector<std::string> out;
		for (const std::string &l : lines) {
			std::string word, rest;
			split_word(l, word, rest);
			// Other lines keep their text and order; the new filter and map lines are then put
			// after them, so these move to the end of the file.
			if (word != "filter" && word != "map")
				out.push_back(l);
		}
		// A filter name must be one word and a map name two. An unfit entry returns before
		// write_lines, so the file stays as it was.
		if (!profile_lines(pFilters, "filter", 1, out) || !profile_lines(pMap, "map", 2, out))
			return -1;
		return write_lines(szFile, out, 0644) ? 0 : -1;
	});
}

extern "C" int VEXOLDAPNslcdConfSetOne(const char *szKey, const char *szValue, int flags)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOLDAPNslcdConfSetOne",
						     {vexo::os::arg(szKey), vexo::os::arg(szValue), std::to_string(flags)})) {
			VERR(code);
			return -1;
		}
		// A blank inside the key would make split_word see only its first part, so conf_set could
		// not find the line again and would add another on each call.
		VCHECK_PARAM(one_line(szKey) && *szKey && !std::strpbrk(szKey, " \t") && one_line(szValue) && flags == 0, -1);
		return conf_set(szKey, szValue) ? 0 : -1;
	});
}

extern "C" int VEXOLDAPSecretGet(char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOLDAPSecretGet", {std::to_string(cbBuf)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szBuf && cbBuf > 0, -1);
		szBuf[0] = '\0';
		std::string text;
		if (!vexo::read_file(kSecret, text)) {
			VERR(errno == ENOENT ? VLIBC_ERR_NO_FILE : VLIBC_ERR_READ);
			return -1;
		}
		// Takes off the one line end that write_lines puts after the password, so the text and its
		// length are those of the password itself.
		if (!text.empty() && text.back() == '\n')
			text.pop_back();
		// Checked before copying: the buffer still holds the empty string from above when the
		// password does not fit.
		if (text.size() >= static_cast<std::size_t>(cbBuf)) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		std::strcpy(szBuf, text.c_str());
		return static_cast<int>(text.size());
	});
}

extern "C" int VEXOLDAPSSLToType(const char *szSsl)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOLDAPSSLToType", {vexo::os::arg(szSsl)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szSsl, -1);
		// An empty text means no encryption, which agrees with VEXOLDAPBind storing no for it.
		if (!*szSsl || std::strcmp(szSsl, "no") == 0)
			return VEXO_LDAP_SSL_NONE;
		if (std::strcmp(szSsl, "yes") == 0)
			return VEXO_LDAP_SSL_LDAPS;
		if (std::strcmp(szSsl, "start_tls") == 0)
			return VEXO_LDAP_SSL_STARTTLS;
		// The compares are exact, so an unknown word, or a known one in capitals, ends here.
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	});
}

extern "C" int VEXOLDAPClientCheckBindInfo(VEXOLDAPBIND *pBind)
{
	return vexo::guard(-1, [&] {
		// The password goes through secret_arg, so the journal shows whether one was given but not
		// its text.
		if (const int code = vexo::os::enter("VEXOLDAPClientCheckBindInfo",
						     {pBind ? vexo::os::arg(pBind->szServer) : "(null)",
						      pBind ? vexo::os::arg(pBind->szBaseDN) : "(null)",
						      pBind ? vexo::os::arg(pBind->szBindDN) : "(null)",
						      pBind ? secret_arg(pBind->szPassword) : "(null)"})) {
			VERR(code);
			return -1;
		}
		// Tests the form of the record without contacting the server. The server and base must not
		// be empty, while the bind name and password may be. The range test relies on
		// VEXO_LDAP_SSL_NONE being the lowest type and VEXO_LDAP_SSL_STARTTLS the highest.
		VCHECK_PARAM(pBind && one_line(pBind->szServer) && *pBind->szServer && one_line(pBind->szBaseDN) &&
				     *pBind->szBaseDN && one_line(pBind->szBindDN) && one_line(pBind->szPassword) &&
				     pBind->encryptType >= VEXO_LDAP_SSL_NONE && pBind->encryptType <= VEXO_LDAP_SSL_STARTTLS,
			     -1);
		return 0;
	});
}

extern "C" int VEXOLDAPBrowserCheckServerType(VEXOLDAPBIND *pBind)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOLDAPBrowserCheckServerType",
						     {pBind ? vexo::os::arg(pBind->szServer) : "(null)"})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pBind, -1);
		std::string text;
		// Without a readable file the type is 0, and text that does not begin with a number gives
		// 0 too.
		pBind->serverType = vexo::read_file(kServerType, text) ? std::atoi(text.c_str()) : 0;
		return 0;
	});
}

extern "C" int VEXOLDAPBind(const char *szSsl, const char *szServer, const char *szBaseDN, const char *szBindDN,
			    const char *szPassword)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOLDAPBind", {vexo::os::arg(szSsl), vexo::os::arg(szServer),
								      vexo::os::arg(szBaseDN), vexo::os::arg(szBindDN),
								      secret_arg(szPassword)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(one_line(szSsl) && one_line(szServer) && *szServer && one_line(szBaseDN) &&
				     one_line(szBindDN) && one_line(szPassword),
			     -1);
		const std::string uri = std::string(std::strcmp(szSsl, "yes") == 0 ? "ldaps://" : "ldap://") + szServer;
		// Each conf_set reads and rewrites the file, and the chain stops at the first failure with
		// the earlier keys already stored. An empty ssl value is written as no.
		if (!conf_set("uri", uri.c_str()) || !conf_set("base", szBaseDN) || !conf_set("ssl", *szSsl ? szSsl : "no") ||
		    !conf_set("binddn", szBindDN))
			return -1;
		// Mode 0600 keeps a newly made password file readable by its owner alone.
		if (!write_lines(kSecret, {szPassword}, 0600))
			return -1;
		// The daemon: its pid file names the appliance's first process, which always lives.
		if (!write_lines(kPidFile, {"1"}, 0644))
			return -1;
		// Set last, so a failure in the configuration, password or pid file returns before the
		// appliance is marked as bound.
		return VLIBCINFOSetKeyValue("ldapbinded", "yes") == 0 ? 0 : -1;
	});
}

extern "C" int VEXOLDAPUnBind(void)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXOLDAPUnBind", {})) {
			VERR(code);
			return -1;
		}
		// A file that is already gone counts as removed, so unbinding twice succeeds. If the pid
		// file cannot be removed, the password file is not tried. The daemon's configuration keeps
		// its keys.
		if ((::unlink(kPidFile) != 0 && errno != ENOENT) || (::unlink(kSecret) != 0 && errno != ENOENT)) {
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		return VLIBCINFOSetKeyValue("ldapbinded", "no") == 0 ? 0 : -1;
	});
}

extern "C" int VEXOLDAPSetSMBSupportLdapsam(void)
{
	// Both ldapsam here and pam below make VEXOLDAPIsSMBSupportEnable answer 1. They share one
	// key, so the last setter called decides.
	return smb_support_set("VEXOLDAPSetSMBSupportLdapsam", "ldapsam");
}

extern "C" int VEXOLDAPSetSMBSupportPAM(void)
{
	return smb_support_set("VEXOLDAPSetSMBSupportPAM", "pam");
}

extern "C" int VEXOLDAPSetSMBSupportDisable(void)
{
	// Stores a word instead of removing the key; the reader takes anything but its two known words
	// as off.
	return smb_support_set("VEXOLDAPSetSMBSupportDisable", "no");
}
