// The legacy backup folder: its opener, the walk over the raw file's records and the routine
// table that names each record's importer.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "util/sysbkp.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_legacy.h"

// VEXOSysbkpIGetIdx returns positions in this table. Its walk stops at the null description, not
// at a null importer: the share record is found at index 2 but has no function to call, so test
// the pointer before using it.
extern "C" const SYSBKP_ROUTINE grgSysRoutine[] = {
	{VEXOSysbkpUserImport, "user_desc", CONFBKP_V1_CMD_USER, 8},
	{VEXOSysbkpGroupImport, "group_desc", CONFBKP_V1_CMD_GROUP, 8},
	{nullptr, "share_desc", CONFBKP_V1_CMD_SHARE, 8},
	{VEXOSysbkpUserQuotaImport, "user_quota_desc", CONFBKP_V1_CMD_QUOTA, 8},
	{nullptr, nullptr, 0, 0},
};

namespace {

constexpr char kMagic[4] = {'V', 'E', 'X', 'O'};
constexpr size_t kPiece = 1024;

// write may take fewer bytes than offered, so the loop goes on from where it stopped. A signal is
// retried, while a result of 0 counts as failure, which keeps the loop from spinning.
bool write_all(int fd, const char *buf, size_t n)
{
	while (n > 0) {
		const ssize_t w = ::write(fd, buf, n);
		if (w < 0 && errno == EINTR)
			continue;
		if (w <= 0)
			return false;
		buf += w;
		n -= static_cast<size_t>(w);
	}
	return true;
}

// Opens the raw file and checks its head; false (logged) on any failure.
bool open_raw(VEXO_CONFBKP *ctx, const std::string &folder)
{
	// On failure the descriptors opened so far stay in the context, for ConfBkpAllocV1V2 to clean
	// up.
	const std::string raw = folder + "/" CONFBKP_V1_FILE_NAME;
	if ((ctx->fdV1 = ::open(raw.c_str(), O_RDONLY | O_CLOEXEC)) < 0) {
		CONFBKP_ERR("fail to open import file [%s], errno = %d ", raw.c_str(), errno);
		VERR(VLIBC_ERR_OPEN);
		return false;
	}
	std::string tmpl = folder + "/XXXXXX";
	if ((ctx->fdV1Record = ::mkostemp(tmpl.data(), O_CLOEXEC)) < 0) {
		CONFBKP_ERR("mkstemp() failed, errno=[%d/%m]", errno);
		VERR(VLIBC_ERR_OPEN);
		return false;
	}
	// mkostemp has written the real file name over the X's. Until the context holds a copy nothing
	// else knows that name, so the file is removed here if the copy fails.
	if (!(ctx->szV1TmpPath = ::strdup(tmpl.c_str()))) {
		::unlink(tmpl.c_str());
		VERR(VLIBC_ERR_NO_MEMORY);
		return false;
	}
	char magic[5] = {};
	ssize_t got = vexo::confbkp::sysbkp::read_full(ctx->fdV1, magic, 4);
	if (got != 4) {
		CONFBKP_ERR("fail to read magic %d", static_cast<int>(got));
		VERR(VLIBC_ERR_READ);
		return false;
	}
	if (std::memcmp(magic, kMagic, 4) != 0) {
		for (char &c : magic) // logged as text: no control bytes from the file
			if (c && (c < 0x20 || c > 0x7e))
				c = '?';
		CONFBKP_ERR("wrong magic [%s]", magic);
		VERR(VLIBC_ERR_READ);
		return false;
	}
	int word = 0;
	if ((got = VEXOSysbkpRawIntRead(ctx->fdV1, &word, 4)) != 4) {
		CONFBKP_ERR("fail to read category %d", static_cast<int>(got));
		return false;
	}
	if (word != 1) {
		CONFBKP_ERR("wrong category [%ld]", static_cast<long>(word));
		VERR(VLIBC_ERR_READ);
		return false;
	}
	// The head is three 4-byte parts, so this read leaves the raw file at byte 12, where
	// ConfBkpGetNextFd expects the first record.
	if ((got = VEXOSysbkpRawIntRead(ctx->fdV1, &word, 4)) != 4) {
		CONFBKP_ERR("fail to read option %d", static_cast<int>(got));
		return false;
	}
	return true;
}

} // namespace

