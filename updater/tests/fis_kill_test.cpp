// A power cut at each step of the real updater's RedBoot/FIS flash patch: every MTD request that
// can change the flash and every file operation that changes the tree, through the kernel
// emulation's kill rule (a cut before a read leaves what a cut before the next step leaves). A second
// run of the same upgrade then ends 0 with exactly the flash of an upgrade that was never cut,
// or leaves exactly the original. Three layouts (nothing moves; the kernel takes a block from
// rd.gz, which moves; rd.gz is full and the boot loader gives its last block), on the model
// with the flash alone and on the eMMC model, which patches its eMMC partition first. The steps
// come from the trace of an upgrade that is not cut, run once for all the cases of a layout;
// testkit::sweep_points() takes them all or a sample, and each case of a layout takes every
// shards()-th of those, so the cases run side by side.
#include <algorithm>
#include <iostream>
#include <tuple>

#include "boot_appliance.hpp"
#include "flash_patch_test.hpp"
#include "testkit/sweep.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::updater {
namespace {

// Without testkit::full_sweeps(), every kStride-th step besides the ones that matter most.
constexpr int kStride = 24;

enum class Model { Fis, Emmc };
enum class Layout { Sample, KernelTakesFromRamdisk, KernelTakesFromBootLoader };

const char *model_name(Model m)
{
	return m == Model::Fis ? "Fis" : "Emmc";
}

// The cases a sweep of the model is split into, the same in both modes (ctest keeps the list of
// cases it found): about five points each when every step is taken, one or none of the sample.
// A point of the eMMC model runs its eMMC patch too, about half as long again.
int shards(Model m)
{
	return m == Model::Fis ? 32 : 40;
}

const char *layout_name(Layout l)
{
	return l == Layout::Sample ? "Sample" : l == Layout::KernelTakesFromRamdisk ? "KernelTakesFromRamdisk" : "KernelTakesFromBootLoader";
}

using State = std::map<std::string, std::string>;

// One appliance of a model with the upgrade of a layout unpacked.
struct FisAppliance {
	Model model;
	Layout layout;
	BootAppliance b{Kind::Emmc};

	FisAppliance(Model m, Layout l) : model(m), layout(l)
	{
		if (model == Model::Emmc) {
			b.wrapped = false;
			b.lay();
			b.laid = true;
		}
		Appliance &a = b.a;
		// The eMMC partition takes a ramdisk in every upgrade; one of six blocks keeps rd.gz full.
		const std::string kernel = layout == Layout::Sample ? kKernel : kBigKernel;
		const std::string ramdisk = layout == Layout::Sample		   ? kRamdisk
					    : layout == Layout::KernelTakesFromRamdisk ? kNewRamdisk
										       : pattern('r', 6 * B);
		if (layout == Layout::KernelTakesFromBootLoader) {
			a.flash.part("rd.gz").data = pattern('R', 6 * B);
			a.flash.part("rd.gz").entry.datalen = 6 * B;
		}
		a.sb.file(kWorkDir + "/zImage", kernel);
		a.sb.file(kWorkDir + "/rd.bin", ramdisk);
		if (model == Model::Emmc) {
			// The eMMC partition's list names the images the upgrade carries.
			a.sb.file(kWorkDir + "/checksum.vexo", cksum_line("zImage", kernel) + cksum_line("rd.gz", ramdisk) +
								       cksum_line("vendor", kNewVendor) + cksum_line("hda1.tgz", "not a boot image"));
		}
		a.lay(); // the flash as the layout has it
	}

	testkit::RunResult run(const std::string &rule)
	{
		const std::string kemu = b.a.kemu;
		b.a.kemu += rule;
		auto r = model == Model::Emmc ? b.run() : b.a.run({});
		b.a.kemu = kemu;
		return r;
	}

