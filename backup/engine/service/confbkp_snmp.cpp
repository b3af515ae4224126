// The SNMP agent of the configuration backup. The engine writes the agent's file itself: while
// SNMP is enabled the live file holds the full configuration and ".bak" a copy of it; while it
// is disabled the live file holds only the local community line and ".bak" the configuration.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "service/config_kv.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexo/unique_fd.hpp"
#include "vexobackup/confbkp_netservice.h"
#include "vexocore/file.h"
#include "vexocore/info.h"
#include "vexocore/lock.h"
#include "service_record.hpp"

namespace kv = vexo::confbkp::kv;

namespace {

constexpr const char kLive[] = "/usr/vexo/etc/snmpd.conf";
constexpr const char kBak[] = "/usr/vexo/etc/snmpd.conf.bak";
// Stands in the same directory as kBak, so the rename that ends an import stays within one file
// system and swaps the backup in one step.
constexpr const char kTmp[] = "/usr/vexo/etc/snmpd.conf.tmp";
// Counted in bytes after trimming: a value of 1023 passes and one of 1024 fails the import.
constexpr std::size_t kMaxValue = 1023;

// A community of the model's settings: the agent's local one, or the default of a system that
// has no configuration yet. A model that does not set it has the built-in community, fallback.
std::string community_setting(const char *key, const char *fallback)
{
	char value[128] = "";
	// A failed read, a missing key and an empty value all end in the fallback, so the caller never
	// gets an empty community from the settings.
	if (VLIBCFileGetKeyValue("/etc.defaults/vexoinfo.conf", key, value, sizeof value, 0) <= 0)
		return fallback;
	return value;
}

// The line every file the engine writes begins with.
std::string local_line()
{
	// A setting of "abc" gives "rocommunity abc localhost". parse_file recognises the line by
	// comparing it with this same text, so both sides must keep using this function; otherwise the
	// line would be read as a community named "abc localhost".
	return "rocommunity " + community_setting("snmp_local_community", "qmtr") + " localhost";
}

std::string trimmed(const char *text)
{
	// The text must not be null; write_tmp tests each pointer before it gets here.
	std::string s = text;
	const std::size_t b = s.find_first_not_of(" \t");
	// Without this return a text of blanks alone would call substr with npos, which throws.
	if (b == std::string::npos)
		return "";
	// For "  Rack 4 " b is 2 and the last other character is at 7, so 7 - 2 + 1 = 6 characters
	// remain: "Rack 4". Inner blanks stay.
	return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// No line break nor any other control character: each text is one line of the agent's file,
// and a line break would add directives.
bool one_line(const char *text)
{
	// A null text passes, since it stands for a setting that is not there. The bytes are read as
	// unsigned because the bytes of UTF-8 letters, 0x80 and up, could otherwise be negative and
	// count as control characters.
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); p && *p; p++)
		if (*p < 0x20 || *p == 0x7F)
			return false;
	return true;
}

// The agent's settings of the file at path into the record. false when it cannot be read.
bool parse_file(const char *path, CONFBKP_SNMP &s)
{
	std::string text;
	if (!vexo::read_file(path, text))
		return false;
	const std::string local = local_line();
	for (const std::string &line : vexo::split_lines(text)) {
		// The engine adds this line itself, so it must not enter the backup as the user's
		// community.
		if (line == local)
			continue;
		if (line.rfind("createuser", 0) == 0) {
			char account[1024], password[1024];
			// Each width leaves one byte of the 1024 for the terminator. Both words must be found,
			// so "createuser admin MD5" without a password sets neither field.
			if (std::sscanf(line.c_str(), "createuser %1023s MD5 %1023s", account, password) == 2) {
				kv::set_text(&s.szV3Account, account);
				kv::set_text(&s.szV3Password, password);
			}
			continue;
		}
		// Splits at the first blank only: "sysLocation Room 4 east" gives the word "sysLocation"
		// and the rest "Room 4 east".
		const std::size_t blank = line.find(' ');
		if (blank == std::string::npos)
			continue;
		const std::string word = line.substr(0, blank);
		const char *rest = line.c_str() + blank + 1;
		// The words are compared whole, so "rocommunity6" and "rouser" match no branch. Nothing is
		// lost, as write_tmp derives both lines again from the community and the account.
		if (word == "rocommunity")
			kv::set_text(&s.szRocommunity, rest);
		else if (word == "sysName")
			kv::set_text(&s.szName, rest);
		else if (word == "sysLocation")
			kv::set_text(&s.szLocation, rest);
		else if (word == "sysContact")
			kv::set_text(&s.szContact, rest);
	}
	return true;
}

