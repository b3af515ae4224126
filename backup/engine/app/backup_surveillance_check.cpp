// The surveillance package's questions: the shared folders its data uses and whether its
// version (and that of the cluster-storage tools its data may need) is one this engine knows.
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "appbkp_int.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/run.hpp"
#include "vexocore/str.h"

using namespace vexo::appbkp;

namespace {

constexpr std::size_t kMaxOutput = 1 << 20;

struct ListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};

// Runs the tool with its one option (directly, no shell) and gives what it printed. The exit
// status, or -1 when it could not be run (errno kept).
int tool_output(const char *tool, const char *option, std::string &out)
{
	const char *const argv[] = {tool, option, nullptr};
	vexo::confbkp::ChildWait children; // the status must be collectable
	errno = 0;
	return vexo::run_capture(tool, argv, out, kMaxOutput);
}

// True when the tool printed a first line that, trimmed, begins with "1." and ended with 0.
// what names the tool in the log line ("surveillance " or "").
bool tool_version_is_valid(const char *tool, const char *what)
{
	std::string out;
	const int status = tool_output(tool, "-v", out);
	if (status < 0 || out.empty())
		return false;
	std::string line = out.substr(0, out.find('\n'));
	VLIBCStrTrimSpace(line.data(), nullptr);
	line.resize(std::strlen(line.c_str()));
	if (line.compare(0, 2, "1.") != 0) {
		APPBKP_ERR("%sversion invalid:[%s]", what, line.c_str());
		return false;
	}
	return status == 0;
}

} // namespace

extern "C" int AppBkpSurveillanceSharesGet(VLIBSZLIST **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(ppList != nullptr && *ppList != nullptr, -1);
		VLIBCSzListRemoveAll(*ppList);
		std::string out;
		const int status = tool_output(kSurvTool, "-n", out);
		bool ok = true;
		if (status < 0) {
			APPBKP_ERR("popen() failed, err=[%d/%m]", errno);
			ok = false;
		}
		for (std::string &name : ok ? vexo::split_lines(out) : std::vector<std::string>()) {
			VLIBCStrTrimSpace(name.data(), nullptr);
			if (VLIBCSzListPush(ppList, name.c_str()) < 0) {
				ok = false;
				break;
			}
		}
		if (ok && status > 0) {
			errno = 0;
			APPBKP_ERR("pclose() failed, err=[%d/%m]", status);
			ok = false;
		}
		if (ok)
			return 0;
		// Without the tool's answer the package's own shared folder is the one known.
		VLIBCSzListRemoveAll(*ppList);
		return VLIBCSzListPush(ppList, "surveillance") < 0 ? -1 : 0;
	});
}

extern "C" int VEXOBackupSurveillanceVersionCheck(void)
{
	return vexo::guard(0, [&] {
		if (!tool_version_is_valid(kSurvTool, "surveillance "))
			return 0;
		std::unique_ptr<VLIBSZLIST, ListFree> shares(VLIBCSzListAlloc(1024));
		if (!shares)
			return 0;
		VLIBSZLIST *l = shares.release();
		const int got = VEXOBackupAppShareGet(VEXO_APPBKP_SURVEILLANCE, &l);
		shares.reset(l);
		if (got != 0)
			return 0;
		const int own = VLIBCSzListFind(shares.get(), "surveillance");
		if (own >= 0)
			VLIBCSzListRemove(shares.get(), own);
		// Data on other shared folders lies on cluster storage, whose tools must match too.
		if (shares->nItem > 0) {
			if (!tool_version_is_valid("/var/packages/Braidvault/target/sbin/vexo_computing_gvolume", "")) {
				APPBKP_ERR("gluster gvolume version invalid");
				return 0;
			}
			if (!tool_version_is_valid("/var/packages/Braidvault/target/sbin/vexoservicegshare", "")) {
				APPBKP_ERR("gluster gshare version invalid");
				return 0;
			}
		}
		return 1;
	});
}