	// The flash's devices, and on the eMMC model the files of its partition.
	State state() const
	{
		State s;
		for (auto &p : b.a.flash.parts)
			s[p.device] = Flash::read(b.a.sb, p.device);
		if (model == Model::Emmc)
			for (auto &[path, bytes] : b.state())
				s[path] = bytes;
		return s;
	}
};

// A step that changes the flash's layout: a partition resized, a directory entry rewritten,
// the directory's own block erased or written.
bool changes_layout(const testkit::SweepStep &s)
{
	return s.kind == "RESIZE" || s.kind == "FISENTRY" || s.what == "/dev/mtd5";
}

class FisPatchKill : public ::testing::TestWithParam<std::tuple<Model, Layout, int>> {};

TEST_P(FisPatchKill, ASecondRunCompletesOrTheOriginalStands)
{
	const auto [model, layout, shard] = GetParam();
	// Laid once; every run starts from a copy.
	const FisAppliance laid(model, layout);
	const State original = laid.state();
	// The upgrade that is not cut, run once for all the cases of the layout.
	const std::string name = std::string("FisPatchKill.") + model_name(model) + layout_name(layout);
	auto ref = testkit::shared_reference(name, {UPDATER_PATH, MOUNT_HELPER}, [&](testkit::SweepRecord &rec) {
		FisAppliance f = laid;
		auto r = f.run("kill 1000000 upto=updater changes trace\ntrace open\n");
		rec["status"] = std::to_string(r.status);
		rec["err"] = r.err;
		rec["steps"] = f.b.a.sb.read("/.testkit/kemu.steps");
		rec["trace"] = f.b.a.sb.read("/.testkit/kemu.trace");
		for (auto &[path, bytes] : f.state())
			rec["state " + path] = bytes;
		return r.status == 0;
	});
	ASSERT_EQ(ref["status"], "0") << ref["err"];
	State upgraded;
	for (auto &[k, v] : ref)
		if (k.rfind("state ", 0) == 0)
			upgraded[k.substr(6)] = v;
	ASSERT_NE(differ(upgraded, original), std::vector<std::string>{});
	// The steps before the flash's directory is first opened belong to the eMMC partition's
	// patch, which BootPatchKill sweeps.
	auto trace = testkit::split_lines(ref["trace"]);
	if (model == Model::Emmc) {
		const auto open = std::find(trace.begin(), trace.end(), "open /dev/mtd5");
		ASSERT_NE(open, trace.end());
		trace.erase(trace.begin(), open);
	}
	const auto steps = testkit::traced_steps(trace);
	ASSERT_GT(steps.size(), 20u);
	ASSERT_EQ(steps.back().number, std::stoi(ref["steps"]));
	const auto points = testkit::sweep_points(steps, changes_layout, kStride);
	std::cout << "[ points   ] " << points.describe() << "\n";
	RecordProperty("points", points.describe());
	int wrong = 0;
	for (int k : points.shard(shard, shards(model))) {
		SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(steps.back().number));
		FisAppliance f = laid;
		auto first = f.run("kill " + std::to_string(k) + " upto=updater changes\n");
		EXPECT_EQ(first.status, 128 + 9) << first.err;
		if (model == Model::Emmc)
			f.b.reboot();
		auto second = f.run("");
		const State got = f.state();
		const bool sound = (second.status == 0 && got == upgraded) || got == original;
		wrong += !sound;
		EXPECT_TRUE(sound) << "second run " << second.status << ", differs from the upgrade in "
				   << ::testing::PrintToString(differ(got, upgraded)) << ", from the original in "
				   << ::testing::PrintToString(differ(got, original));
	}
	RecordProperty("wrong", wrong);
}

std::vector<std::tuple<Model, Layout, int>> cases()
{
	std::vector<std::tuple<Model, Layout, int>> out;
	for (Model m : {Model::Fis, Model::Emmc})
		for (Layout l : {Layout::Sample, Layout::KernelTakesFromRamdisk, Layout::KernelTakesFromBootLoader})
			for (int shard = 0; shard < shards(m); shard++)
				out.emplace_back(m, l, shard);
	return out;
}

INSTANTIATE_TEST_SUITE_P(Layouts, FisPatchKill, ::testing::ValuesIn(cases()), [](const auto &info) {
	return std::string(model_name(std::get<0>(info.param))) + layout_name(std::get<1>(info.param)) + "Steps" +
	       std::to_string(std::get<2>(info.param));
});

} // namespace
} // namespace vexo::test::updater
