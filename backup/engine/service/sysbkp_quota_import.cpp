// The user quota record of a legacy backup. The record is read through and checked; setting
// the quotas waits for the appliance's quota service, so quotas read as unsupported here.
#include "util/sysbkp.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_legacy.h"
#include "vexosdk/log.h"

namespace sysbkp = vexo::confbkp::sysbkp;

namespace {

constexpr unsigned kEvQuotaFailed = 0x12100116;

// One {device, device number, quota} of a user. 0 or -1 (logged).
int read_quota(int fd)
{
	char *dev = nullptr;
	long number = 0, quota = 0;
	if (VEXOSysbkpIReadString(fd, &dev) != 0) {
		CONFBKP_ERR("fail to get quota device");
		return -1;
	}
	std::free(dev);
	if (VEXOSysbkpIReadLong(fd, &number) != 0) {
		CONFBKP_ERR("fail to get quota device number");
		return -1;
	}
	if (VEXOSysbkpIReadLong(fd, &quota) != 0) {
		CONFBKP_ERR("fail to get quota size");
		return -1;
	}
	return 0;
}

int read_record(VEXO_CONFBKP *ctx)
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
	for (long u = 0; u < users; u++) {
		char *name = nullptr;
		if (VEXOSysbkpIReadString(fd, &name) != 0) {
			CONFBKP_ERR("fail to read user name");
			return -1;
		}
		std::free(name);
		for (long v = 0; v < volumes; v++)
			if (read_quota(fd) < 0)
				return -1;
	}
	return 0;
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
	const int rc = vexo::guard(-1, [&] { return read_record(pConfbkp); });
	if (rc != 0)
		VEXOLogSet1(VEXO_LOG_TYPE_SYSTEM, 3, kEvQuotaFailed, "", "", "", "");
	return rc;
}
