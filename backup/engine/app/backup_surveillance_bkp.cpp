// Backup of the surveillance package by its own tool into "<dir>/@surveillance/", with the list
// of the shared folders its data uses beside it.
#include <memory>
#include <string>

#include "appbkp_int.hpp"
#include "vexo/guard.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexoos/str.h"

using namespace vexo::appbkp;

namespace {

// Frees a list through the library's own call when its unique_ptr goes; unique_ptr does not call
// it for null.
struct ListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};

// "depend_shares" of "<dir>/_Vexo_app_surveillance": the package's shares, comma-joined.
bool shares_written(const char *dir)
{
	std::unique_ptr<VLIBSZLIST, ListFree> shares(VLIBCSzListAlloc(1024));
	if (!shares)
		return false;
	// The callee takes the address of the list pointer and may change it, so ownership is given up
	// for the call and whatever pointer comes back is taken over again, on failure too.
	VLIBSZLIST *l = shares.release();
	const int got = VEXOBackupAppShareGet(VEXO_APPBKP_SURVEILLANCE, &l);
	shares.reset(l);
	if (got != 0) {
		APPBKP_ERR("VEXOBackupAppShareGet() failed");
		return false;
	}
	char *joined = nullptr;
	if (VLIBCStrJoin(shares.get(), ",", &joined) < 0) {
		APPBKP_ERR("VLIBCStrJoin() failed. vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	// Takes over the joined string at once, so that it is freed on both ways out below.
	vexo::UniqueMalloc<char> text(joined);
	const std::string file = std::string(dir) + "/_Vexo_app_surveillance";
	if (VLIBCFileSetKeyValue(file.c_str(), "depend_shares", text.get(), "%s=\"%s\"\n") < 0) {
		APPBKP_ERR("VLIBCFileSetKeyValue() [%s] failed. vexoerr=" VERR_FMT, file.c_str(), VERR_ARGS);
		return false;
	}
	return true;
}

} // namespace

extern "C" int VEXOBackupSurveillanceBkp(void *, const char *szDir)
{
	return vexo::guard(-1, [&] {
		if (!szDir) {
			VERR(VLIBC_ERR_BAD_PARAM);
			event(kEventBackupFailed, kSurveillanceName);
			return -1;
		}
		// Has to precede the version check, which runs the package's own tool: without the package
		// that check would fail and report a refusal instead of nothing to do.
		if (!VEXOBkpIsAppExist(VEXO_APPBKP_SURVEILLANCE))
			return 0;
		if (VEXOBackupSurveillanceVersionCheck() != 1) {
			APPBKP_ERR("VEXOBackupSurveillanceVersionCheck() failed");
			event(kEventBackupRefused, kSurveillanceName,
			      "The installed version of Vigilarium or its related package is not valid.");
			return -1;
		}
		// The share list is written before the tool starts, so a backup whose list cannot be
		// written never runs the tool.
		if (!shares_written(szDir)) {
			event(kEventBackupFailed, kSurveillanceName);
			return -1;
		}
		return run_tool(kSurveillanceStep, true, szDir, false, VEXO_SRC_FILE);
	});
}
