// The application package family's shared internals.
#include "appbkp_int.hpp"
#include "util/util.hpp"

#include <cerrno>
#include <cstdarg>
#include <sys/stat.h>
#include <syslog.h>

#include "vexo/error_state.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexosdk/log.h"

namespace vexo::appbkp {

namespace {

constexpr const char kMySQLScript[] = "/var/packages/MariaDB/scripts/start-stop-status";

} // namespace

// Callers set their error code first and write the event afterwards, and that code is still
// readable once this returns.
void event(unsigned id, const char *app, const char *reason)
{
	// Callers read why the step failed from the error state: the event log's own trouble
	// must not replace it.
	const vexo::KeepError keep;
	VEXOLogSet1(VEXO_LOG_TYPE_BACKUP, VEXO_LOG_LEVEL_ERROR, id, app, reason, "", "");
}

bool make_folder(const std::string &path, const char *file)
{
	// An existing entry passes here so that a repeated run can reuse its folder; the stat below
	// settles whether it really is one. Missing parent folders are not made: that ends as a
	// failure with 0x3C00.
	if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
		APPBKP_ERR_AT(file, "Failed to mkdir directory [%s], errno=[%d/%m]", path.c_str(), errno);
		VLIBCErrSetEx(kErrMkdir, file, __LINE__);
		return false;
	}
	// Only a folder is accepted; the package tools run as their own users, hence 0777.
	struct stat st {};
	// The chmod is needed even after a fresh mkdir, whose mode is cut by the process umask: with
	// umask 022, 0777 becomes 0755 and the tools' own users could not write.
	if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || ::chmod(path.c_str(), 0777) != 0) {
		APPBKP_ERR_AT(file, "Failed to mkdir directory [%s], errno=[%d/%m]", path.c_str(), errno ? errno : ENOTDIR);
		VLIBCErrSetEx(kErrMkdir, file, __LINE__);
		return false;
	}
	return true;
}

int run_tool(const ToolStep &step, bool backup, const char *dir, bool overwrite, const char *file)
{
	const unsigned failed = backup ? kEventBackupFailed : kEventRestoreFailed;
	// No separator is added, since sub brings both slashes: "/vol/bk" with the photo step gives
	// "/vol/bk/@photo/".
	const std::string folder = std::string(dir) + step.sub;
	if (!make_folder(folder, file)) {
		event(failed, step.name);
		return -1;
	}
	// A null ends the argument list, so the "-o" slot closes it early unless this is a restore
	// with overwrite. A backup ignores overwrite even when it is true.
	const int status = VLIBCExec(step.tool, backup ? "-b" : "-r", folder.c_str(),
				     !backup && overwrite ? "-o" : nullptr, nullptr);
	if (status == 0)
		return 0;
	APPBKP_ERR_AT(file, "VLIBCExec() [%s] failed with ret=[%d]", step.tool, status);
	// The tool's raw status goes to the log alone; callers get -1 and this code.
	// VEXOBackupAppExport looks for 0x5500 to decide whether to test for a full disk, so it has to
	// survive the event below.
	VLIBCErrSetEx(backup ? kErrToolBackup : kErrToolRestore, file, __LINE__);
	event(failed, step.name);
	return -1;
}

int photo_member(const ToolStep &step, bool backup, const char *dir, int flags, const char *file)
{
	// Tested first because run_tool builds a std::string from dir, which must not be null.
	if (!dir) {
		VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, file, __LINE__);
		event(backup ? kEventBackupFailed : kEventRestoreFailed, step.name);
		return -1;
	}
	// The blog belongs to the photo package; a restore installs into whatever is there.
	if (backup && !VEXOBkpIsAppExist(VEXO_APPBKP_PHOTO))
		return 0;
	return run_tool(step, backup, dir, (flags & VEXO_APPBKP_PHOTO_OVERWRITE) != 0, file);
}

