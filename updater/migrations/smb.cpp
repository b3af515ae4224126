// The SMB service (its password file, the protocol level of smb.conf, its state databases) and
// the account and host sources of the name-service switch.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>

#include "migrations/lines.h"
#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexocore/szhash.h"
#include "vexosdk/net.h"
#include "vexosdk/nss.h"

namespace {

// Edits the SMB and name-service settings in place, with negative results for failures. Two steps
// share the enable_smb2 key of kInfo: EnableSmb2Default writes "no" when the key is absent, and
// Smb2MaxProtocolSet turns the key into the protocol level of smb.conf. Their order therefore
// decides whether a missing key ends as NT1 or leaves smb.conf alone. UpdateSmbConfMaxProtocol
// takes that same level out of both smb.conf files, so running it after Smb2MaxProtocolSet would
// undo that step.
constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kInfoFormat[] = "%s=\"%s\"\n";
constexpr char kSmbPasswd[] = "/usr/vexo/etc/private/smbpasswd";
constexpr char kSmbConf[] = "/usr/vexo/etc/smb.conf";
constexpr char kSmbConfDefaults[] = "/usr/vexo/etc.defaults/smb.conf";
constexpr char kNsswitch[] = "/etc/nsswitch.conf";
constexpr char kMaxProtocol[] = "max protocol";
constexpr char kEnableSmb2[] = "enable_smb2";
constexpr char kSambaLib[] = "/var/lib/samba";
// Accounts below this uid are the system's own and have no SMB password.
constexpr unsigned long kFirstUserUid = 1024;

// A string hash that may be replaced while it grows, freed at the end.
struct OwnedHash {
	VLIBSZHASH *hash = VLIBCSzHashAlloc(1024);
	OwnedHash() = default;
	// A copy would hold the same pointer, and both destructors would free it.
	OwnedHash(const OwnedHash &) = delete;
	OwnedHash &operator=(const OwnedHash &) = delete;
	~OwnedHash()
	{
		if (hash)
			VLIBCSzHashFree(hash);
	}
};

// Whether a line of the SMB password file is the entry of a system account: not a comment nor
// blank, and its second field a uid below 1024 ending at the next colon.
bool SystemAccountEntry(std::string_view line)
{
	const size_t first = line.find_first_not_of(" \t");
	if (first == std::string_view::npos || line[first] == '#' || line[first] == '\n' || line[first] == '\r')
		return false;
	// Without a colon there is no uid field, so a malformed line does not match and the filter
	// keeps it.
	const size_t colon = line.find(':');
	if (colon == std::string_view::npos)
		return false;
	size_t i = colon + 1;
	unsigned long uid = 0;
	// Leaving at 1024 also bounds the sum: uid is at most 1023 before each multiplication, so a
	// long run of digits cannot overflow it. "1023:" goes through 1, 10, 102 and 1023 and matches;
	// "1024:" is rejected at its last digit.
	for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; i++) {
		uid = uid * 10 + static_cast<unsigned long>(line[i] - '0');
		if (uid >= kFirstUserUid)
			return false;
	}
	// At least one digit and then a colon are required: "name::", "name:x:" and an unterminated
	// "name:12" do not match.
	return i > colon + 1 && i < line.size() && line[i] == ':';
}

