// The NFS server's settings, its use of Kerberos and its key table.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "journal/journal.h"
#include "text/text.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexoos/nfs.h"

namespace {

// Holds one key="value" line per setting, shared by the getter, the setter and the Kerberos query.
constexpr char kNfsState[] = "/var/lib/vexoos/nfs";
constexpr char kKeytab[] = "/etc/nfs/krb5.keytab";

// Ties a key in the state file to an integer member, so reading and writing walk the same table
// and a new integer setting needs one row.
struct IntKey {
	const char *key;
	int VEXONFS_CONF::*field;
};
constexpr IntKey kInts[] = {
	{"read_size", &VEXONFS_CONF::readSize},     {"write_size", &VEXONFS_CONF::writeSize},
	{"v4", &VEXONFS_CONF::v4Enable},            {"def_unix", &VEXONFS_CONF::defUnixEnable},
	{"statd_port", &VEXONFS_CONF::statdPort},   {"nlm_port", &VEXONFS_CONF::nlmPort},
	{"custom_port", &VEXONFS_CONF::customPortEnable},
};

// The key's value; "" when the file or the key is missing, false on a read failure.
bool state_value(const char *key, char *buf, int size)
{
	// Cleared first, so the early return for a missing file leaves an empty string.
	buf[0] = '\0';
	struct stat st;
	// A failed stat is taken as "no settings yet". Testing it here keeps that case apart from a
	// negative result below, which is a real read failure.
	if (::stat(kNfsState, &st) != 0)
		return true;
	return VLIBCFileGetKeyValue(kNfsState, key, buf, size, 0) >= 0;
}

} // namespace

extern "C" int VEXONFSConfGet(VEXONFS_CONF *pConf)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXONFSConfGet", {})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(pConf, -1);
		*pConf = VEXONFS_CONF{};
		// Defaults must be set before the loop, which overwrites a field only when its key has a
		// value. With no state file both sizes stay 8192 and the other integers stay 0.
		pConf->readSize = pConf->writeSize = 8192;
		char value[64];
		for (const IntKey &k : kInts) {
			if (!state_value(k.key, value, sizeof value))
				return -1;
			// An empty value keeps the default; text that is not a number becomes 0 through atoi.
			if (value[0])
				pConf->*k.field = std::atoi(value);
		}
		// Read straight into the caller's struct, bounded by the field's size; a missing key
		// leaves it empty.
		return state_value("principal", pConf->szPrincipal, sizeof pConf->szPrincipal) ? 0 : -1;
	});
}

extern "C" int VEXONFSConfSet(const VEXONFS_CONF *pConf)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXONFSConfSet", {})) {
			VERR(code);
			return -1;
		}
		// memchr comes first because it proves the fixed array has a terminator; the later steps
		// treat it as a C string.
		VCHECK_PARAM(pConf && ::memchr(pConf->szPrincipal, '\0', sizeof pConf->szPrincipal) &&
				     vexo::os::plain_text(pConf->szPrincipal),
			     -1);
		::mkdir("/var/lib/vexoos", 0755);
		// A readSize of 8192 is stored as read_size="8192", the form that VEXONFSConfGet reads
		// back.
		for (const IntKey &k : kInts)
			if (VLIBCFileSetKeyValue(kNfsState, k.key, std::to_string(pConf->*k.field).c_str(), "%s=\"%s\"\n") < 0)
				return -1;
		return VLIBCFileSetKeyValue(kNfsState, "principal", pConf->szPrincipal, "%s=\"%s\"\n") < 0 ? -1 : 0;
	});
}

extern "C" int VEXONFSSupportKerberos(void)
{
	return vexo::guard(0, [&] {
		if (vexo::os::enter("VEXONFSSupportKerberos", {}))
			return 0;
		char value[8];
		// Anything but an exact "yes" counts as no support, including a missing file, a missing
		// key and a read failure.
		return state_value("kerberos", value, sizeof value) && std::strcmp(value, "yes") == 0 ? 1 : 0;
	});
}

extern "C" int VEXONFSKeytabImport(const char *szPath)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXONFSKeytabImport", {vexo::os::arg(szPath)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szPath, -1);
		std::string bytes;
		// The source is read whole before the rewrite begins, so a bad path leaves the present key
		// table alone.
		if (!vexo::read_file(szPath, bytes)) {
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		::mkdir("/etc/nfs", 0755);
		vexo::Rewrite out;
		// Mode 0600, because a key table holds the secret keys of the service's principals.
		if (!out.begin(kKeytab) || !out.write(bytes) || !out.commit(::getuid(), ::getgid(), 0600)) {
			VERR(out.error() ? out.error() : VLIBC_ERR_WRITE);
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXONFSKeytabRemove(void)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXONFSKeytabRemove", {})) {
			VERR(code);
			return -1;
		}
		// A key table that is already gone counts as removed, so a repeated call also returns 0.
		if (::unlink(kKeytab) != 0 && errno != ENOENT) {
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		return 0;
	});
}
