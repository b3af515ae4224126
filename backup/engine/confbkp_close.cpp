/*
 * Tears down what a backup context holds. The open transaction is ended first, then the database
 * connection is closed, then the lists, descriptors and strings are let go. Each field is reset as
 * it is released, so a second close finds nothing left to free. The context struct itself stays
 * allocated, and its owner frees it after this call.
 */
#include <cstdlib>
#include <unistd.h>

#include "util/sqlite.hpp"
#include "util/sysbkp.hpp"
#include "util/util.hpp"
#include "vexobackup/confbkp.h"

namespace {

template <class T, class Free>
void release(T *&field, Free free_fn)
{
	if (field)
		free_fn(field);
	field = nullptr;
}

void release_fd(int &fd)
{
	// Descriptor 0 is valid, so -1 is the mark for "none".
	if (fd != -1)
		::close(fd);
	fd = -1;
}

} // namespace

// Commits what the context wrote: everything an export writes becomes durable here.
extern "C" int VEXOConfbkpClose(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	if (pConfbkp->pDb) {
		int rc = sqlite3_exec(pConfbkp->pDb, "END TRANSACTION;", nullptr, nullptr, nullptr);
		// A folder opened without a transaction (a failed begin) has nothing to end.
		if (rc != SQLITE_OK && sqlite3_get_autocommit(pConfbkp->pDb) == 0)
			CONFBKP_ERR("Cann't END TRANSACTION, ret = [%d]", rc);
		// sqlite3_close() refuses with SQLITE_BUSY while prepared statements are unfinalized, so
		// this has to come before it.
		vexo::confbkp::forget_statements(pConfbkp->pDb);
		if ((rc = sqlite3_close(pConfbkp->pDb)) != SQLITE_OK) {
			CONFBKP_ERR("Failed to close sqlite3, ret = [%d]", rc);
			// Unlike sqlite3_close(), this accepts a busy connection and defers its end until the
			// last statement is finalized, so the pointer can be dropped either way.
			sqlite3_close_v2(pConfbkp->pDb);
		}
		pConfbkp->pDb = nullptr;
	}
	release(pConfbkp->szDirPath, std::free);
	release(pConfbkp->pUserNames, VLIBCSzListFree);
	release(pConfbkp->pUserIds, std::free);
	release(pConfbkp->pUserOldAppPriv, std::free);
	release(pConfbkp->pUserRename, VLIBCSzHashFree);
	release(pConfbkp->pGroupNames, VLIBCSzListFree);
	release(pConfbkp->pGroupIds, std::free);
	release(pConfbkp->pGroupSpare, std::free);
	release(pConfbkp->pGroupRename, VLIBCSzHashFree);
	release(pConfbkp->pServices, VLIBCSzListFree);
	release_fd(pConfbkp->fdV1);
	vexo::confbkp::sysbkp::forget_record(pConfbkp);
	release_fd(pConfbkp->fdV1Record);
	// The path is needed for the unlink, so the string is freed only afterwards.
	if (pConfbkp->szV1TmpPath)
		::unlink(pConfbkp->szV1TmpPath);
	release(pConfbkp->szV1TmpPath, std::free);
	release(pConfbkp->szUserTable, std::free);
	release(pConfbkp->szGroupTable, std::free);
	release(pConfbkp->szOpUser, std::free);
	return 0;
}