// Copies the password file line by line into a temporary file, leaving out what SystemAccountEntry
// matches, and then puts the copy in the original's place. A return before the commit leaves the
// original as it was.
int SmbPasswdFilter()
{
	std::unique_ptr<FILE, int (*)(FILE *)> in(std::fopen(kSmbPasswd, "re"), std::fclose);
	if (!in)
		return -1;
	// Taken from the open stream, so that the owner and mode handed to the commit belong to the
	// very file being read.
	struct stat st;
	if (::fstat(::fileno(in.get()), &st) != 0)
		return -1;
	vexo::Rewrite out;
	if (!out.begin(kSmbPasswd)) {
		VLOG_ERR("mkstemp tmpfile failed, %m");
		return -1;
	}
	updt::LineBuffer buf;
	ssize_t n;
	bool logged = false;
	while ((n = ::getline(&buf.text, &buf.cap, in.get())) > 0) {
		const std::string_view line(buf.text, static_cast<size_t>(n));
		// The order of the tests matters: a system entry is dropped before any write is tried, and
		// after the first logged failure later ones stay silent while the loop runs on.
		if (SystemAccountEntry(line) || out.write(line) || logged)
			continue;
		// The entry's name only: the rest of the line holds its password hashes.
		logged = true;
		const std::string name(line.substr(0, line.find(':')));
		VLOG_ERR("fputs failed (%m) %s", name.c_str());
	}
	// getline returns -1 both at the end of the file and on an error; only ferror tells them
	// apart. A commit after a read error would replace the file with a shortened copy.
	if (std::ferror(in.get())) {
		const int err = errno;
		VLOG_ERR("read smbpasswd failed (%m) %d", err);
		return -1;
	}
	in.reset();
	const std::string temp = out.temp_path(); // the commit forgets it on a failure
	// The mask keeps the permission, set-id and sticky bits and drops the file type that st_mode
	// also carries.
	if (!out.commit(st.st_uid, st.st_gid, st.st_mode & 07777)) {
		const int err = errno;
		if (out.error() == VLIBC_ERR_RENAME)
			VLOG_ERR("rename [%s] to [%s] failed (%m)", temp.c_str(), kSmbPasswd);
		else
			VLOG_ERR("write [%s] failed (%m) %d", temp.c_str(), err);
		return -1;
	}
	return 0;
}

int EnableSmb2Default()
{
	char value[32];
	const int got = VLIBCFileGetKeyValue(kInfo, kEnableSmb2, value, sizeof value, 0);
	if (got < 0)
		return got;
	// Zero is taken as "key absent"; a positive result means that a choice is already stored, and
	// it stays.
	if (got == 0)
		VLIBCFileSetKeyValue(kInfo, kEnableSmb2, "no", kInfoFormat);
	return 0;
}

int SambaLibDirMove()
{
	if (VLIBCExec("/bin/mkdir", "-p", kSambaLib, nullptr, nullptr) != 0) {
		VLOG_ERR("failed to mkdir /var/lib/samba [%m]" VERR_FMT, VERR_ARGS);
		return -1;
	}
	for (const char *db : {"winbindd_idmap.tdb", "account_policy.tdb", "group_mapping.tdb", "registry.tdb",
			       "share_info.tdb"}) {
		const std::string from = std::string("/var/run/") + db;
		// Each database is tried together with its backup, for example /var/run/registry.tdb and
		// /var/run/registry.tdb.bkp. Absent files are passed over, so a run after a partial
		// failure picks up what is left.
		for (const std::string &path : {from, from + ".bkp"}) {
			if (!VLIBCFileExist(path.c_str()))
				continue;
			if (VLIBCExec("/bin/mv", "-f", path.c_str(), "/var/lib/samba/", nullptr) != 0) {
				VLOG_ERR("[%s] already exists. Failed to Relocate." VERR_FMT, path.c_str(), VERR_ARGS);
				return -1;
			}
		}
	}
	return 0;
}

int Smb2MaxProtocolSet()
{
	char value[1024];
	const int got = VLIBCFileGetKeyValue(kInfo, kEnableSmb2, value, sizeof value, 0);
	if (got < 0) {
		VLOG_ERR("VLIBCFileGetKeyValue %s failed", kEnableSmb2);
		return got;
	}
	if (got == 0) {
		VLOG_ERR("enable_smb2 has already gone, pass");
		return 0;
	}
	const char *protocol;
	// A key that is present but empty counts as "yes".
	if (value[0] == '\0' || std::strcmp(value, "yes") == 0) {
		protocol = "SMB2_10";
	} else if (std::strcmp(value, "no") == 0) {
		protocol = "NT1";
	} else {
		VLOG_ERR("Unexpect value for %s: %s", kEnableSmb2, value);
		return -1;
	}
	if (VLIBCFileSetSectionValue(kSmbConf, "global", kMaxProtocol, protocol, "%s = %s \n") != 0) {
		VLOG_ERR("Failed to set %s: %s", kMaxProtocol, protocol);
		return -1;
	}
	return 0;
}

} // namespace

