/*
 * Reads one LUN backup task from its section of the task file into a caller's record. The section
 * is loaded into a hash under the task lock, and the helpers then turn its text values into the
 * record's fields. A return of 0 means the file is absent or the read found nothing, and the
 * record is then unchanged.
 */
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/lock.h"
#include "vexocore/szhash.h"
#include "vexosdk/lunbkp.h"

namespace {

// Seconds to wait for the task lock: a backup run may hold it while it rewrites the file.
constexpr int kLockTimeout = 300;

// An absent key leaves the field as the caller had it, so the record should be initialised
// beforehand. Longer values are cut to fit.
void copy_text(const VLIBSZHASH *hash, const char *key, char *field, size_t size)
{
	if (const char *v = VLIBCSzHashGetValue(hash, key))
		std::snprintf(field, size, "%s", v);
}

// An absent key and a value without leading digits both give 0, so the caller cannot tell them
// from a stored 0.
long long number(const VLIBSZHASH *hash, const char *key)
{
	const char *v = VLIBCSzHashGetValue(hash, key);
	return v ? std::strtoll(v, nullptr, 10) : 0;
}

// The match is exact and case-sensitive; an absent or different word gives the unknown type.
int dest_type(const char *word)
{
	if (!word)
		return VEXO_LUNBKP_DEST_UNKNOWN;
	if (std::strcmp(word, "network") == 0)
		return VEXO_LUNBKP_DEST_NETWORK;
	if (std::strcmp(word, "internal") == 0)
		return VEXO_LUNBKP_DEST_INTERNAL;
	if (std::strcmp(word, "external") == 0)
		return VEXO_LUNBKP_DEST_EXTERNAL;
	return VEXO_LUNBKP_DEST_UNKNOWN;
}

void fill(const VLIBSZHASH *h, VEXO_LUNBKP_TASK *r)
{
	copy_text(h, "lunname", r->szLunName, sizeof r->szLunName);
	copy_text(h, "full_path", r->szFullPath, sizeof r->szFullPath);
	copy_text(h, "backup_user", r->szBackupUser, sizeof r->szBackupUser);
	copy_text(h, "last_bkp_time", r->szLastBkpTime, sizeof r->szLastBkpTime);
	copy_text(h, "bkp_server", r->szBkpServer, sizeof r->szBkpServer);
	copy_text(h, "bkp_ip", r->szBkpIP, sizeof r->szBkpIP);
	copy_text(h, "server_passwd", r->szServerPasswd, sizeof r->szServerPasswd);
	r->lastBkpResult = static_cast<int>(number(h, "last_bkp_result"));
	r->stage = static_cast<int>(number(h, "stage"));
	r->destType = dest_type(VLIBCSzHashGetValue(h, "dest_type"));
	r->lunSize = number(h, "lunsize");
	r->scheduleId = static_cast<long>(number(h, "schedule_id"));
	// Only 4096 is taken from the file: 8192, 0 or an absent key all become 512.
	r->blockSize = number(h, "blocksize") == 4096 ? 4096 : 512;
}

} // namespace

extern "C" int VEXOiSCSILunBkpTaskConfigGet(const char *task, VEXO_LUNBKP_TASK *record)
{
	return vexo::guard(-1, [&] {
		if (!task || !record) {
			VLOG_ERR("bad parameter");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		struct stat st;
		if (::stat(VEXO_LUNBKP_TASK_CONF, &st) != 0 && errno == ENOENT)
			return 0;
		VLIBSZHASH *hash = VLIBCSzHashAlloc(1024);
		if (!hash) {
			VLOG_ERR("out of memory");
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		// From here the lock and the hash are both held, so an added early return must release
		// both.
		if (VLIBCFileLock(VLIBC_LOCK_LUNBKPTASK | VLIBC_LOCK_EX_NB, kLockTimeout) < 0) {
			VLOG_ERR("lock " VEXO_LUNBKP_TASK_CONF " fail");
			VLIBCSzHashFree(hash);
			return -1;
		}
		int rc = VLIBCFileGetSection(VEXO_LUNBKP_TASK_CONF, task, &hash);
		if (rc < 0)
			VLOG_ERR("Failed to get section '%s' of " VEXO_LUNBKP_TASK_CONF ", errno=0X%X", task, VLIBCErrGet());
		else if (rc > 0)
			fill(hash, record);
		VLIBCFileUnlock(VLIBC_LOCK_LUNBKPTASK);
		VLIBCSzHashFree(hash);
		return rc;
	});
}
