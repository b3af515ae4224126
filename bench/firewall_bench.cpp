// The firewall service check, which reads every adapter's rule file and enumerates the services
// once per adapter, beside a single service enumeration: the check over 16 adapters should cost
// about 16 enumerations. Runs itself in an appliance sandbox.
#include <string>

#include "in_sandbox.hpp"
#include "vexosdk/firewall.h"

namespace {

constexpr int kAdapters = 16;

void BM_FwServiceEnum(benchmark::State &state)
{
	for (auto _ : state) {
		VEXO_FW_SERVICE *list = nullptr;
		benchmark::DoNotOptimize(VEXOFwServiceEnum(&list));
		VEXOFwServiceListFree(list);
	}
}
BENCHMARK(BM_FwServiceEnum);

// The id no rule names, so every adapter is read.
void BM_FwServiceCheckExist16(benchmark::State &state)
{
	for (auto _ : state)
		benchmark::DoNotOptimize(VEXOFwServiceCheckExist("web_unused"));
}
BENCHMARK(BM_FwServiceCheckExist16);

void lay_rules(testkit::Sandbox &sb)
{
	sb.file("/etc/vexoinfo.conf", "ssh_port=\"22\"\nftplowport=\"55536\"\nftphighport=\"55599\"\n");
	sb.file("/etc.defaults/vexoinfo.conf", "supportmysql=\"yes\"\n");
	sb.file("/usr/vexo/etc/services.d/web.sc",
		"[global]\nversion=\"1\"\n[web_unused]\ntitle=\"Web\"\ndesc=\"Web\"\ndst.ports=\"8080:8090,80/tcp\"\n");
	for (int i = 0; i < kAdapters; i++) {
		std::string rules = "[ADAPTER_eth" + std::to_string(i) + "]\npolicy=\"1\"\n";
		for (int r = 1; r <= 8; r++)
			rules += "[RULE_" + std::to_string(r) +
				 "]\nports=\"SYS:ssh,ftp,cifs:dest\"\nenabled=\"1\"\nsource=\"all\"\nprotocol=\"3\"\nallow=\"1\"\n";
		sb.file("/etc/firewall/eth" + std::to_string(i) + ".conf", rules);
	}
}

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay_rules, [] { return true; });
}