int RemoveSmbMaxProtocol(const char *szFile)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szFile, -1);
		OwnedHash global;
		if (!global.hash) {
			VLOG_ERR("Failed to alloc hash, (%m)" VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (VLIBCFileGetSection(szFile, "global", &global.hash) < 0) {
			VLOG_ERR("VLIBCFileGetSection(%s, %s) fail (%m)" VERR_FMT, szFile, "global", VERR_ARGS);
			return -1;
		}
		// Without the key the file is not rewritten at all, which keeps its layout.
		if (!VLIBCSzHashGetValue(global.hash, kMaxProtocol))
			return 0;
		if (!VLIBCSzHashRemoveKey(global.hash, kMaxProtocol)) {
			VLOG_ERR("Fail to VLIBCSzHashRemoveKey(%s) for [%s = %s]" VERR_FMT, kMaxProtocol, "smb2", szFile,
				 VERR_ARGS);
			return -1;
		}
		// Success is exactly 1 here, unlike the calls whose success is 0.
		if (VLIBCFileSetSection(szFile, "global", nullptr, global.hash, "\t%s=%s\n") != 1) {
			VLOG_ERR("Fail to VLIBCFileSetSection(%s, %s) for adding 'admin users'" VERR_FMT, szFile, "global",
				 VERR_ARGS);
			return -1;
		}
		return 0;
	});
}

int UpdateSmbPasswd()
{
	return vexo::guard(-1, SmbPasswdFilter);
}

int UpdateDomainDNS()
{
	return vexo::guard(-1, [] {
		// The DNS server a domain join chose becomes the appliance's own; the key goes either way.
		char dns[32];
		int rc = 0;
		// A failure to set the server is returned, yet the key is still removed, so a later run
		// finds nothing to apply.
		if (VLIBCFileGetKeyValue(kInfo, "domain_dns", dns, sizeof dns, 0) > 0)
			rc = VEXONetDNSSet(dns);
		VLIBCFileRemoveKey(kInfo, "domain_dns");
		return rc;
	});
}

int UpdateNsswitchConf()
{
	return vexo::guard(-1, [] {
		// LDAP takes precedence: the domain key is looked at only when ldapbinded is not "yes".
		// With neither set, the file stays untouched.
		if (VLIBCFileCheckKeyValue(kInfo, "ldapbinded", "yes", 0) == 1) {
			if (VEXOLDAPNssSwitch(1) < 0) {
				VLOG_ERR("Failed to set ldap to [%s]", kNsswitch);
				return -1;
			}
		} else if (VLIBCFileCheckKeyValue(kInfo, "domainjoined", "yes", 0) == 1) {
			if (VEXOWinNssSwitch(1) < 0) {
				VLOG_ERR("Failed to set winbind to [%s]", kNsswitch);
				return -1;
			}
		}
		return 0;
	});
}

int UpdateSmbConfMaxProtocol()
{
	// Both files, whatever the first one gave.
	const int defaults = RemoveSmbMaxProtocol(kSmbConfDefaults);
	const int conf = RemoveSmbMaxProtocol(kSmbConf);
	return defaults < 0 || conf < 0 ? -1 : 0;
}

int UpdateEnableSmb2()
{
	return vexo::guard(-1, EnableSmb2Default);
}

int UpdateSambaLibDir()
{
	return vexo::guard(-1, SambaLibDirMove);
}

int UpdateSmb2MaxProtocol()
{
	return vexo::guard(-1, Smb2MaxProtocolSet);
}

int UpdateNsswitchHosts()
{
	return vexo::guard(-1, [] {
		return VLIBCFileReplaceLine(kNsswitch, "hosts:      files dns", "hosts:      files dns wins", 1) < 0 ? -1
														  : 0;
	});
}