// Writes the temporary configuration: 0, or -1 after its message.
int write_tmp(const CONFBKP_SNMP &s, std::string &content)
{
	// O_TRUNC empties a file left by an earlier run, and O_NOFOLLOW makes the open fail if the
	// path is a symbolic link.
	vexo::UniqueFd fd(::open(kTmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
	// The mode given to open counts only for a new file, so fchmod also narrows one that already
	// existed. The text can hold the SNMPv3 password.
	if (fd.get() < 0 || ::fchmod(fd.get(), 0600) != 0) {
		CONFBKP_ERR("Failed to save info to snmpd.conf");
		return -1;
	}
	// Collects in content what has reached the file, so that replace_live can write the same text
	// without reading the temporary back.
	auto put = [&](const std::string &line, const char *message) {
		const std::string text = line + "\n";
		if (!vexo::write_all(fd.get(), text.data(), text.size())) {
			CONFBKP_ERR("%s", message);
			return false;
		}
		content += text;
		return true;
	};
	auto keyword = [&](const char *word, const char *value, const char *message) {
		const std::string v = trimmed(value);
		if (v.size() > kMaxValue) {
			CONFBKP_ERR("Failed to save info to snmpd.conf");
			return false;
		}
		return put(std::string(word) + " " + v, message);
	};
	if (!put(local_line(), "Failed to save info to snmpd.conf"))
		return -1;
	// One community becomes two lines, "rocommunity" for IPv4 and "rocommunity6" for IPv6. A null
	// community writes neither.
	if (s.szRocommunity && (!keyword("rocommunity", s.szRocommunity, "Failed to Cannot write rocommunity!") ||
				!keyword("rocommunity6", s.szRocommunity, "Failed to Cannot write rocommunity6")))
		return -1;
	if (s.szV3Account && s.szV3Password) {
		char line[2200];
		// This must stay the form parse_file scans. Two words of 1023 characters, the longest it
		// takes, make 11 + 1023 + 5 + 1023 = 2062 characters, which fits the buffer.
		std::snprintf(line, sizeof line, "createuser %s MD5 %s", s.szV3Account, s.szV3Password);
		// The first line only creates the account; "rouser" is what grants it read access.
		if (!put(line, "Failed to Cannot write the create user") ||
		    !keyword("rouser", s.szV3Account, "Failed to Cannot write the rouser"))
			return -1;
	}
	if ((s.szName && !keyword("sysName", s.szName, "Failed to Cannot write sysName!")) ||
	    (s.szContact && !keyword("sysContact", s.szContact, "Failed to Cannot write sysContact!")) ||
	    (s.szLocation && !keyword("sysLocation", s.szLocation, "Failed to Cannot write szLocation!")))
		return -1;
	// The data must be on disk before the file is renamed over the backup. Closing can report a
	// late write error, so its result counts too; release() gives up the descriptor so that it is
	// not closed twice.
	if (::fsync(fd.get()) != 0 || ::close(fd.release()) != 0) {
		CONFBKP_ERR("Failed to save info to snmpd.conf");
		return -1;
	}
	return 0;
}

// Replaces the live file with content through a temporary beside it.
bool replace_live(const std::string &content)
{
	vexo::Rewrite out;
	return out.begin(kLive) && out.write(content) && out.commit(::getuid(), ::getgid(), 0600);
}

// Checks the texts first, then sets the run key, writes the files and renames the temporary to
// ".bak" last. With SNMP off the configuration goes only into the temporary, and the live file is
// cut to the local line.
int snmp_import(const CONFBKP_SNMP &s)
{
	for (const char *text : {s.szRocommunity, s.szV3Account, s.szV3Password, s.szName, s.szLocation, s.szContact})
		if (!one_line(text)) {
			CONFBKP_ERR("Failed to save info to snmpd.conf");
			return -1;
		}
	// A blank would split the account line into other words: refused before any file changes.
	if (s.szV3Account && s.szV3Password && (std::strchr(s.szV3Account, ' ') || std::strchr(s.szV3Password, ' '))) {
		CONFBKP_ERR("Failed to Cannot write conf");
		return -1;
	}
	// Stored as "yes" or "no"; the export compares the same key with "yes" to choose the file it
	// reads.
	if (VLIBCINFOSetKeyValue("runsnmpd", kv::yes_no(s.isEnableSNMP)) != 0) {
		CONFBKP_ERR("Failed to set vexoinfo for snmpd!");
		return -1;
	}
	// Without the lock the import ends before any of the agent's files is touched.
	if (VLIBCFileLock(VLIBC_LOCK_SNMP | VLIBC_LOCK_EX_NB, 5) != 0) {
		CONFBKP_ERR("Failed to Cannot lock snmp!");
		return -1;
	}
	// held makes the explicit release and the destructor unlock only once between them. The
	// destructor covers the case that building a string throws while the lock is held.
	struct Unlock {
		bool held = true;
		void release()
		{
			if (held)
				VLIBCFileUnlock(VLIBC_LOCK_SNMP);
			held = false;
		}
		~Unlock() { release(); }
	} lock;
	std::string content;
	int rc = 0;
	if (!s.isEnableSNMP) {
		vexo::Rewrite out;
		if (!out.begin(kLive)) {
			CONFBKP_ERR("Failed to Cannot open SNMPCONF!");
			rc = -1;
		} else if (!out.write(local_line() + "\n") || !out.commit(::getuid(), ::getgid(), 0600)) {
			CONFBKP_ERR("Failed to Cannot write SNMPCONF!");
			rc = -1;
		}
	}
	// Runs whether SNMP is on or off, because ".bak" is renewed from the temporary in both cases.
	if (rc == 0)
		rc = write_tmp(s, content);
	lock.release();
	if (rc != 0)
		return -1;
	// Comes before the rename, so when the live file cannot be replaced the previous ".bak" stays
	// as it was.
	if (s.isEnableSNMP && !replace_live(content)) {
		CONFBKP_ERR("Failed to Cannnot copy the snmpdconf!");
		return -1;
	}
	if (::rename(kTmp, kBak) != 0) {
		CONFBKP_ERR("Failed to Cannnot link the snmpdconf!");
		return -1;
	}
	return 0;
}

} // namespace

// Frees the texts and sets them to null, so a second call on the same record does no harm. The
// enable flag keeps its value.
extern "C" int VEXOConfbkpSNMPDestory(CONFBKP_SNMP *pSnmp)
{
	if (!pSnmp) {
		CONFBKP_ERR("Bad parameter!");
		return -1;
	}
	for (char **t : {&pSnmp->szRocommunity, &pSnmp->szV3Account, &pSnmp->szV3Password, &pSnmp->szName,
			 &pSnmp->szLocation, &pSnmp->szContact}) {
		std::free(*t);
		*t = nullptr;
	}
	return 0;
}

extern "C" int VEXOConfbkpSNMPQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_SNMP *pSnmp)
{
	if (kv::bad_args(pConfbkp, pSnmp))
		return -1;
	return vexo::guard(-1, [&] {
		// Frees what the record held before, so a caller must pass one that is zeroed or was
		// filled earlier, never uninitialised memory.
		VEXOConfbkpSNMPDestory(pSnmp);
		*pSnmp = CONFBKP_SNMP{};
		CONFBKP_SNMP &s = *pSnmp;
		// The key names must equal those the export writes, including the spelling "SNMP_Nname"; a
		// key that matches no branch is ignored.
		const int rc = kv::query(pConfbkp, "SNMP_", kv::BadRow::Plain, [&](const std::string &key, const char *value) {
			if (key == "SNMP_isEnableSNMP")
				s.isEnableSNMP = kv::to_int(value);
			else if (key == "SNMP_V1V2cRocommunity")
				kv::set_text(&s.szRocommunity, value);
			else if (key == "SNMP_V3Account")
				kv::set_text(&s.szV3Account, value);
			else if (key == "SNMP_V3Password")
				kv::set_text(&s.szV3Password, value);
			else if (key == "SNMP_Nname")
				kv::set_text(&s.szName, value);
			else if (key == "SNMP_Location")
				kv::set_text(&s.szLocation, value);
			else if (key == "SNMP_Contact")
				kv::set_text(&s.szContact, value);
		});
		// A failed query leaves no half-filled texts for the caller to free.
		if (rc != 0)
			VEXOConfbkpSNMPDestory(pSnmp);
		return rc;
	});
}

