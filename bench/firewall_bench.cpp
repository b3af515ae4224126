// The firewall service check, which reads every adapter's rule file and enumerates the services
// once per adapter, over 4, 8 and 16 adapters (eight rules each), beside as many service
// enumerations as there are adapters in the same iteration: the check should cost about that
// ("vs_enums" near 1). The growth of the check over the adapters is printed. Runs itself in an
// appliance sandbox.
#include <filesystem>
#include <string>

#include "growth.hpp"
#include "in_sandbox.hpp"
#include "testkit/tempdir.hpp"
#include "vexosdk/firewall.h"

namespace {

// The rule folder holds the files of adapters eth0 .. eth<adapters - 1> and no others.
bool hold_adapters(int adapters)
{
	static int held = -1;
	if (held == adapters)
		return true;
	held = -1;
	std::error_code ec;
	std::filesystem::remove_all(VEXO_FW_RULE_DIR, ec);
	std::filesystem::create_directories(VEXO_FW_RULE_DIR, ec);
	if (ec)
		return false;
	for (int i = 0; i < adapters; i++) {
		std::string rules = "[ADAPTER_eth" + std::to_string(i) + "]\npolicy=\"1\"\n";
		for (int r = 1; r <= 8; r++)
			rules += "[RULE_" + std::to_string(r) +
				 "]\nports=\"SYS:ssh,ftp,cifs:dest\"\nenabled=\"1\"\nsource=\"all\"\nprotocol=\"3\"\nallow=\"1\"\n";
		testkit::write_file(std::string(VEXO_FW_RULE_DIR) + "/eth" + std::to_string(i) + ".conf", rules);
	}
	held = adapters;
	return true;
}

bool enumerated()
{
	VEXO_FW_SERVICE *list = nullptr;
	const int n = VEXOFwServiceEnum(&list);
	VEXOFwServiceListFree(list);
	return n > 0;
}

// The id no rule names, so every adapter is read.
void BM_FwServiceCheckExist(benchmark::State &state)
{
	const int adapters = static_cast<int>(state.range(0));
	if (!hold_adapters(adapters)) {
		state.SkipWithError("no rule files");
		return;
	}
	bool failed = false;
	const bench::PairedTimes t = bench::paired_times(
		state, [&] { failed |= VEXOFwServiceCheckExist("web_unused") != 0; },
		[&] {
			for (int i = 0; i < adapters; i++)
				failed |= !enumerated();
		});
	if (failed) {
		state.SkipWithError("the check or an enumeration failed");
		return;
	}
	state.counters["vs_enums"] = t.ratio();
	bench::record_growth("BM_FwServiceCheckExist", adapters, t.measured);
}
// 0.25 s of checks at each size, so that with the enumerations beside them the three sizes take
// about what the one size and the lone enumeration took.
BENCHMARK(BM_FwServiceCheckExist)
	->ArgName("adapters")
	->Arg(4)
	->Arg(8)
	->Arg(16)
	->MinTime(0.25)
	->Unit(benchmark::kMicrosecond);

void lay_services(testkit::Sandbox &sb)
{
	sb.file("/etc/vexoinfo.conf", "ssh_port=\"22\"\nftplowport=\"55536\"\nftphighport=\"55599\"\n");
	sb.file("/etc.defaults/vexoinfo.conf", "supportmysql=\"yes\"\n");
	sb.file("/usr/vexo/etc/services.d/web.sc",
		"[global]\nversion=\"1\"\n[web_unused]\ntitle=\"Web\"\ndesc=\"Web\"\ndst.ports=\"8080:8090,80/tcp\"\n");
}

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay_services, [] { return true; });
}
