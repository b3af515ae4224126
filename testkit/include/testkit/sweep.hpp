// Exhaustive sweeps (a fault at every step of an upgrade, a failure at every allocation of a
// call) run whole only when asked for: scripts/test.sh --full sets VEXO_TEST_FULL=1, which the
// sandbox passes on. Otherwise each sweep takes a fixed, deterministic sample and says so.
#pragma once

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testkit {

inline bool full_sweeps()
{
	const char *v = std::getenv("VEXO_TEST_FULL");
	return v && std::strcmp(v, "1") == 0;
}

// One step of a reference run at which a sweep can cut it short: its number (from 1), its kind
// ("open", "rename", an MTD request such as "MEMERASE", or the name of a program the run
// starts) and what it acts on (a file, a device, a program's arguments).
struct SweepStep {
	int number = 0;
	std::string kind;
	std::string what;
};

// The steps a kill rule with "trace" recorded: its "step <n> <kind> <what>" lines of the kernel
// emulation's trace, in order.
std::vector<SweepStep> traced_steps(const std::vector<std::string> &trace);

// The steps a sweep cuts at.
struct SweepPoints {
	std::vector<int> numbers; // ascending
	size_t of = 0;            // the steps there were to choose from
	bool sampled = false;

	// "sampled: 57 of 412 kill points; scripts/test.sh --full kills at every one", or "all 412
	// kill points".
	std::string describe() const;
	// Every shards-th of the numbers, from the shard-th (0-based): the cases of a sweep run
	// side by side.
	std::vector<int> shard(int shard, int shards) const;
};

// The steps to cut at. With full_sweeps() every step; else a fixed sample of them: each step
// keep() holds (those that change what the sweep guards most, such as a flash's layout), every
// rename (it commits a file), the first and the last step of each kind, and every stride-th
// step of the rest.
SweepPoints sweep_points(const std::vector<SweepStep> &steps, const std::function<bool(const SweepStep &)> &keep,
			 int stride);

// What a sweep's reference run left (its status, the state it upgraded to, its trace), by name.
using SweepRecord = std::map<std::string, std::string>;

// The reference run of a sweep, made once and shared by every case of the sweep: the first case
// to ask makes it while the others wait, and it is kept in the scratch tree under name, with a
// key of this test program, the kit's programs and programs (the ones the run starts: their
// size, time and inode), so that a rebuilt program makes a new one. make() is not kept when it answers false (a failed run is
// made again by the next case, not handed on).
SweepRecord shared_reference(const std::string &name, const std::vector<std::string> &programs,
			     const std::function<bool(SweepRecord &)> &make);

} // namespace testkit
