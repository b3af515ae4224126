// The user quota record of a legacy backup: the limits of the restored users, set on the
// writable internal volume each entry names.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <strings.h>

#include "util/sysbkp.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_legacy.h"
#include "vexocore/unicode.h"
#include "vexoos/quota.h"
#include "vexoos/volume.h"
#include "vexosdk/log.h"

namespace sysbkp = vexo::confbkp::sysbkp;

namespace {

constexpr unsigned kEvQuotaFailed = 0x12100116;

struct FreeText {
	void operator()(char *p) const { std::free(p); }
};
using Text = std::unique_ptr<char, FreeText>;

int read_text(int fd, Text &out)
{
	char *p = nullptr;
	const int rc = VEXOSysbkpIReadString(fd, &p);
	out.reset(p);
	return rc;
}

// One {device, device number, quota} of a user.
struct Entry {
	Text device;
	long number = 0, quota = 0;
};

int read_entry(int fd, Entry &e)
{
	if (read_text(fd, e.device) != 0) {
		CONFBKP_ERR("fail to get quota device");
		return -1;
	}
	if (VEXOSysbkpIReadLong(fd, &e.number) != 0) {
		CONFBKP_ERR("fail to get quota device number");
		return -1;
	}
	if (VEXOSysbkpIReadLong(fd, &e.quota) != 0) {
		CONFBKP_ERR("fail to get quota size");
		return -1;
	}
	return 0;
}

struct Volumes {
	VEXOMOUNTVOLINFO *p = nullptr;
	~Volumes() { VEXOMountVolInfoFree(p); }
};

// The name the backed-up user got in this restore; NULL when the restore did not bring it back.
const char *restored_name(VEXO_CONFBKP *ctx, const char *name)
{
	for (int i = 0; i < ctx->pUserNames->nItem; i++) {
		const char *backedUp = VLIBCSzListGet(ctx->pUserNames, i);
		if (backedUp && VLIBCUnicodeUTF8StrCaseCmp(backedUp, name) == 0)
			return ConfBkpRestoreUserRenameGet(ctx, backedUp);
	}
	return nullptr;
}

// Sets one limit of a restored user on the volume of that number. 0 when set or skipped, -1 when
// it could not be set.
int set_quota(const char *user, const VEXOMOUNTVOLINFO *volumes, int number, long quota)
{
	if (::strcasecmp(user, "admin") == 0)
		return 0;
	const VEXOMOUNTVOLINFO *v = volumes;
	while (v && !(v->volumeNumber == number && v->location == 1 && v->writable))
		v = v->next;
	if (!v) {
		CONFBKP_ERR("skip restore user[%s] volume[%d] quota", user, number);
		return 0;
	}
	const double total = VEXOUnitTrans(v->totalBytes, VEXO_UNIT_MB);
	double value = static_cast<double>(quota);
	if (value >= total) {
		value = total - 1;
		CONFBKP_ERR("user[%s] quota[%ld] equals or exceeds volume[%d]'s total size[%.0f], set quota as[%.0f]", user,
			    quota, number, total, value);
	}
	if (quota < 0) {
		CONFBKP_ERR("invalid quota[%ld] of user[%s] volume[%d]", quota, user, number);
		return -1;
	}
	VEXOQUOTA q{};
	q.limit = static_cast<float>(value);
	if (VEXOQuotaSet(user, v->device, &q, 1) < 0) {
		CONFBKP_ERR("VEXOQuotaSet() failed,user=[%s],path=[%s],quota=[%ld]," VERR_FMT, user, v->device, quota,
			    VERR_ARGS);
		return -1;
	}
	return 0;
}

int import_record(VEXO_CONFBKP *ctx)
{
	const int fd = ctx->fdV1Record;
	long users = 0, raid = 0, volumes = 1;
	if (VEXOSysbkpIReadLong(fd, &users) != 0 || !sysbkp::count_fits(fd, users, sysbkp::kStringItem)) {
		CONFBKP_ERR("fail to read number of user");
		return -1;
	}
	if (VEXOSysbkpIReadLong(fd, &raid) != 0) {
		CONFBKP_ERR("fail to read blSupportRaid");
		return -1;
	}
	const bool raidMode = raid != 0 || ctx->v1Version > 4;
	if (raidMode && (VEXOSysbkpIReadLong(fd, &volumes) != 0 || volumes < 0)) {
		CONFBKP_ERR("fail to read iVolNum");
		return -1;
	}
	const bool supported = vexo::across([] { return VEXOSupportQUOTA(); }) != 0;
	Volumes mounted;
	if (supported) {
		mounted.p = vexo::across([] { return VEXOMountVolAllEnum(nullptr, VEXOVolumeSupportLocGet(), 0); });
		if (!mounted.p) {
			CONFBKP_ERR("No volume exists");
			return -1;
		}
	}
	int failed = 0;
	for (long u = 0; u < users; u++) {
		Text name;
		if (read_text(fd, name) != 0) {
			CONFBKP_ERR("fail to read user name");
			return -1;
		}
		const char *restored = supported ? restored_name(ctx, name.get()) : nullptr;
		for (long v = 0; v < volumes; v++) {
			Entry e;
			if (read_entry(fd, e) != 0)
				return -1;
			// RAID members carry no quota of their own.
			if (raidMode && std::strncmp(e.device.get(), "/dev/md", 7) == 0)
				continue;
			if (!restored)
				continue;
			// Without RAID the device number runs two ahead of the volume number.
			const long number = raidMode ? e.number : e.number - 2;
			if (set_quota(restored, mounted.p, static_cast<int>(number), e.quota) != 0)
				failed++;
		}
	}
	return failed ? -1 : 0;
}

} // namespace

extern "C" int VEXOSysbkpUserQuotaImport(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp || pConfbkp->fdV1Record < 0) {
		CONFBKP_ERR("parameter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	if (!pConfbkp->pUserNames || pConfbkp->pUserNames->nItem == 0)
		return 0;
	const int rc = vexo::guard(-1, [&] { return import_record(pConfbkp); });
	if (rc != 0)
		VEXOLogSet1(VEXO_LOG_TYPE_SYSTEM, 3, kEvQuotaFailed, "", "", "", "");
	return rc;
}
