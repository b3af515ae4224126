// SIGKILL at each step of the real updater's boot patch: a second run of the same upgrade
// completes, or the old system stands. Each case of a kind takes every kShards-th step, so the
// cases run side by side.
#include <tuple>

#include "boot_appliance.hpp"

namespace vexo::test::updater {
namespace {

constexpr int kShards = 6;

class BootPatchKill : public ::testing::TestWithParam<std::tuple<Kind, int>> {};

TEST_P(BootPatchKill, ASecondRunCompletesOrTheOldSystemStands)
{
	const auto [kind, shard] = GetParam();
	BootAppliance ref(kind);
	auto r = ref.run();
	ASSERT_EQ(r.status, 0) << r.err;
	const int steps = std::stoi(ref.a.sb.read("/steps"));
	ASSERT_GT(steps, 5);
	for (int k = 1 + shard; k <= steps; k += kShards) {
		SCOPED_TRACE("killed after step " + std::to_string(k));
		BootAppliance b(kind);
		b.lay();
		b.laid = true;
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

INSTANTIATE_TEST_SUITE_P(Kinds, BootPatchKill,
			 ::testing::Combine(::testing::Values(Kind::Usb, Kind::Ubi, Kind::Emmc), ::testing::Range(0, kShards)),
			 [](const auto &info) {
				 return std::string(kind_name(std::get<0>(info.param))) + "Steps" +
					std::to_string(std::get<1>(info.param));
			 });

} // namespace
} // namespace vexo::test::updater
