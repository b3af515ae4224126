// The service control engine, with services svc0 .. svc19 a chain where each but the first
// requires the one before:
// - the reload of the file-protocol services (one in five) over 50, 100 and 200 services, beside
//   one json-c parse of the same 150, 300 and 600 configuration files (a default, an override
//   and a runtime layer per service), the floor of any engine that reads its configuration;
// - a forced stop over 100 services of svc15, svc10 and svc0, each the root of the chain's last
//   5, 10 and 20 (the ones that require it are stopped first, the deepest first), beside the
//   same state written plainly for each stopped service: its override layer with auto_start
//   "no" and its job's "manual" override file, each through one synced rewrite, and one initctl
//   stop of its job (the engine also asks each job's status first).
// Each pair runs in the same iteration; the ratio measured/peer is a counter ("vs_parse",
// "vs_plain"), and so are the configuration files opened and the initctl runs of one operation.
// The growth of the reload over the services and of the stop over the chain is printed.
// initctl is a fake that answers at once. Runs itself in an appliance sandbox.
#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "growth.hpp"
#include "in_sandbox.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexosdk/service.h"

namespace {

constexpr int kChainMax = 20;
// Every fifth service, the last ones, is a file-protocol service; none is in the chain.
constexpr int kFileProtocolShare = 5;
constexpr int kStopServices = 100;

const std::string kDefault = "/usr/vexo/etc/vexoservice.d/";
const std::string kOverride = "/usr/vexo/etc/vexoservice.override/";
const std::string kRuntime = "/run/vexoservice/service/";
const std::string kCalls = "/tmp/initctl.calls";

std::string name(int i)
{
	return "svc" + std::to_string(i);
}

std::string job_override(int i)
{
	return "/etc/init/job" + std::to_string(i) + ".override";
}

std::string default_cfg(int i, int services)
{
	std::string c = "{\"auto_start\": \"yes\", \"service_name\": \"Service " + std::to_string(i) +
			"\", \"init_job_map\": {\"upstart\": [\"job" + std::to_string(i) + "\"]}";
	if (i > 0 && i < kChainMax)
		c += ", \"required_vexoservice\": [\"" + name(i - 1) + "\"]";
	if (i >= services - services / kFileProtocolShare)
		c += ", \"is_file_protocol\": \"yes\"";
	return c + "}";
}

const char kOverrideCfg[] = "{\"auto_start\": \"yes\"}";
const char kRuntimeCfg[] = "{\"pause\": \"no\"}";

// Every job runs; every verb succeeds at once.
const char kInitctl[] = "echo \"$1 $2\" >> /tmp/initctl.calls\n"
			"[ \"$1\" = status ] && echo \"$2 start/running, process 42\"\nexit 0\n";

void lay(testkit::Sandbox &sb)
{
	sb.fake("/sbin/initctl").script(kInitctl);
	sb.dir("/etc/init");
}

// The configuration folders hold services svc0 .. svc<services - 1>, all enabled, and no others.
bool hold_services(int services)
{
	static int held = -1;
	if (held == services)
		return true;
	held = -1;
	std::error_code ec;
	for (const std::string &dir : {kDefault, kOverride, kRuntime, std::string("/etc/init")}) {
		std::filesystem::remove_all(dir, ec);
		std::filesystem::create_directories(dir, ec);
		if (ec)
			return false;
	}
	for (int i = 0; i < services; i++) {
		testkit::write_file(kDefault + name(i) + ".cfg", default_cfg(i, services));
		testkit::write_file(kOverride + name(i) + ".cfg", kOverrideCfg);
		testkit::write_file(kRuntime + name(i) + ".cfg", kRuntimeCfg);
	}
	testkit::write_file(kDefault + "global.setting",
			    "{\"brand-new-start-stop-job\": [], \"hup-replace-by-restart-job\": []}");
	held = services;
	return true;
}

// The chain back to what was laid: every service enabled, no job in manual mode.
void reset_chain()
{
	for (int i = 0; i < kChainMax; i++) {
		testkit::write_file(kOverride + name(i) + ".cfg", kOverrideCfg);
		testkit::write_file(kRuntime + name(i) + ".cfg", kRuntimeCfg);
		::unlink(job_override(i).c_str());
	}
}

// Whether services first .. kChainMax - 1 are stopped as the stop leaves them: auto_start "no"
// in the override layer and the job in manual mode.
bool chain_stopped(int first)
{
	for (int i = first; i < kChainMax; i++) {
		json_object *o = json_object_from_file((kOverride + name(i) + ".cfg").c_str());
		json_object *v = nullptr;
		const bool no = o && json_object_object_get_ex(o, "auto_start", &v) &&
				std::strcmp(json_object_get_string(v), "no") == 0;
		json_object_put(o);
		if (!no || !testkit::exists(job_override(i)))
			return false;
	}
	return true;
}

// The plain stop of one service: its override layer and its job's override file rewritten whole
// and synced, and initctl stop run through the shell as the engine runs it.
bool plain_stop(int i)
{
	const std::string cfg = kOverride + name(i) + ".cfg", job = job_override(i);
	if (!bench::synced_rewrite("{\"auto_start\": \"no\"}", (cfg + ".tmp").c_str(), cfg.c_str()))
		return false;
	const std::string cmd = "/sbin/initctl stop job" + std::to_string(i) + " 2>&1";
	FILE *fp = ::popen(cmd.c_str(), "re");
	if (!fp)
		return false;
	char buf[1024];
	while (std::fgets(buf, sizeof buf, fp))
		;
	const int status = ::pclose(fp);
	return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
	       bench::synced_rewrite("manual\n", (job + ".tmp").c_str(), job.c_str());
}

size_t lines(const std::string &path)
{
	std::ifstream in(path);
	size_t n = 0;
	for (std::string l; std::getline(in, l);)
		n++;
	return n;
}

// One traced run of op: the configuration files it opened and the initctl runs it made.
template <class Op> void count(benchmark::State &state, Op op)
{
	testkit::kemu_configure("trace open\n");
	::unlink("/.testkit/kemu.trace");
	::unlink(kCalls.c_str());
	op();
	size_t opens = 0;
	std::ifstream trace("/.testkit/kemu.trace");
	for (std::string l; std::getline(trace, l);)
		opens += l.rfind("open ", 0) == 0 && l.size() > 4 && l.compare(l.size() - 4, 4, ".cfg") == 0;
	state.counters["cfg_opens"] = static_cast<double>(opens);
	state.counters["initctl_runs"] = static_cast<double>(lines(kCalls));
	testkit::kemu_configure("");
}

void BM_StopChainRoot(benchmark::State &state)
{
	const int length = static_cast<int>(state.range(0));
	const int first = kChainMax - length;
	const std::string root = name(first);
	if (!hold_services(kStopServices)) {
		state.SkipWithError("no configuration files");
		return;
	}
	reset_chain();
	// The chain is reset after each stop outside the timing; the peer's own time is taken apart
	// from that reset, which paired_times would count with it.
	bool failed = false;
	double plain = 0;
	const bench::PairedTimes t = bench::paired_times(
		state, [&] { failed |= VLIBServiceStop(root.c_str(), 1) != 0; },
		[&] {
			failed |= !chain_stopped(first);
			plain += bench::seconds_of([&] {
				for (int i = first; i < kChainMax; i++)
					failed |= !plain_stop(i);
			});
			reset_chain();
		});
	if (failed) {
		state.SkipWithError("the stop or its plain peer failed");
		return;
	}
	plain /= static_cast<double>(state.iterations());
	state.counters["vs_plain"] = plain > 0 ? t.measured / plain : 0;
	bench::record_growth("BM_StopChainRoot", length, t.measured);
	count(state, [&] { VLIBServiceStop(root.c_str(), 1); });
	reset_chain();
}
// Nearly all of an operation's time is spent in the initctl runs, so the iterations are counted
// by the wall clock: some 4 s of each size.
BENCHMARK(BM_StopChainRoot)
	->ArgName("chain")
	->Arg(5)
	->Arg(10)
	->Arg(20)
	->UseRealTime()
	->MinTime(4)
	->Unit(benchmark::kMillisecond);

void BM_TypeReloadFileProtocol(benchmark::State &state)
{
	const int services = static_cast<int>(state.range(0));
	if (!hold_services(services)) {
		state.SkipWithError("no configuration files");
		return;
	}
	std::vector<std::string> paths;
	for (int i = 0; i < services; i++)
		for (const std::string &dir : {kDefault, kOverride, kRuntime})
			paths.push_back(dir + name(i) + ".cfg");
	bool failed = false;
	const bench::PairedTimes t = bench::paired_times(
		state, [&] { failed |= VLIBServiceTypeReload(VLIB_SERVICE_TYPE_FILE_PROTOCOL) != 0; },
		[&] {
			for (auto &p : paths) {
				json_object *o = json_object_from_file(p.c_str());
				failed |= o == nullptr;
				json_object_put(o);
			}
		});
	if (failed) {
		state.SkipWithError("the reload or a parse failed");
		return;
	}
	state.counters["vs_parse"] = t.ratio();
	bench::record_growth("BM_TypeReloadFileProtocol", services, t.measured);
	count(state, [] { VLIBServiceTypeReload(VLIB_SERVICE_TYPE_FILE_PROTOCOL); });
}
BENCHMARK(BM_TypeReloadFileProtocol)
	->ArgName("services")
	->Arg(50)
	->Arg(100)
	->Arg(200)
	->UseRealTime()
	->MinTime(4)
	->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay, [] { return true; });
}
