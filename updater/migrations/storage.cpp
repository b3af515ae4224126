// The file services' settings (AFP, FTP, NFS, printing, iSCSI) and the external-disk warning
// thresholds, moved to the places and forms of the present release.
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <json-c/json.h>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "migrations/lines.h"
#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/run.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexocore/cipher.h"
#include "vexocore/szlist.h"
#include "vexosdk/lunbkp.h"
#include "vexosdk/share.h"

namespace {

// Carries the settings of the file services and the disk warning thresholds over to new keys,
// paths and formats. The public steps run their work inside vexo::guard and return 0 or -1;
// several log a failed detail and still return 0, so 0 does not prove that everything was moved.
// Steps that convert a whole file work in stages: the chroot step writes its rules before it
// deletes the old list, and the iSCSI step edits a private copy that it renames over the target at
// the end. The threshold rotation and the iSCSI ciphering leave no mark of having run, and a
// repeated run would transform the values again.
constexpr char kInfo[] = "/etc/vexoinfo.conf";
constexpr char kInfoFormat[] = "%s=\"%s\"\n";

// Moves three thresholds one place along: usb gets the sdcard value, sdcard the esata value and
// esata the usb value. A missing or unreadable key counts as "0.01".
int RotateWarnings(const char *usbKey, const char *sdKey, const char *esataKey)
{
	// The parameter is a reference to an array, so sizeof gives 32 and not the size of a pointer.
	// The default is written again after a failed lookup, because the call had the buffer in its
	// hands.
	auto read = [](const char *key, char (&value)[32]) {
		std::snprintf(value, sizeof value, "%s", "0.01");
		if (VLIBCFileGetKeyValue(kInfo, key, value, sizeof value, 0) <= 0) {
			std::snprintf(value, sizeof value, "%s", "0.01");
			VLOG_ERR("Failed to get key %s from file %s.", key, kInfo);
		}
	};
	auto write = [](const char *key, const char *value) {
		if (VLIBCFileSetKeyValue(kInfo, key, value, kInfoFormat) < 0) {
			VLOG_ERR("Failed to Set key %s to file %s.", key, kInfo);
			return false;
		}
		return true;
	};
	char usb[32], sd[32], esata[32];
	// The usb and sdcard values must both be in memory before the first write, since that write
	// overwrites usb, which esata needs last. Starting from usb 0.1, sdcard 0.2 and esata 0.3, the
	// result is usb 0.2, sdcard 0.3 and esata 0.1.
	read(usbKey, usb);
	read(sdKey, sd);
	if (!write(usbKey, sd))
		return -1;
	// Still the old value: only the usb key has been written so far. If one of the next writes
	// fails, the earlier ones stay in place.
	read(esataKey, esata);
	if (!write(sdKey, esata) || !write(esataKey, usb))
		return -1;
	return 0;
}

bool IsDir(const char *path)
{
	struct stat st;
	return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// An absent source counts as done, which lets a step be repeated after a partial move. rename
// replaces an existing target, and it fails when the two paths lie on different file systems.
int MoveIfPresent(const char *from, const char *to)
{
	if (!VLIBCFileExist(from))
		return 0;
	if (std::rename(from, to) != 0) {
		VLOG_ERR("failed to move %s [%m]", from);
		return -1;
	}
	return 0;
}


constexpr char kFtpChroot[] = "/usr/vexo/etc/ftpchroot.conf";
constexpr char kFtpChrootRule[] = "/usr/vexo/etc/ftpchrootrule.conf";

// The rule lines of one chrooted user from what the user tool prints for it: the fourth field
// of every line that mentions "uid", its first "[" turned into "user:" and its first "]" into
// ":/home". Nothing for a user the tool does not know.
std::string ChrootRules(std::string_view answer)
{
	std::string rules;
	while (!answer.empty()) {
		// On a last line without a newline, end is npos: substr then takes the whole rest, and the
		// prefix removal empties answer, which ends the loop.
		const size_t end = answer.find('\n');
		const std::string_view line = answer.substr(0, end);
		answer.remove_prefix(end == std::string_view::npos ? answer.size() : end + 1);
		if (line.find("uid") == std::string_view::npos)
			continue;
		std::string_view rest = line, field;
		// Each round skips blanks and cuts one field, so field holds the fourth after the loop. A
		// line with fewer fields leaves it empty and gives no rule. In "User uid : [1026]" the
		// fourth field is "[1026]", which becomes "user:1026:/home".
		for (int i = 0; i < 4; i++) {
			const size_t from = rest.find_first_not_of(" \t");
			if (from == std::string_view::npos) {
				field = {};
				break;
			}
			rest.remove_prefix(from);
			// find_first_of gives npos when the field reaches the end of the line; min brings that
			// down to the length, as remove_prefix must not go beyond it.
			const size_t to = std::min(rest.find_first_of(" \t"), rest.size());
			field = rest.substr(0, to);
			rest.remove_prefix(to);
		}
		if (field.empty())
			continue;
		std::string rule(field);
		if (const size_t open = rule.find('['); open != std::string::npos)
			rule.replace(open, 1, "user:");
		if (const size_t close = rule.find(']'); close != std::string::npos)
			rule.replace(close, 1, ":/home");
		rules += rule + "\n";
	}
	return rules;
}

// Asks the user tool about each name in the old list and appends the resulting rules to the new
// file. Only a list that cannot be opened gives -1; a user without rules is skipped, and a failed
// write is logged.
int FtpChrootConvert()
{
	std::unique_ptr<FILE, int (*)(FILE *)> in(std::fopen(kFtpChroot, "re"), std::fclose);
	if (!in) {
		VERR(VLIBC_ERR_OPEN);
		VLOG_ERR("Failed to open [%s]" VERR_FMT, kFtpChroot, VERR_ARGS);
		return -1;
	}
	updt::LineBuffer buf;
	ssize_t n;
	while ((n = ::getline(&buf.text, &buf.cap, in.get())) > 0) {
		std::string name(buf.text, static_cast<size_t>(n));
		// The last line may lack its newline, so it is removed only when present.
		if (!name.empty() && name.back() == '\n')
			name.pop_back();
		if (name.empty() || name[0] == '#')
			continue;
		// The name is an argument of its own and passes through no shell, so blanks or special
		// characters in it keep their literal meaning.
		const char *const argv[] = {"/usr/vexo/sbin/vexouser", "-get", name.c_str(), nullptr};
		std::string answer;
		vexo::run_capture(argv[0], argv, answer, 64 * 1024);
		const std::string rules = ChrootRules(answer);
		if (rules.empty())
			continue;
		// Opened for each user in append mode, so the rules collect in the order of the list. The
		// file comes into being only with the first user that has rules.
		vexo::UniqueFd out(::open(kFtpChrootRule, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
		if (!out || !updt::WriteAll(out.get(), rules))
			VLOG_ERR("failed to write [%s] [%m]", kFtpChrootRule);
	}
	return 0;
}

// A raw string, so quotes and backslashes reach the shell unchanged. The script leaves with 0 when
// PG_VERSION is not 8.3; otherwise it starts the server, which pg_dumpall needs to connect to,
// dumps and stops it. sed then drops the statements that create or alter the role admin and hands
// its objects to postgres: "OWNER TO admin;" becomes "OWNER TO postgres;". The checksum is taken
// last, so it covers the edited dump.
constexpr char kPgDumpScript[] = R"(#!/bin/sh
_PGDATA=/var/services/pgsql
PGDATA=`/usr/bin/readlink ${_PGDATA}`
PREVMAJORVERSION=8.3
[ "`/bin/cat "${PGDATA}/PG_VERSION"`" != "${PREVMAJORVERSION}" ] && exit 0
/usr/vexo/etc.defaults/rc.d/S20pgsql.sh start
/usr/vexo/pgsql/bin/pg_dumpall -U admin --disable-triggers -f "${PGDATA}/pgsql-8.3.sql" > "${PGDATA}/pg_upgrade_dump.log" 2>&1
/usr/vexo/etc.defaults/rc.d/S20pgsql.sh stop
/bin/sed -i -e 's/^CREATE ROLE admin;$//g' -e 's/^ALTER ROLE admin .*;$//g' -e 's/OWNER = admin/OWNER = postgres/g' -e 's/OWNER TO admin;$/OWNER TO postgres;/g' -e 's/FROM admin;$/FROM postgres;/g' -e 's/TO admin;$/TO postgres;/g' "${PGDATA}/pgsql-8.3.sql"
/usr/vexo/bin/openssl md5 "${PGDATA}/pgsql-8.3.sql" 2>/dev/null | /usr/bin/awk '{print $2}' > "${PGDATA}/pgsql-8.3.sql.md5"
)";

int PgsqlDump()
{
	// Run by root: a fresh file of its own, never one that someone laid at a fixed name.
	char path[] = "/tmp/.@DDPGDUMP.sh.XXXXXX";
	vexo::UniqueFd fd(::mkostemp(path, O_CLOEXEC | O_NOFOLLOW));
	if (!fd) {
		VERR(VLIBC_ERR_OPEN);
		VLOG_ERR("failed to create script for upgrading PostgreSQL [%m]" VERR_FMT, VERR_ARGS);
		return -1;
	}
	// The steps stop at the first failure, and the result of close is part of the test because it
	// can report a late write error. release hands the descriptor over, so UniqueFd does not close
	// it a second time.
	const bool written = ::fchmod(fd.get(), 0700) == 0 && updt::WriteAll(fd.get(), kPgDumpScript) &&
			     ::close(fd.release()) == 0;
	int rc = 0;
	if (!written) {
		VERR(VLIBC_ERR_WRITE);
		VLOG_ERR("failed to create script for upgrading PostgreSQL [%m]" VERR_FMT, VERR_ARGS);
		rc = -1;
	} else if (VLIBCExec("/bin/sh", path, nullptr, nullptr, nullptr) != 0) {
		VLOG_ERR("failed to dump database [%m]" VERR_FMT, VERR_ARGS);
		rc = -1;
	}
	::unlink(path);
	// Reached after success and failure alike, with the script already removed; the returns above
	// happen only when no file was created.
	return rc;
}

constexpr char kIndexFolders[] = "/usr/vexo/etc/index_folder.conf";

using JsonPtr = std::unique_ptr<json_object, int (*)(json_object *)>;

// Brings the folder list up to date in two passes: the first clears the default flags and names
// the entries with known paths, the second adds the media folders that the first did not find.
int IndexFolders()
{
	JsonPtr list(json_object_from_file(kIndexFolders), json_object_put);
	// A file that is missing, unparsable or not an array is replaced by an empty list, which the
	// second pass can still fill.
	if (!list || !json_object_is_type(list.get(), json_type_array))
		list.reset(json_object_new_array());
	if (!list)
		return -1;
	struct Kind {
		const char *name, *path, *service;
		bool present;
	} kinds[] = {{"music", "/music", "/var/services/music", false},
		     {"photo", "/photo", "/var/services/photo", false},
		     {"video", "/video", "/var/services/video", false}};
	// The length is taken once; this loop changes entries but adds none.
	const size_t n = json_object_array_length(list.get());
	for (size_t i = 0; i < n; i++) {
		json_object *entry = json_object_array_get_idx(list.get(), i);
		json_object *def = nullptr;
		if (!json_object_is_type(entry, json_type_object) || !json_object_object_get_ex(entry, "default", &def) ||
		    !json_object_is_type(def, json_type_boolean))
			continue;
		// Adding under an existing key replaces the value and releases the old one, so def must
		// not be used from here on.
		json_object_object_add(entry, "default", json_object_new_boolean(0));
		json_object *path = nullptr;
		if (!json_object_object_get_ex(entry, "path", &path) || !json_object_is_type(path, json_type_string))
			continue;
		for (Kind &k : kinds)
			if (std::strcmp(json_object_get_string(path), k.path) == 0) {
				json_object_object_add(entry, "name", json_object_new_string(k.name));
				k.present = true;
			}
	}
	for (const Kind &k : kinds) {
		if (k.present)
			continue;
		char target[4096];
		// readlink writes no terminator, hence the byte held back for it. A service path that is
		// absent or no symbolic link gives -1, and its folder is not added.
		const ssize_t len = ::readlink(k.service, target, sizeof target - 1);
		if (len <= 0)
			continue;
		target[len] = '\0';
		char bin[4096];
		if (VEXOShareBinPathGet(target, bin, sizeof bin) != 0)
			continue;
		json_object *entry = json_object_new_object();
		if (!entry)
			return -1;
		json_object_object_add(entry, "name", json_object_new_string(k.name));
		json_object_object_add(entry, "path", json_object_new_string(k.path));
		json_object_object_add(entry, "default", json_object_new_boolean(0));
		// Comparing addresses sets exactly one of the three flags: the photo entry gets music
		// false, photo true and video false.
		for (const Kind &flag : kinds)
			json_object_object_add(entry, flag.name, json_object_new_boolean(&flag == &k));
		// The array takes over the reference to entry, so it is released together with list.
		json_object_array_add(list.get(), entry);
	}
	if (json_object_to_file_ext(kIndexFolders, list.get(), JSON_C_TO_STRING_PRETTY) != 0)
		VLOG_ERR("Write index_folder.conf failed");
	return 0;
}

constexpr char kISCSITarget[] = "/usr/vexo/etc/iscsi_target.conf";

// Replaces one stored secret of a target section by its ciphered form: false (logged) when it
// cannot be read, ciphered or stored.
bool ChapSecretCipher(const char *file, const char *section, const char *key, const char *what)
{
	char plain[64] = {};
	if (VLIBCFileGetSectionValue(file, section, key, plain, sizeof plain) != 0) {
		VLOG_ERR("failed to get %s password" VERR_FMT, what, VERR_ARGS);
		return false;
	}
	// The buffer for the ciphered form is as large as the one for the plain text; a false result
	// from the cipher ends the work before anything is stored, so the section keeps its old value.
	char stored[64] = {};
	if (!VLIBCryptSzEncrypt(plain, stored, sizeof stored)) {
		VLOG_ERR("failed to encrypt %s password" VERR_FMT, what, VERR_ARGS);
		return false;
	}
	if (VLIBCFileSetSectionValue(file, section, key, stored, "\t%s=%s\n") != 0) {
		VLOG_ERR("failed to set %s password" VERR_FMT, what, VERR_ARGS);
		return false;
	}
	return true;
}

int ChapCipher()
{
	// The copy holds the secrets in the clear: readable by root alone, beside the target.
	std::string temp = std::string(kISCSITarget) + ".XXXXXX";
	// mkostemp replaces the X characters inside temp itself, so the guard below must copy the
	// string after this call. A name beside the target also keeps the final rename within one
	// folder.
	vexo::UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
	if (!fd) {
		VERR(VLIBC_ERR_OPEN);
		VLOG_ERR("failed to copy target config file" VERR_FMT, VERR_ARGS);
		return -1;
	}
	// Removes the copy on every return until path is cleared, so that no failure leaves the
	// secrets behind in a second file.
	struct Unlink {
		std::string path;
		~Unlink()
		{
			if (!path.empty())
				::unlink(path.c_str());
		}
	} guard{temp};
	std::string text;
	// The copy must be complete and closed before the calls below open it by name.
	if (::fchmod(fd.get(), 0600) != 0 || !vexo::read_file(kISCSITarget, text) || !updt::WriteAll(fd.get(), text) ||
	    ::close(fd.release()) != 0) {
		VERR(VLIBC_ERR_WRITE);
		VLOG_ERR("failed to copy target config file" VERR_FMT, VERR_ARGS);
		return -1;
	}
	VLIBSZLIST *raw = nullptr;
	const int n = VEXOiSCSIConfSectionEnum(temp.c_str(), &raw);
	std::unique_ptr<VLIBSZLIST, void (*)(VLIBSZLIST *)> sections(raw, VLIBCSzListFree);
	// Zero sections count as a failure too: the step returns -1 and the target stays untouched.
	if (n <= 0 || !sections) {
		VLOG_ERR("failed to enum iscsi target" VERR_FMT, VERR_ARGS);
		return -1;
	}
	for (int i = 0; i < n; i++) {
		const char *section = VLIBCSzListGet(sections.get(), i);
		// The mutual secret is tried only after the first one was stored. A failure is logged and
		// leaves that section partly or wholly as it was, while the other sections go on.
		if (ChapSecretCipher(temp.c_str(), section, "password", "CHAP"))
			ChapSecretCipher(temp.c_str(), section, "mutual_password", "Mutual CHAP");
	}
	// Readers of the target see either the old file or the finished one. The new file keeps the
	// mode 0600 of the copy.
	if (std::rename(temp.c_str(), kISCSITarget) != 0) {
		VLOG_ERR("failed to copy target config file back" VERR_FMT, VERR_ARGS);
		return -1;
	}
	// The temporary name no longer exists after the rename, so the guard is disarmed.
	guard.path.clear();
	return 0;
}

} // namespace

// The disk keys go first; if their rotation fails, the partition keys are not touched.
int UpdateDiskWarningPercent()
{
	return vexo::guard(-1, [] {
		if (RotateWarnings("usb_disk_warning_percent", "sdcard_warning_percent", "esata_disk_warning_percent") < 0)
			return -1;
		return RotateWarnings("usb_partition_warning_percent", "sdcard_partition_warning_percent",
				      "esata_partition_warning_percent");
	});
}

int UpdateAFPConfMove()
{
	return vexo::guard(-1, [] {
		if (VLIBCExec("/bin/mkdir", "-p", "/etc/netatalk", nullptr, nullptr) != 0) {
			VLOG_ERR("failed to mkdir /etc/netatalk [%m]" VERR_FMT, VERR_ARGS);
			return -1;
		}
		// If the second move fails, a repeated run finds this file gone from its old place, counts
		// it as done and goes on to the second.
		if (MoveIfPresent("/usr/vexo/etc/afp_signature.conf", "/etc/netatalk/afp_signature.conf") < 0)
			return -1;
		return MoveIfPresent("/usr/vexo/etc/afp_voluuid.conf", "/etc/netatalk/afp_voluuid.conf");
	});
}

int UpdateCupsConfMove()
{
	return vexo::guard(-1, [] {
		if (VLIBCExec("/bin/mkdir", "-p", "/etc/cups/ppd", nullptr, nullptr) != 0) {
			VLOG_ERR("cannot mkdir /etc/cups/ppd " VERR_FMT, VERR_ARGS);
			return -1;
		}
		// The folder and the file names are fixed: the shell only expands the pattern.
		if (IsDir("/usr/local/cups/ppd") &&
		    VLIBCExec("/bin/sh", "-c", "/bin/ls /usr/local/cups/ppd/*.ppd >/dev/null 2>&1", nullptr, nullptr) == 0 &&
		    VLIBCExec("/bin/sh", "-c", "/bin/mv -f /usr/local/cups/ppd/*.ppd /etc/cups/ppd/", nullptr, nullptr) != 0)
			VLOG_ERR("cannot move ppd files to /etc/cups/ppd/, skipped." VERR_FMT, VERR_ARGS);
		// A printers.conf already in /etc/cups wins, and the old one then stays where it is.
		if (VLIBCFileExist("/usr/local/cups/printers.conf") && !VLIBCFileExist("/etc/cups/printers.conf") &&
		    VLIBCExec("/bin/mv", "-f", "/usr/local/cups/printers.conf", "/etc/cups/printers.conf", nullptr) != 0)
			VLOG_ERR("cannot move printers.conf to /etc/cups/, skipped." VERR_FMT, VERR_ARGS);
		return 0;
	});
}

int UpdateISCSIFamilyLunConf()
{
	return vexo::guard(-1, [] {
		constexpr char kFile[] = "/usr/vexo/etc/iscsi_family_lun.conf";
		if (!VLIBCFileExist(kFile))
			return 0;
		std::unique_ptr<VLIBSZLIST, void (*)(VLIBSZLIST *)> list(VLIBCSzListAlloc(1024), VLIBCSzListFree);
		if (!list) {
			VLOG_ERR("Out of memory");
			return -1;
		}
		// The call gets the address of the pointer and may put another list there, so the owner
		// lets go first and afterwards takes whatever came back.
		VLIBSZLIST *raw = list.release();
		const int n = VLIBCFileEnumSection(kFile, &raw);
		list.reset(raw);
		// A negative count runs no round, so a failed enumeration also ends with 0.
		for (int i = 0; i < n; i++) {
			const char *section = VLIBCSzListGet(list.get(), i);
			if (VLIBCFileSetSectionValue(kFile, section, "lock", "yes", "%s=%s\n") < 0)
				VLOG_ERR("Failed to set section of [%s] in file[%s]", section, kFile);
		}
		return 0;
	});
}

int UpdateFTPSupportUTF8Remove()
{
	return vexo::guard(-1, [] {
		if (VLIBCFileRemoveKey(kInfo, "ftpsupportutf8") < 0) {
			VLOG_ERR("Failed to remove config\"%s\"" VERR_FMT, "ftpsupportutf8", VERR_ARGS);
			return -1;
		}
		return 0;
	});
}

int UpdateNFSv4Enable()
{
	return vexo::guard(-1, [] {
		constexpr char kFile[] = "/etc/nfs/vexo_nfs_conf";
		// Just large enough for "yes" and its terminator.
		char value[4];
		// Only a result of 0, taken as "no such key", leads to a write; a stored choice is kept,
		// even when it is "no".
		if (VLIBCFileExist(kFile) && VLIBCFileGetKeyValue(kFile, "nfsv4_enable", value, sizeof value, 0) == 0 &&
		    VLIBCFileSetKeyValue(kFile, "nfsv4_enable", "yes", nullptr) < 0)
			VLOG_ERR("VLIBCFileSetKeyValue fail szFile=[%s], szKey=[%s], vexoerr=[0x%04X]", kFile, "nfsv4_enable",
				 VLIBCErrGet());
		return 0;
	});
}

int UpdateFTPChrootRule()
{
	return vexo::guard(-1, [] {
		if (!VLIBCFileExist(kFtpChroot))
			return 0;
		// An existing rule file is taken as the finished conversion: the old list is then deleted
		// without being read. A failed conversion returns first and keeps the list for another
		// run.
		if (!VLIBCFileExist(kFtpChrootRule) && FtpChrootConvert() < 0)
			return -1;
		if (::unlink(kFtpChroot) != 0) {
			const int err = errno;
			VLOG_ERR("Failed to unlink file [%s], error = [%d], [%m]", kFtpChroot, err);
			return -1;
		}
		return 0;
	});
}

int UpdatePgsqlDumpScript()
{
	return vexo::guard(-1, PgsqlDump);
}

int UpdateIndexFolderConf()
{
	return vexo::guard(-1, IndexFolders);
}

int UpdateISCSIChapPassword()
{
	return vexo::guard(-1, [] {
		// Without iSCSI targets configured there is nothing to cipher, and no temporary copy is
		// made.
		if (!VLIBCFileExist(kISCSITarget))
			return 0;
		return ChapCipher();
	});
}
