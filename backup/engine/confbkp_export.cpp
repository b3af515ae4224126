// Writing a configuration backup archive: the services' rows into a fresh database in a
// temporary folder, "config_info" beside it, then the folder packed into the archive.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "export_int.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_sql.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexosdk/datetime.h"
#include "vexosdk/net.h"

namespace {

const char kVexoInfo[] = "/etc/vexoinfo.conf";
const char kVersionFile[] = "/etc.defaults/VERSION";
// Gives lines such as conf_version="4", each ended by a newline.
const char kLineFormat[] = "%s=\"%s\"\n";

// Runs the rows into the folder's new database and writes "config_info": 0 or -1.
int export_rows(const CONFBKP_ROUTINE *table, const std::string &folder)
{
	const std::string db = folder + "/" + VEXO_CONFBKP_DB_NAME;
	if (DbCreate(db.c_str()) != 0) {
		CONFBKP_ERR("DbCreate() failed");
		return -1;
	}
	// DbCreate() has closed its own connection, so the rows write through a new one held by this
	// context.
	VEXO_CONFBKP *ctx = VEXOConfbkpOpen(folder.c_str(), db.c_str());
	// A context can come back with a failed openStatus. It still has to be closed and freed,
	// unlike a null one.
	if (!ctx || ctx->openStatus != 0) {
		CONFBKP_ERR("VEXOConfbkpOpen() Failed, ret = [%d]", ctx ? ctx->openStatus : -1);
		if (ctx) {
			VEXOConfbkpClose(ctx);
			std::free(ctx);
		}
		return -1;
	}
	int rc = 0;
	if (DbTimeVerSet(folder.c_str()) != 0) {
		CONFBKP_ERR("DbTimeVerSet() failed");
		rc = -1;
	}
	// The first row with a null exportFn ends the table, so a service with nothing to export needs
	// a function that does nothing, not a null. The first failing row stops the rest, and a failed
	// DbTimeVerSet() keeps any from running.
	for (const CONFBKP_ROUTINE *row = table; rc == 0 && row->exportFn; ++row) {
		if (row->exportFn(ctx) != 0) {
			CONFBKP_ERR("Fail to export [%s]", row->szKey ? row->szKey : "");
			rc = -1;
		}
	}
	// Closing commits what the rows wrote.
	VEXOConfbkpClose(ctx);
	// The close releases only what the context holds; the struct is freed here.
	std::free(ctx);
	return rc;
}

// The parent folder of path as written ("" for a bare name).
std::string parent_of(const std::string &path)
{
	// "out/a.qcf" gives "out", "/a.qcf" gives "/" and "a.qcf" gives "".
	const std::string::size_type slash = path.rfind('/');
	if (slash == std::string::npos)
		return "";
	return slash == 0 ? "/" : path.substr(0, slash);
}

// Packs folder into a private temporary file beside target and renames it over target: the
// target is replaced only by a whole archive. 0 or -1 (the temporary removed).
int pack_into(const std::string &folder, const std::string &target)
{
	// The temporary name lies in the target's own folder, hence on the same file system, which
	// rename() needs to replace the target in one step. mkostemp() writes the final name over the
	// X characters.
	std::string tmp = target + ".XXXXXX";
	const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
	if (fd < 0) {
		CONFBKP_ERR("mkstemp [%s] failed, err=[%d/%m]", tmp.c_str(), errno);
		return -1;
	}
	// The archive holds password hashes: readable by its owner only, whatever the umask.
	(void)::fchmod(fd, 0600);
	::close(fd);
	// The packer takes a path, so the descriptor above served only to create the file and set its
	// mode.
	if (ConfBkpTarDir(folder.c_str(), tmp.c_str()) != 0) {
		(void)::unlink(tmp.c_str());
		return -1;
	}
	if (::rename(tmp.c_str(), target.c_str()) != 0) {
		CONFBKP_ERR("rename() failed, szOldPath=[%s], szNewPath=[%s], errno=[%d/%m]", tmp.c_str(), target.c_str(),
			    errno);
		(void)::unlink(tmp.c_str());
		return -1;
	}
	return 0;
}

// Builds the backup in a private working folder and packs it to path, or, when path is null, to a
// generated name in the current directory.
int export_archive(const CONFBKP_ROUTINE *table, const char *path)
{
	// The finder gets 70 bytes, so at most 69 characters and the terminator. The suffix
	// "/confbkp_XXXXXX" adds 15 characters: 69 + 15 + 1 = 85, which fits in 86.
	char tmp[70 + 16];
	if (VEXOBkpFindAvailSpace(tmp, 70, 20) != 0) {
		CONFBKP_ERR("VEXOBkpFindAvailSpace() Failed!");
		return -1;
	}
	std::strcat(tmp, "/confbkp_XXXXXX");
	// mkdtemp() replaces the X characters in tmp itself, so tmp names the real folder from here
	// on, also for the removal at the end.
	if (!::mkdtemp(tmp)) {
		CONFBKP_ERR("Failed to create a temp directory.");
		return -1;
	}
	const std::string folder = std::string(tmp) + "/" + VEXO_CONFBKP_TOP_NAME;
	int rc = 0;
	if (ConfBkpCreateDir700(folder.c_str()) != 0) {
		CONFBKP_ERR("PrepareDir Failed!");
		rc = -1;
	} else if (export_rows(table, folder) != 0) {
		CONFBKP_ERR("ConfbkpExportEx() Failed!");
		rc = -1;
	}
	std::string target;
	if (rc == 0 && path) {
		target = path;
		const std::string parent = parent_of(target);
		// An empty parent means a bare file name in the current directory, where there is no
		// folder to create.
		if (!parent.empty() && ConfBkpCreateDir700(parent.c_str()) != 0) {
			CONFBKP_ERR("PrepareDir Failed!");
			rc = -1;
		} else if (pack_into(folder, target) != 0) {
			CONFBKP_ERR("ConfBkpTarDir() tar confbkp file failed!");
			rc = -1;
		}
	} else if (rc == 0) {
		char name[PATH_MAX];
		if (VEXOConfbkpExportFileNameGet(name, sizeof name) != 0) {
			rc = -1;
		} else {
			target = std::string("./") + name;
			struct stat st {};
			// The old archive is replaced only once the new one is whole.
			if (::lstat(target.c_str(), &st) == 0)
				std::fprintf(stderr, "remove old file %s\n", target.c_str());
			if (pack_into(folder, target) != 0) {
				CONFBKP_ERR("ConfBkpTarDir() tar confbkp file from [%s] to [%s] failed!", folder.c_str(),
					    target.c_str());
				rc = -1;
			}
		}
	}
	if (rc == 0)
		std::fprintf(stderr, "Export confbkp file to : %s \n", target.c_str());
	// The steps above record a failure in rc instead of returning, so that the working folder with
	// its database is removed after success and failure alike.
	ConfBkpRemoveAll(tmp);
	return rc;
}

} // namespace

