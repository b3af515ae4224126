// The port-conflict check with mask 30 for a request of 50 ports against a socket table of
// 2,500, 5,000 and 10,000 lines, beside one plain parse of that table that looks up the same 50
// ports: the ports-in-use source reads the table once per requested entry, so expect about 50
// parses ("vs_one_parse"). And a range import of 2,500, 5,000 and 10,000 entries beside a
// std::set merge of the same entries ("vs_std_set"). Each pair runs in the same iteration; the
// growth of the measured call over the sizes is printed. Runs itself in an appliance sandbox.
#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "growth.hpp"
#include "in_sandbox.hpp"
#include "testkit/tempdir.hpp"
#include "vexosdk/service_port.h"

namespace {

constexpr int kRequest = 50;
constexpr char kTable[] = "/proc/net/tcp";

std::vector<int> requested()
{
	std::vector<int> ports;
	for (int i = 0; i < kRequest; i++)
		ports.push_back(45000 + 3 * i);
	return ports;
}

std::string request_text()
{
	std::string text;
	for (int port : requested())
		text += (text.empty() ? "" : ",") + std::to_string(port);
	return text;
}

// The socket table holds sockets listening sockets on ports 20000 and up, none of them asked for.
bool hold_sockets(int sockets)
{
	static int held = 0;
	if (held == sockets)
		return true;
	held = 0;
	std::string table = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
	char line[256];
	for (int i = 0; i < sockets; i++) {
		std::snprintf(line, sizeof line,
			      "%4d: 0100007F:%04X 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 %d 1 "
			      "0000000000000000 100 0 0 10 0\n",
			      i, 20000 + i, 100000 + i);
		table += line;
	}
	::unlink(kTable); // laid read-only
	testkit::write_file(kTable, table, 0444);
	held = sockets;
	return true;
}

// One pass over the table as the ports-in-use source reads it, marking the requested ports that
// a socket holds; how many are held.
int plain_table_parse(const std::vector<int> &ports)
{
	FILE *f = std::fopen(kTable, "re");
	if (!f)
		return -1;
	std::vector<bool> held(ports.size());
	char line[512];
	unsigned port = 0;
	while (std::fgets(line, sizeof line, f))
		if (std::sscanf(line, "%*d: %*64[0-9A-Fa-f]:%X", &port) == 1) {
			const auto at = std::lower_bound(ports.begin(), ports.end(), static_cast<int>(port));
			if (at != ports.end() && *at == static_cast<int>(port))
				held[static_cast<size_t>(at - ports.begin())] = true;
		}
	std::fclose(f);
	return static_cast<int>(std::count(held.begin(), held.end(), true));
}

void BM_IsPortConflictMask30(benchmark::State &state)
{
	const int sockets = static_cast<int>(state.range(0));
	if (!hold_sockets(sockets)) {
		state.SkipWithError("no socket table");
		return;
	}
	const std::string text = request_text();
	const std::vector<int> ports = requested();
	bool failed = false;
	const bench::PairedTimes t = bench::paired_times(
		state,
		[&] {
			VEXO_SERVICE_CONF_PORT *conflicts = nullptr;
			failed |= VLIBIsPortConflict("", text.c_str(), "tcp", 30, &conflicts) != 0;
			VEXOServiceConfPortsFree(conflicts);
		},
		[&] { failed |= plain_table_parse(ports) != 0; });
	if (failed) {
		state.SkipWithError("the check found a conflict or failed");
		return;
	}
	state.counters["vs_one_parse"] = t.ratio();
	bench::record_growth("BM_IsPortConflictMask30", sockets, t.measured);
}
// 0.25 s of the measured call at each size, so that with the peers beside them the six runs take
// about what the four unpaired ones at one size took.
BENCHMARK(BM_IsPortConflictMask30)
	->ArgName("sockets")
	->Arg(2500)
	->Arg(5000)
	->Arg(10000)
	->MinTime(0.25)
	->Unit(benchmark::kMillisecond);

// Every third port from 1000, in a scattered order, with every tenth entry a range of five.
std::string import_text(int entries)
{
	std::string text;
	for (int i = 0; i < entries; i++) {
		const int p = 1000 + 3 * static_cast<int>(static_cast<long>(i) * 7919 % entries);
		text += (i ? "," : "") + (i % 10 ? std::to_string(p) : std::to_string(p) + ":" + std::to_string(p + 4));
	}
	return text;
}

// The same entries parsed and merged into an ordered set of [from, to] pairs; how many remain.
size_t std_set_merge(const std::string &text)
{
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
	return ranges.size();
}

void BM_PortRangeImport(benchmark::State &state)
{
	const int entries = static_cast<int>(state.range(0));
	const std::string text = import_text(entries);
	bool failed = false;
	const bench::PairedTimes t = bench::paired_times(
		state,
		[&] {
			VLIB_PORT_RANGE *range = VLIBPortRangeCreate();
			failed |= VLIBPortRangeImport(range, text.c_str()) != 0;
			VLIBPortRangeDestory(range);
		},
		[&] { failed |= std_set_merge(text) == 0; });
	if (failed) {
		state.SkipWithError("the import or the merge failed");
		return;
	}
	state.counters["vs_std_set"] = t.ratio();
	state.SetItemsProcessed(state.iterations() * entries);
	bench::record_growth("BM_PortRangeImport", entries, t.measured);
}
BENCHMARK(BM_PortRangeImport)
	->ArgName("entries")
	->Arg(2500)
	->Arg(5000)
	->Arg(10000)
	->MinTime(0.25)
	->Unit(benchmark::kMicrosecond);

void lay(testkit::Sandbox &sb)
{
	sb.proc_file(kTable, "");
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
