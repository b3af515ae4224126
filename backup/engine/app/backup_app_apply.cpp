// The application table and the walks over it: backup and restore of a selection of
// applications, the application list, their shared folders, and the table's routines.
#include <cerrno>
#include <string>
#include <cstring>
#include <sys/stat.h>
#include <sys/statfs.h>

#include "appbkp_int.hpp"
#include "vexo/guard.hpp"
#include "vexocore/error.h"

using namespace vexo::appbkp;

// The walks below go through the rows in this order and stop at the null key, so that row must
// stay last. VEXOBackupAppApply calls the backup and restore routines without a null test, so a
// new row needs both; the shares routine may be null, as for the database. The negative number is
// what VEXOBackupAppApply returns when that application fails, and the path is the folder whose
// presence counts as installed.
extern "C" const APPBKP_ROUTINE grgAppbkpRoutine[] = {
	{VEXO_APPBKP_MYSQL, AppBkpMySQLBkp, AppBkpMySQLRst, nullptr, -3, "/var/packages/MariaDB"},
	{VEXO_APPBKP_PHOTO, AppBkpPhotoBkp, AppBkpPhotoRst, AppBkpPhotoSharesGet, -4, "/var/packages/Lumarium"},
	{VEXO_APPBKP_SURVEILLANCE, AppBkpSurveillanceBkp, AppBkpSurveillanceRst, AppBkpSurveillanceSharesGet, -6,
	 "/var/packages/Vigilarium"},
	{nullptr, nullptr, nullptr, nullptr, -1, nullptr},
};

namespace {

// A null path answers false, which is how VEXOBackupAppApply refuses arguments without one. stat
// follows links, so a link to a folder is accepted.
bool is_dir(const char *path)
{
	struct stat st {};
	return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

extern "C" int VEXOBackupAppList(VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(ppList != nullptr, -1);
		for (const APPBKP_ROUTINE *r = grgAppbkpRoutine; r->szKey; ++r)
			if (VLIBCSzListPush(ppList, r->szKey) < 0) {
				APPBKP_ERR("VLIBCSzListPush() failed, vexoerr=" VERR_FMT, VERR_ARGS);
				return -1;
			}
		return 0;
	});
}

// An unknown application, or one without a shares routine, is no error: the answer is 0 and the
// list stays as it was.
extern "C" int VEXOBackupAppShareGet(const char *szApp, VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(szApp != nullptr && ppList != nullptr, -1);
		for (const APPBKP_ROUTINE *r = grgAppbkpRoutine; r->szKey; ++r)
			if (std::strcmp(r->szKey, szApp) == 0 && r->sharesGet && r->sharesGet(ppList) < 0) {
				APPBKP_ERR("app=[%s] ShareGet failed", szApp);
				return -1;
			}
		return 0;
	});
}

// Tells only that the package folder is there, not that the package is enabled or running;
// mysql_run tests the former by itself.
extern "C" int VEXOBkpIsAppExist(const char *szApp)
{
	if (!szApp)
		return 0;
	for (const APPBKP_ROUTINE *r = grgAppbkpRoutine; r->szKey; ++r)
		if (std::strcmp(r->szKey, szApp) == 0)
			return r->szPkgDir && is_dir(r->szPkgDir) ? 1 : 0;
	return 0;
}

// Applications run in table order, not in the order of pList, and the first failure ends the walk
// with the earlier ones left done. Names in pList that the table lacks are passed over without a
// word, and a null pList selects nothing and gives 0.
extern "C" int VEXOBackupAppApply(const VLIBSZLIST *pList, int mode, AppApplyArgs *pArgs)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(pArgs != nullptr, -1);
		if (!is_dir(pArgs->path)) {
			APPBKP_ERR("dir=[%s] does not exit", pArgs->path ? pArgs->path : "(null)");
			return -1;
		}
		for (const APPBKP_ROUTINE *r = grgAppbkpRoutine; r->szKey; ++r) {
			if (!pList || VLIBCSzListFind(pList, r->szKey) < 0)
				continue;
			APPBKP_FUNC routine = nullptr;
			if (mode == VEXO_APPBKP_MODE_BACKUP) {
				routine = r->backup;
			} else if (mode == VEXO_APPBKP_MODE_RESTORE) {
				routine = r->restore;
			} else {
				// Reached only once a selected application is found, so an empty selection returns
				// 0 whatever the mode.
				VERR(VLIBC_ERR_BAD_PARAM);
				APPBKP_ERR("Bad application apply mode!!");
				return -1;
			}
			if (routine(pArgs) < 0) {
				if (mode == VEXO_APPBKP_MODE_BACKUP)
					APPBKP_ERR("Failed to export application [%s], szAppPath=[%s], vexoerr=[0x%04X]",
						   r->szKey, pArgs->path, VLIBCErrGet());
				else
					APPBKP_ERR("Failed to import application [%s], szAppPath=[%s], vexoerr=[0x%04X]",
						   r->szKey, pArgs->path, VLIBCErrGet());
				// The number tells which application failed: -3 the database, -4 photo, -6
				// surveillance, while -1 is left for bad arguments. Export and import turn them
				// all into -1.
				return r->failCode;
			}
		}
		return 0;
	});
}