extern "C" VEXO_CONFBKP *ConfBkpAllocV1V2(const char *szDirPath, int isOverwrite)
{
	VCHECK_ARG(szDirPath != nullptr, nullptr);
	return vexo::guard<VEXO_CONFBKP *>(nullptr, [&]() -> VEXO_CONFBKP * {
		const std::string folder = szDirPath;
		const std::string db = folder + "/" CONFBKP_V1_USER_DB;
		VEXO_CONFBKP *ctx = VEXOConfbkpOpen(szDirPath, db.c_str());
		if (!ctx)
			return nullptr;
		bool ok = true;
		// VEXOConfbkpOpen can return a context although its database failed, so the status is
		// checked too. A folder without a database is no failure: pDb stays null and the table
		// names are not set.
		if (ctx->openStatus != 0) {
			CONFBKP_ERR("VEXOConfbkpOpen Failed, ret = [%d]", ctx->openStatus);
			ok = false;
		}
		ctx->isOverwrite = isOverwrite;
		if (ok && ctx->pDb) {
			ctx->szUserTable = ::strdup("user_id_tb");
			ctx->szGroupTable = ::strdup("group_id_tb");
			if (!ctx->szUserTable || !ctx->szGroupTable) {
				VERR(VLIBC_ERR_NO_MEMORY);
				ok = false;
			}
		}
		if (ok)
			ok = open_raw(ctx, folder);
		if (!ok) {
			// The close does not free the context itself, hence the separate free after it.
			VEXOConfbkpClose(ctx);
			std::free(ctx);
			return nullptr;
		}
		return ctx;
	});
}

// Copies the next record's payload from the raw file to the record file and leaves that file at
// its start for the reader. The end of the raw file gives -1 just as a damaged record does. The
// command and version are already set when a later step fails, so use them only after a 0.
extern "C" int ConfBkpGetNextFd(VEXO_CONFBKP *pConfbkp, long *pCommand)
{
	VCHECK_ARG(pConfbkp != nullptr && pCommand != nullptr, -1);
	return vexo::guard(-1, [&] {
		int head[3];
		if (VEXOSysbkpRawIntRead(pConfbkp->fdV1, head, sizeof head) != static_cast<ssize_t>(sizeof head))
			return -1;
		*pCommand = head[0];
		pConfbkp->v1Version = head[1];
		confbkp_message(3, "%s:%d Got command [%0X], version= [%ld], length [%ld]\n", VEXO_SRC_FILE, __LINE__,
				static_cast<unsigned>(head[0]), static_cast<long>(head[1]), static_cast<long>(head[2]));
		// A negative length would become a huge count in the cast to size_t below.
		if (head[2] < 0) {
			CONFBKP_ERR("read fdin failed 1");
			VERR(VLIBC_ERR_READ);
			return -1;
		}
		const int out = pConfbkp->fdV1Record;
		vexo::confbkp::sysbkp::forget_record(pConfbkp);
		// ftruncate does not move the offset: without this seek the new payload would begin where
		// the last reader stopped, behind a gap of zeros.
		if (::lseek(out, 0, SEEK_SET) != 0) {
			CONFBKP_ERR("seek pConfbkp->v1fdHandle to begining error.");
			VERR(VLIBC_ERR_READ);
			return -1;
		}
		// The record file holds exactly this payload: a reader never sees an older record's bytes.
		if (::ftruncate(out, 0) != 0) {
			CONFBKP_ERR("write pConfbkp->v1fdHandle failed 1");
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		char buf[kPiece];
		size_t left = static_cast<size_t>(head[2]);
		while (left > 0) {
			// A length of 2500 is copied as 1024, 1024 and 452 bytes; a length of 0 skips the loop
			// and leaves an empty record.
			const bool last = left <= kPiece;
			const size_t n = last ? left : kPiece;
			if (vexo::confbkp::sysbkp::read_full(pConfbkp->fdV1, buf, n) != static_cast<ssize_t>(n)) {
				CONFBKP_ERR("read fdin failed %d", last ? 2 : 1);
				VERR(VLIBC_ERR_READ);
				return -1;
			}
			if (!write_all(out, buf, n)) {
				CONFBKP_ERR("write pConfbkp->v1fdHandle failed %d", last ? 2 : 1);
				VERR(VLIBC_ERR_WRITE);
				return -1;
			}
			left -= n;
		}
		if (::lseek(out, 0, SEEK_SET) != 0) {
			CONFBKP_ERR("seek pConfbkp->v1fdHandle to begining error.");
			VERR(VLIBC_ERR_READ);
			return -1;
		}
		return 0;
	});
}

extern "C" int VEXOSysbkpIGetIdx(long command)
{
	for (int i = 0; grgSysRoutine[i].szDesc; i++)
		if (grgSysRoutine[i].command == command)
			return i;
	confbkp_message(1, "%s: unknown id [%ld]", __func__, command);
	return -1;
}