namespace vexo::confbkp {

int export_with(const CONFBKP_ROUTINE *table, const char *path)
{
	return vexo::guard(-1, [&] { return export_archive(table, path); });
}

} // namespace vexo::confbkp

// A null szPath is allowed and selects the generated file name.
int VEXO::Backup::VEXOConfBkpExport(const char *szPath)
{
	return vexo::confbkp::export_with(grgConfbkpRoutine, szPath);
}

// For table rows that have nothing to write: a non-null function that succeeds keeps export_rows()
// from taking the row as the end of the table.
extern "C" int VEXOConfEmptyExport(VEXO_CONFBKP *)
{
	return 0;
}

// Writes only the "config_info" file in szFolder and does not touch the database. The keys go in
// one at a time, so a failure can leave the file incomplete; export_rows() then fails as a whole.
extern "C" int DbTimeVerSet(const char *szFolder)
{
	VCHECK_ARG(szFolder != nullptr, -1);
	return vexo::guard(-1, [&] {
		char unique[256] = "";
		// Read before the file is touched, so a failure here leaves no "config_info" behind.
		if (VLIBCFileGetKeyValue(kVexoInfo, "unique", unique, sizeof unique, 0) < 0) {
			CONFBKP_ERR("VLIBCFileGetKeyValue(), vexoerr=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		const std::string info = std::string(szFolder) + "/" + VEXO_CONFBKP_INFO_NAME;
		if (VLIBCFileTouch(info.c_str()) < 0) {
			CONFBKP_ERR("VLIBCFileTouch(), vexoerr=" VERR_FMT, VERR_ARGS);
			return -1;
		}
		auto set = [&](const char *key, const char *value) {
			if (VLIBCFileSetKeyValue(info.c_str(), key, value, kLineFormat) >= 0)
				return true;
			CONFBKP_ERR("VLIBCFileSetKeyValue(), vexoerr=" VERR_FMT, VERR_ARGS);
			return false;
		};
		char now[32];
		std::snprintf(now, sizeof now, "%ld", static_cast<long>(std::time(nullptr)));
		if (!set("backup_time", now) || !set("conf_version", "4"))
			return -1;
		VLIBSZHASH *version = VLIBCSzHashAlloc(512);
		if (!version) {
			CONFBKP_ERR("Out of memory");
			return -1;
		}
		int rc = 0;
		// These pointers come from the version hash, which is therefore freed only after the last
		// set().
		const char *values[3] = {};
		const char *const keys[3] = {"majorversion", "minorversion", "buildnumber"};
		if (VLIBCFileGetPair(kVersionFile, &version) < 0) {
			CONFBKP_ERR("KYRVersionGet() failed");
			rc = -1;
		}
		// All three keys must be found before the first of them is written.
		for (int i = 0; rc == 0 && i < 3; i++)
			if (!(values[i] = VLIBCSzHashGetValue(version, keys[i]))) {
				CONFBKP_ERR("KYRVersionGet() failed");
				rc = -1;
			}
		if (rc == 0 && (!set("kyr_majorversion", values[0]) || !set("kyr_minorversion", values[1]) ||
				!set("kyr_buildnumber", values[2]) || !set("unique", unique)))
			rc = -1;
		VLIBCSzHashFree(version);
		return rc;
	});
}

// Builds host, date and extension: host "box" with year 2024, month 3 and day 7 gives
// "box_20240307.qcf".
extern "C" int VEXOConfbkpExportFileNameGet(char *szBuf, int size)
{
	if (!szBuf || size <= 0) {
		CONFBKP_ERR("Paramerer failed!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	// Cleared first, so the caller finds an empty string if the host name or the date cannot be
	// read.
	std::memset(szBuf, 0, size);
	char host[64] = "";
	if (VEXOLnxGetHostname(host) < 0) {
		CONFBKP_ERR("VEXOLnxGetHostname failed.");
		return -1;
	}
	VEXODATE date{};
	if (VEXODateGet(&date) < 0) {
		CONFBKP_ERR("VEXODateGet failed.");
		return -1;
	}
	char day[32];
	std::snprintf(day, sizeof day, "%d%02d%02d", date.year, date.month, date.day);
	std::snprintf(szBuf, size, "%s_%s%s", host, day, ".qcf");
	return 0;
}

namespace {

// The decimal text as a time; false (the parsed prefix kept) when anything follows it.
bool parse_time(const char *text, time_t *out)
{
	// strtoul() sets errno on overflow but does not reset it on success, so an old value would
	// look like a failure.
	errno = 0;
	char *end = nullptr;
	const unsigned long v = std::strtoul(text, &end, 10);
	*out = static_cast<time_t>(v);
	// end == text means that no digits were read, as with an empty string. "17x" stores 17 and
	// still fails.
	if (end == text || *end != '\0' || errno != 0) {
		CONFBKP_ERR("Fail to strtoul() with value=[%s], err=[%d/%m]", text, errno);
		return false;
	}
	return true;
}

} // namespace

// Takes the time from "config_info" when the folder has one, else from the database. A result of 0
// with *pTime at 0 means that the backup carries no time.
extern "C" int VEXOConfbkpBkpTimeGet(const VEXO_CONFBKP *pConfbkp, time_t *pTime)
{
	if (pTime)
		*pTime = 0;
	if (!pConfbkp || !pTime || !pConfbkp->szDirPath) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		const std::string info = std::string(pConfbkp->szDirPath) + "/" + VEXO_CONFBKP_INFO_NAME;
		struct stat st {};
		// Once the file exists it alone decides: a missing or malformed backup_time is an error,
		// and the database is not asked.
		if (::lstat(info.c_str(), &st) == 0) {
			char value[32] = "";
			if (VLIBCFileGetKeyValue(info.c_str(), "backup_time", value, sizeof value, 0) <= 0) {
				CONFBKP_ERR("VLIBCFileGetKeyValue() failed!! szPath=[%s], vexoerr=" VERR_FMT, info.c_str(),
					    VERR_ARGS);
				return -1;
			}
			return parse_time(value, pTime) ? 0 : -1;
		}
		if (!pConfbkp->pDb)
			return 0;
		char *sql = SQLCmdAlloc("SELECT * FROM '%q' where key ='%q';", "conf_info_tb", "backup_time");
		if (!sql)
			return -1;
		char **table = nullptr;
		int rows = 0, cols = 0;
		const int q = ConfBkpDBQuery(pConfbkp, sql, &table, &rows, &cols);
		SQLCmdFree(sql);
		if (q != 0)
			return 0; // a backup without the table: no time
		int rc = 0;
		const char *value = nullptr;
		// conf_info_tb has no unique constraint, so none or several rows are possible; only
		// exactly one is accepted.
		if (rows != 1) {
			CONFBKP_ERR("Qeury time failed with row=[%d]", rows);
			rc = -1;
		} else if (!(value = ConfBkpDBGetValue(table, rows, cols, 1, "value"))) {
			CONFBKP_ERR("Qeury time failed");
			rc = -1;
		} else if (!parse_time(value, pTime)) {
			rc = -1;
		}
		// value is looked up in this result, so the result is freed only after the parsing.
		ConfBkpDBResultFree(table, rows, cols);
		return rc;
	});
}