extern "C" int VEXOConfbkpSNMPExport(VEXO_CONFBKP *pConfbkp)
{
	// The conditional keeps a null pConfbkp from being dereferenced before bad_args has seen it.
	if (kv::bad_args(pConfbkp, pConfbkp ? pConfbkp->pDb : nullptr))
		return -1;
	return vexo::guard(-1, [&] {
		CONFBKP_SNMP s{};
		// Frees the texts on each return below and when something throws; the zeroed record makes
		// that valid even before a text is set.
		struct Release {
			CONFBKP_SNMP *p;
			~Release() { VEXOConfbkpSNMPDestory(p); }
		} release{&s};
		s.isEnableSNMP = kv::check_key("/etc/vexoinfo.conf", "runsnmpd", "yes") == 1;
		// With SNMP off the live file has only the local line, which parse_file skips, so the
		// settings must come from ".bak".
		if (s.isEnableSNMP) {
			if (!parse_file(kLive, s)) {
				CONFBKP_ERR("Fail to get szSNMPEnabled error!");
				return -1;
			}
		} else if (kv::file_exists(kBak) == 1) {
			if (!parse_file(kBak, s)) {
				CONFBKP_ERR("Fail to get szSNMPEnabled error!");
				return -1;
			}
		} else {
			kv::set_text(&s.szRocommunity, community_setting("snmp_default_community", "vernal").c_str());
		}
		std::vector<kv::Row> rows = {{"SNMP_isEnableSNMP", s.isEnableSNMP}};
		const struct {
			const char *key;
			const char *value;
		} texts[] = {{"SNMP_V1V2cRocommunity", s.szRocommunity}, {"SNMP_V3Account", s.szV3Account},
			     {"SNMP_V3Password", s.szV3Password},        {"SNMP_Nname", s.szName},
			     {"SNMP_Location", s.szLocation},            {"SNMP_Contact", s.szContact}};
		// A null text gets no row. On import its field then stays null and write_tmp leaves out
		// the line.
		for (const auto &t : texts)
			if (t.value)
				rows.push_back({t.key, t.value});
		if (kv::insert(pConfbkp, rows) != 0) {
			CONFBKP_ERR("Cannot set the ConfSnmp.");
			CONFBKP_ERR("Fail to write into db");
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOConfbkpSNMPImport(VEXO_CONFBKP *pConfbkp)
{
	if (kv::bad_args(pConfbkp, pConfbkp ? pConfbkp->pDb : nullptr))
		return -1;
	return vexo::guard(-1, [&] {
		// snmp_import only reads the record; freeing its texts is left to the Destory function
		// passed beside it.
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpSNMPQuery, VEXOConfbkpSNMPDestory, "Failed to VEXOConfbkpSNMPQuery!",
					 "release resource fail!", snmp_import);
	});
}

namespace {

// Designated initialisers must follow the member order of ConfbkpService, or the record does not
// compile.
constexpr vexo::confbkp::ConfbkpService kSnmp = {
	.key = "snmp",
	.text = "tree:leaf_snmp",
	.rank = 180,
	.exportFn = VEXOConfbkpSNMPExport,
	.importFn = VEXOConfbkpSNMPImport,
	.logEvent = 0x12100125,
	.importRank = 160,
	.tree = vexo::confbkp::TreeGroup::Data,
	.list = VEXO::Backup::VEXOConfbkpSNMPList,
};
CONFBKP_SERVICE(kSnmp);

} // namespace
