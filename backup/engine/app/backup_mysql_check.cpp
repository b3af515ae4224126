// The database package's checks: its root password (checked with the database client, then
// stored scrambled) and the volume its service keeps the data on.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "appbkp_int.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/cipher.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexoos/service.h"
#include "vexoos/str.h"
#include "vexosdk/volume.h"

using namespace vexo::appbkp;

namespace {

constexpr const char kClient[] = "/var/packages/MariaDB/target/usr/bin/mysql";
constexpr std::size_t kMaxPassword = 768;

// Runs the database client on the database "mysql" with no statements to read: it only logs
// in. The password reaches that child alone, in its MYSQL_PWD, never in an argument. The wait
// status (an exit status of 127 when the client could not be started).
int client_login(const char *password)
{
	std::string pwd = std::string("MYSQL_PWD=") + password;
	char path[] = "PATH=/usr/bin:/bin:/usr/sbin:/sbin";
	char *const envp[] = {path, pwd.data(), nullptr};
	char *const argv[] = {const_cast<char *>(kClient), const_cast<char *>("mysql"), nullptr};

	posix_spawn_file_actions_t actions;
	int status = 127 << 8;
	if (posix_spawn_file_actions_init(&actions) == 0) {
		posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
		vexo::confbkp::ChildWait children;
		pid_t pid = -1;
		if (posix_spawn(&pid, kClient, &actions, nullptr, argv, envp) != 0 || !children.wait(pid, &status))
			status = 127 << 8;
		posix_spawn_file_actions_destroy(&actions);
	}
	::explicit_bzero(pwd.data(), pwd.size());
	return status;
}

// "/etc/mysql.pass" present with mode 0600 before any secret goes into it: a missing file is
// made empty through a rewrite (so it appears at once with that mode), an existing one is
// narrowed first.
bool pass_file_private()
{
	struct stat st {};
	if (::stat(kMySQLPass, &st) == 0)
		return (st.st_mode & 07777) == 0600 || ::chmod(kMySQLPass, 0600) == 0;
	if (errno != ENOENT)
		return false;
	vexo::Rewrite rw;
	return rw.begin(kMySQLPass) && rw.commit(::geteuid(), ::getegid(), 0600);
}

} // namespace

extern "C" int MySQLPassSet(const char *szPassword)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(szPassword != nullptr, -1);
		// A line break or quote would add options for the server once the password stands in
		// "/etc/my.cnf"; the quote is escaped there, control characters are refused here.
		if (has_control(szPassword)) {
			VERR(VLIBC_ERR_BAD_PARAM);
			APPBKP_ERR("The password holds a control character");
			return -1;
		}
		const int status = client_login(szPassword);
		if (status != 0) {
			APPBKP_ERR("check mysql pwd failed!! error=[%d]", (status >> 8) & 0xff);
			return -1;
		}
		std::string stored;
		if (*szPassword) {
			unsigned char scrambled[2305];
			int cb = sizeof scrambled;
			const int len = static_cast<int>(std::min(std::strlen(szPassword), kMaxPassword));
			VEXOBufEncrypt(szPassword, len, scrambled, &cb);
			vexo::UniqueMalloc<char> text(SzBase64EncodeBuffer(scrambled, cb));
			::explicit_bzero(scrambled, sizeof scrambled);
			if (!text) {
				APPBKP_ERR("SzBase64EncodeBuffer() failed. vexoerr=" VERR_FMT, VERR_ARGS);
				return -1;
			}
			stored = text.get();
		}
		if (!pass_file_private()) {
			APPBKP_ERR("Failed to open file [%s], errno=[%d/%m]", kMySQLPass, errno);
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		if (VLIBCFileSetKeyValue(kMySQLPass, "password", stored.c_str(), "%s=\"%s\"\n") < 0) {
			APPBKP_ERR("VLIBCFileSetKeyValue() failed. vexoerr=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		::chmod(kMySQLPass, 0600);
		return 0;
	});
}

extern "C" int VEXOBackupMySQLVolumeCheck(void)
{
	VEXO_SERVICE_SETTING setting{};
	if (VEXOServiceSettingGet(VEXO_SERVICE_MYSQL, &setting) != 0) {
		APPBKP_ERR("VEXOServiceSettingGet() failed. vexoerr=" VERR_FMT, VERR_ARGS);
		return -1;
	}
	VEXOMOUNTVOLINFO info{};
	if (VEXOMountVolInfoGet(setting.szVolumePath, &info) != 0) {
		APPBKP_ERR("VEXOMountVolInfoGet() failed. vexoerr=" VERR_FMT, VERR_ARGS);
		return -1;
	}
	if (!info.writable) {
		APPBKP_ERR("The volume of MySQL service was crashed.");
		return -1;
	}
	return 0;
}
