// The port-conflict check with mask 30 for a request of 50 ports against a socket table of
// 10,000 lines, beside one plain parse of that table: the ports-in-use source reads the table
// once per requested entry, so expect about 50 parses. And a range import of 10,000 entries
// beside a std::set merge of the same entries. Runs itself in an appliance sandbox.
#include <cstdio>
#include <set>
#include <string>
#include <utility>

#include "in_sandbox.hpp"
#include "vexosdk/service_port.h"

namespace {

constexpr int kSockets = 10000;
constexpr int kRequest = 50;
constexpr int kImport = 10000;

std::string request_text()
{
	std::string text;
	for (int i = 0; i < kRequest; i++)
		text += (i ? "," : "") + std::to_string(45000 + 3 * i);
	return text;
}

// Every third port from 1000, with every tenth entry a range of five.
std::string import_text()
{
	std::string text;
	for (int i = 0; i < kImport; i++) {
		const int p = 1000 + 3 * (i * 7919 % kImport);
		text += (i ? "," : "") + (i % 10 ? std::to_string(p) : std::to_string(p) + ":" + std::to_string(p + 4));
	}
	return text;
}

void BM_IsPortConflictMask30(benchmark::State &state)
{
	const std::string ports = request_text();
	for (auto _ : state) {
		VEXO_SERVICE_CONF_PORT *conflicts = nullptr;
		benchmark::DoNotOptimize(VLIBIsPortConflict("", ports.c_str(), "tcp", 30, &conflicts));
		VEXOServiceConfPortsFree(conflicts);
	}
}
BENCHMARK(BM_IsPortConflictMask30);

void BM_PlainTcpTableParse(benchmark::State &state)
{
	for (auto _ : state) {
		FILE *f = std::fopen("/proc/net/tcp", "re");
		if (!f) {
			state.SkipWithError("no socket table");
			return;
		}
		char line[512];
		unsigned sum = 0, port = 0;
		while (std::fgets(line, sizeof line, f))
			if (std::sscanf(line, "%*d: %*64[0-9A-Fa-f]:%X", &port) == 1)
				sum += port;
		std::fclose(f);
		benchmark::DoNotOptimize(sum);
	}
}
BENCHMARK(BM_PlainTcpTableParse);

void BM_PortRangeImport(benchmark::State &state)
{
	const std::string text = import_text();
	for (auto _ : state) {
		VLIB_PORT_RANGE *range = VLIBPortRangeCreate();
		benchmark::DoNotOptimize(VLIBPortRangeImport(range, text.c_str()));
		VLIBPortRangeDestory(range);
	}
}
BENCHMARK(BM_PortRangeImport);

// The same entries parsed and merged into an ordered set of [from, to] pairs.
void BM_StdSetMerge(benchmark::State &state)
{
	const std::string text = import_text();
	for (auto _ : state) {
		std::set<std::pair<int, int>> ranges;
		for (size_t at = 0; at < text.size();) {
			size_t comma = text.find(',', at);
			if (comma == std::string::npos)
				comma = text.size();
			const std::string entry = text.substr(at, comma - at);
			const size_t colon = entry.find(':');
			int from = std::stoi(entry), to = colon == std::string::npos ? from : std::stoi(entry.substr(colon + 1));
			auto it = ranges.lower_bound({from, from});
			if (it != ranges.begin() && std::prev(it)->second + 1 >= from)
				--it;
			while (it != ranges.end() && it->first <= to + 1) {
				from = std::min(from, it->first);
				to = std::max(to, it->second);
				it = ranges.erase(it);
			}
			ranges.emplace(from, to);
			at = comma + 1;
		}
		benchmark::DoNotOptimize(ranges.size());
	}
}
BENCHMARK(BM_StdSetMerge);

void lay(testkit::Sandbox &sb)
{
	std::string table = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
	char line[256];
	for (int i = 0; i < kSockets; i++) {
		std::snprintf(line, sizeof line,
			      "%4d: 0100007F:%04X 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 %d 1 "
			      "0000000000000000 100 0 0 10 0\n",
			      i, 20000 + i, 100000 + i);
		table += line;
	}
	sb.proc_file("/proc/net/tcp", table);
	sb.proc_file("/proc/net/tcp6", "");
	sb.file("/etc/vexoinfo.conf", "admin_port=\"5000\"\nftplowport=\"55536\"\nftphighport=\"55599\"\n");
	sb.file("/usr/vexo/etc/services.d/web.sc",
		"[global]\nversion=\"1\"\n[web_one]\ntitle=\"Web\"\ndesc=\"Web\"\ndst.ports=\"8080:8090,80/tcp\"\n");
	sb.file("/etc/portforward/rule.conf", "[rule1]\nprotocol name=\"tcp\"\ns_port=\"9000-9010\"\nr_port=\"9100\"\n");
}

} // namespace

int main(int argc, char **argv)
{
	return bench::main_in_sandbox(argc, argv, lay, [] { return true; });
}