extern "C" int VEXOBackupAppExport(const VLIBSZLIST *pList, const char *szPath, int withBlog)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(szPath != nullptr, -1);
		std::string path = szPath; // the walk's own copy
		// The zeros are the photo and database overwrite choices, which only the restore routines
		// read. args points into path, so path must outlive the walk.
		AppApplyArgs args{path.data(), 0, withBlog, 0};
		// Comes before the selection is looked at, so an empty selection still leaves the folder
		// behind with mode 0777.
		if ((::mkdir(path.data(), 0777) != 0 && errno != EEXIST) || ::chmod(path.data(), 0777) != 0) {
			APPBKP_ERR("Failed to mkdir directory [%s], errno=[%d/%m]", path.data(), errno);
			VERR(kErrMkdir);
			return -1;
		}
		if (!pList || pList->nItem == 0)
			return 0;
		if (VEXOBackupAppApply(pList, VEXO_APPBKP_MODE_BACKUP, &args) == 0)
			return 0;
		APPBKP_ERR("VEXOBackupAppApply() failed");
		// A tool that failed for want of room is reported as a full disk.
		if (VLIBCErrGet() == kErrToolBackup) {
			// The limit is 1 MiB of room for ordinary users: with 4096-byte blocks, 255 free
			// blocks (1044480 bytes) count as full and 256 do not. The widening comes before the
			// product so that it cannot overflow a 32-bit type.
			struct statfs fs {};
			if (::statfs(path.data(), &fs) != 0)
				APPBKP_ERR("statfs([%s]) failed!!  errno=[%d/%m]", path.data(), errno);
			else if (static_cast<unsigned long long>(fs.f_bsize) * fs.f_bavail < 0x100000ULL)
				VERR(VLIBC_ERR_NO_SPACE);
		}
		return -1;
	});
}

// Makes no folder, unlike the export: a missing szPath is refused by the walk's own folder check.
extern "C" int VEXOBackupAppImport(const VLIBSZLIST *pList, const char *szPath, int photoOverwrite, int withBlog,
				   int mysqlOverwrite)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(szPath != nullptr, -1);
		std::string path = szPath; // the walk's own copy
		AppApplyArgs args{path.data(), photoOverwrite, withBlog, mysqlOverwrite};
		if (VEXOBackupAppApply(pList, VEXO_APPBKP_MODE_RESTORE, &args) != 0) {
			APPBKP_ERR("VEXOBackupAppApply() failed");
			return -1;
		}
		return 0;
	});
}

// A table routine's answer from its package function's: 0, or -1 with the callee named.
static int called(int rc, const char *callee)
{
	// Any answer but 0 becomes -1, positive ones too, because VEXOBackupAppApply takes only
	// negative answers as failures.
	if (rc == 0)
		return 0;
	APPBKP_ERR("%s() failed", callee);
	return -1;
}

extern "C" int AppBkpMySQLBkp(AppApplyArgs *pArgs)
{
	VCHECK_ARG(pArgs != nullptr, -1);
	return called(VEXOBackupMySQLBkp(nullptr, pArgs->path), "VEXOBackupMySQLBkp");
}

extern "C" int AppBkpMySQLRst(AppApplyArgs *pArgs)
{
	VCHECK_ARG(pArgs != nullptr, -1);
	const int flags = pArgs->mysql_overwrite ? VEXO_APPBKP_MYSQL_OVERWRITE : 0;
	return called(VEXOBackupMySQLRcvr(nullptr, pArgs->path, flags), "VEXOBackupMySQLRcvr");
}

extern "C" int AppBkpPhotoBkp(AppApplyArgs *pArgs)
{
	VCHECK_ARG(pArgs != nullptr, -1);
	if (called(VEXOBackupLumariumBkp(nullptr, pArgs->path), "VEXOBackupLumariumBkp") != 0)
		return -1;
	// The blog runs only after the photo step succeeded, and its failure fails the whole photo
	// application.
	return pArgs->with_blog ? called(VEXOBackupBlogBkp(nullptr, pArgs->path), "VEXOBackupBlogBkp") : 0;
}

extern "C" int AppBkpPhotoRst(AppApplyArgs *pArgs)
{
	VCHECK_ARG(pArgs != nullptr, -1);
	// One choice serves both members: the blog restore below gets the same overwrite flag.
	const int flags = pArgs->photo_overwrite ? VEXO_APPBKP_PHOTO_OVERWRITE : 0;
	if (called(VEXOBackupLumariumRcvr(nullptr, pArgs->path, flags), "VEXOBackupLumariumRcvr") != 0)
		return -1;
	return pArgs->with_blog ? called(VEXOBackupBlogRcvr(nullptr, pArgs->path, flags), "VEXOBackupBlogRcvr") : 0;
}

extern "C" int AppBkpSurveillanceBkp(AppApplyArgs *pArgs)
{
	VCHECK_ARG(pArgs != nullptr, -1);
	return called(VEXOBackupSurveillanceBkp(nullptr, pArgs->path), "VEXOBackupSurveillanceBkp");
}

extern "C" int AppBkpSurveillanceRst(AppApplyArgs *pArgs)
{
	VCHECK_ARG(pArgs != nullptr, -1);
	return called(VEXOBackupSurveillanceRcvr(nullptr, pArgs->path, 0), "VEXOBackupSurveillanceRcvr");
}

extern "C" int AppBkpPhotoSharesGet(VLIBSZLIST **ppList)
{
	// The list must already be allocated, since it is emptied in place: the answer replaces
	// earlier entries instead of adding to them.
	VCHECK_ARG(ppList != nullptr && *ppList != nullptr, -1);
	VLIBCSzListRemoveAll(*ppList);
	return VLIBCSzListPush(ppList, "photo") < 0 ? -1 : 0;
}
