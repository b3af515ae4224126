// SIGKILL at each step of the real updater's boot patch (each program it runs): a second run of
// the same upgrade completes, or the old system stands. The steps come from the list of an
// upgrade that is not cut, run once for all the cases of a kind; testkit::sweep_points() takes
// them all or a sample, and each case of a kind takes every shards()-th of those, so the cases
// run side by side.
#include <iostream>
#include <tuple>

#include "boot_appliance.hpp"
#include "testkit/sweep.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::updater {

namespace {

// The cases a sweep of the kind is split into, the same in both modes (ctest keeps the list of
// cases it found), about two steps each when every step is taken: a step costs two upgrades of
// the slowest kinds, the UBI model has the most steps.
int shards(Kind k)
{
	return k == Kind::Ubi ? 18 : k == Kind::Emmc ? 14 : 9;
}
// Without testkit::full_sweeps(), every kStride-th step besides the ones that matter most.
constexpr int kStride = 6;

// A step that moves a file into place.
bool commits(const testkit::SweepStep &s)
{
	return s.kind == "mv";
}

class BootPatchKill : public ::testing::TestWithParam<std::tuple<Kind, int>> {};

TEST_P(BootPatchKill, ASecondRunCompletesOrTheOldSystemStands)
{
	const auto [kind, shard] = GetParam();
	// Laid once; every run starts from a copy.
	BootAppliance laid(kind);
	laid.lay();
	laid.laid = true;
	// The upgrade that is not cut, run once for all the cases of the kind.
	const std::string name = std::string("BootPatchKill.") + kind_name(kind);
	auto ref = testkit::shared_reference(name, {UPDATER_PATH, MOUNT_HELPER}, [&](testkit::SweepRecord &rec) {
		BootAppliance b = laid;
		auto r = b.run();
		rec["status"] = std::to_string(r.status);
		rec["err"] = r.err;
		rec["steps"] = b.a.sb.read("/steps");
		rec["trace"] = b.a.sb.read("/steps.trace");
		return r.status == 0;
	});
	ASSERT_EQ(ref["status"], "0") << ref["err"];
	const auto steps = testkit::traced_steps(testkit::split_lines(ref["trace"]));
	ASSERT_GT(steps.size(), 5u);
	ASSERT_EQ(steps.back().number, std::stoi(ref["steps"]));
	const auto points = testkit::sweep_points(steps, commits, kStride);
	std::cout << "[ points   ] " << points.describe() << "\n";
	RecordProperty("points", points.describe());
	for (int k : points.shard(shard, shards(kind))) {
		SCOPED_TRACE("killed after step " + std::to_string(k));
		BootAppliance b = laid;
		b.a.sb.file("/kill_at", std::to_string(k));
		auto first = b.run();
		EXPECT_EQ(first.status, 128 + 9) << first.err;
		b.reboot();
		b.a.sb.file("/kill_at", "");
		auto second = b.run();
		const auto got = b.state();
		EXPECT_TRUE((second.status == 0 && got == b.upgraded()) || got == b.original())
			<< "second run " << second.status << ", differs from the upgrade in "
			<< ::testing::PrintToString(differ(got, b.upgraded())) << ", from the original in "
			<< ::testing::PrintToString(differ(got, b.original()));
	}
}

std::vector<std::tuple<Kind, int>> cases()
{
	std::vector<std::tuple<Kind, int>> out;
	for (Kind k : {Kind::Usb, Kind::Ubi, Kind::Emmc})
		for (int shard = 0; shard < shards(k); shard++)
			out.emplace_back(k, shard);
	return out;
}

INSTANTIATE_TEST_SUITE_P(Kinds, BootPatchKill, ::testing::ValuesIn(cases()), [](const auto &info) {
	return std::string(kind_name(std::get<0>(info.param))) + "Steps" + std::to_string(std::get<1>(info.param));
});

} // namespace
} // namespace vexo::test::updater