// The checks that change nothing come first, then the folder, and the password is put into
// "/etc/my.cnf" last. Unlike photo_member, a package that is not installed ends a restore with 0
// too, not just a backup.
int mysql_run(bool backup, const char *dir, int flags, const char *file)
{
	const unsigned failed = backup ? kEventBackupFailed : kEventRestoreFailed;
	const unsigned refused = backup ? kEventBackupRefused : kEventRestoreRefused;
	if (!dir) {
		VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, file, __LINE__);
		event(failed, kMySQLName);
		return -1;
	}
	if (!VEXOBkpIsAppExist(VEXO_APPBKP_MYSQL))
		return 0;
	// An answer other than 1, an error included, counts as not enabled.
	if (VLIBCFileExist("/var/packages/MariaDB/enabled") != 1) {
		VLIBCErrSetEx(kErrNotEnabled, file, __LINE__);
		APPBKP_ERR_AT(file, "Maria DB is not eabled");
		event(refused, kMySQLName, "MariaDB (MySQL) service is not enabled.");
		return -1;
	}
	if (backup && VEXOBackupMySQLVolumeCheck() != 0) {
		APPBKP_ERR_AT(file, "VEXOBackupMySQLVolumeCheck() failed");
		event(refused, kMySQLName, "The volume where it is located has crashed.");
		return -1;
	}
	const std::string folder = std::string(dir) + "/@mysql";
	if (!make_folder(folder, file)) {
		event(failed, kMySQLName);
		return -1;
	}
	// Null asks for the stored password. A failure here is only logged: the script runs all the
	// same and its status decides the result.
	if (VEXOBackupMySQLGenCnf(nullptr) != 0)
		APPBKP_ERR_AT(file, "VEXOBackupMySQLGenCnf() failed!! vexoerr=[0x%04X]", VLIBCErrGet());
	const char *last = backup ? "localbkp" : (flags & VEXO_APPBKP_MYSQL_OVERWRITE) ? "yes" : "no";
	// The status is kept and judged only after the section is removed, so that a failed run also
	// reaches the removal.
	const int status = VLIBCExec(kMySQLScript, backup ? "backupdb" : "restoredb", folder.c_str(), last, nullptr);
	// The plain password stays in the file no longer than the script runs, whatever it answered.
	if (VLIBCFileRemoveSection(kMyCnf, "client") < 0)
		APPBKP_ERR_AT(file, "VLIBCFileRemoveSection() [%s] failed. vexoerr=[0x%04X]", kMyCnf, VLIBCErrGet());
	if (status == 0)
		return 0;
	APPBKP_ERR_AT(file, "VLIBCExec() [%s] failed with ret=[%d]", kMySQLScript, status);
	// For a backup, status 2 gives 0xA600 and any other failure 0x5500; a restore gives 0x5600
	// whatever the status, 2 included.
	VLIBCErrSetEx(!backup ? kErrToolRestore : status == 2 ? kErrScriptBusy : kErrToolBackup, file, __LINE__);
	event(failed, kMySQLName);
	return -1;
}

// For example, a"b\c becomes a\"b\\c. Control characters pass through unchanged, so has_control
// has to be asked separately.
std::string option_quoted(const char *text)
{
	std::string out;
	for (const char *p = text; *p; ++p) {
		if (*p == '\\' || *p == '"')
			out += '\\';
		out += *p;
	}
	return out;
}

bool has_control(const char *text)
{
	// Read as unsigned because a plain char may be signed: a UTF-8 byte such as 0xC3 would then be
	// negative, fall below 0x20 and be taken for a control character.
	for (const unsigned char *p = reinterpret_cast<const unsigned char *>(text); *p; ++p)
		if (*p < 0x20 || *p == 0x7f)
			return true;
	return false;
}

} // namespace vexo::appbkp

extern "C" void appbkp_message(int level, const char *szFormat, ...)
{
	va_list ap;
	va_start(ap, szFormat);
	vexo::confbkp::message_v(level, szFormat, ap);
	va_end(ap);
}
