// The service control engine over 100 services, ten of them a chain where each requires the one
// before: a forced stop of the chain's root (which stops the nine that require it first) and the
// reload of the 20 file-protocol services, each beside one json-c parse of the same 300
// configuration files (a default, an override and a runtime layer per service), the floor of
// any engine that reads its configuration. initctl is a fake that answers at once. Each run
// reports, as counters, the configuration files opened and the initctl runs of one operation.
// Runs itself in an appliance sandbox.
#include <json-c/json.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "in_sandbox.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexosdk/service.h"

namespace {

constexpr int kServices = 100;
constexpr int kChain = 10;
constexpr int kFileProtocol = 20;

const std::string kDefault = "/usr/vexo/etc/vexoservice.d/";
const std::string kOverride = "/usr/vexo/etc/vexoservice.override/";
const std::string kRuntime = "/run/vexoservice/service/";
const std::string kCalls = "/tmp/initctl.calls";

std::string name(int i)
{
	return "svc" + std::to_string(i);
}

std::string default_cfg(int i)
{
	std::string c = "{\"auto_start\": \"yes\", \"service_name\": \"Service " + std::to_string(i) +
			"\", \"init_job_map\": {\"upstart\": [\"job" + std::to_string(i) + "\"]}";
	if (i > 0 && i < kChain)
		c += ", \"required_vexoservice\": [\"" + name(i - 1) + "\"]";
	if (i >= kServices - kFileProtocol)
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
	for (int i = 0; i < kServices; i++) {
		sb.file(kDefault + name(i) + ".cfg", default_cfg(i));
		sb.file(kOverride + name(i) + ".cfg", kOverrideCfg);
		sb.file(kRuntime + name(i) + ".cfg", kRuntimeCfg);
	}
	sb.file(kDefault + "global.setting", "{\"brand-new-start-stop-job\": [], \"hup-replace-by-restart-job\": []}");
	sb.fake("/sbin/initctl").script(kInitctl);
	sb.dir("/etc/init");
}

// The chain back to what the fixture laid: every service enabled, no job in manual mode.
void reset_chain()
{
	for (int i = 0; i < kChain; i++) {
		testkit::write_file(kOverride + name(i) + ".cfg", kOverrideCfg);
		testkit::write_file(kRuntime + name(i) + ".cfg", kRuntimeCfg);
		::unlink(("/etc/init/job" + std::to_string(i) + ".override").c_str());
	}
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

void BM_ParseAll300(benchmark::State &state)
{
	std::vector<std::string> paths;
	for (int i = 0; i < kServices; i++)
		for (const std::string &dir : {kDefault, kOverride, kRuntime})
			paths.push_back(dir + name(i) + ".cfg");
	for (auto _ : state)
		for (auto &p : paths) {
			json_object *o = json_object_from_file(p.c_str());
			benchmark::DoNotOptimize(o);
			json_object_put(o);
		}
}
BENCHMARK(BM_ParseAll300)->Unit(benchmark::kMillisecond);

void BM_StopChainRoot(benchmark::State &state)
{
	for (auto _ : state) {
		state.PauseTiming();
		reset_chain();
		state.ResumeTiming();
		if (VLIBServiceStop("svc0", 1) != 0)
			state.SkipWithError("stop failed");
	}
	reset_chain();
	count(state, [] { VLIBServiceStop("svc0", 1); });
	reset_chain();
}
BENCHMARK(BM_StopChainRoot)->Unit(benchmark::kMillisecond);

void BM_TypeReloadFileProtocol(benchmark::State &state)
{
	for (auto _ : state)
		if (VLIBServiceTypeReload(VLIB_SERVICE_TYPE_FILE_PROTOCOL) != 0)
			state.SkipWithError("reload failed");
	count(state, [] { VLIBServiceTypeReload(VLIB_SERVICE_TYPE_FILE_PROTOCOL); });
}
BENCHMARK(BM_TypeReloadFileProtocol)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay, [] { return true; });
}
