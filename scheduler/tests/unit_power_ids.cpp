// The ids of power schedule tasks: made from an entry's content and read back from it, 32-bit
// on every target.
#include <gtest/gtest.h>

#include <cstdint>

#include "backends.h"
#include "sched_test.hpp"

namespace vexo::test::sched {

namespace {

// Composes ids from sample schedule entries, decodes them again and compares every field, then
// tries a weekday mask and ids that must be refused.
TEST(PowerTaskIds, ComposeAndDecode)
{
	// The leading digit is 6 for on or 8 for off, plus the enabled flag; then come three digits of
	// weekdays and two each for hour and minute: 7 065 06 30.
	const struct {
		int kind;
		VEXO_POWER_SCHED_ENTRY e;
		int32_t id;
	} kCases[] = {
		{VEXO_POWER_SCHED_OFF, {1, 127, 23, 30}, 91272330},
		{VEXO_POWER_SCHED_ON, {0, 2, 7, 5}, 60020705},
		{VEXO_POWER_SCHED_ON, {1, 65, 6, 30}, 70650630},
		{VEXO_POWER_SCHED_OFF, {0, 0, 0, 0}, 80000000},
	};
	for (auto &c : kCases) {
		EXPECT_EQ(vexoautopower_id_compose(c.kind, &c.e), c.id);
		int kind = -1;
		VEXO_POWER_SCHED_ENTRY e{};
		ASSERT_EQ(vexoautopower_id_decode(c.id, &kind, &e), 1) << c.id;
		EXPECT_EQ(kind, c.kind);
		EXPECT_EQ(e.enabled, c.e.enabled) << c.id;
		EXPECT_EQ(e.weekdays, c.e.weekdays) << c.id;
		EXPECT_EQ(e.hour, c.e.hour) << c.id;
		EXPECT_EQ(e.minute, c.e.minute) << c.id;
		EXPECT_EQ(vexoautopower_owns_id(c.id), 1);
	}
	// Seven weekday bits end at 127.
	VEXO_POWER_SCHED_ENTRY bad{1, 128, 0, 0};
	EXPECT_EQ(vexoautopower_id_compose(VEXO_POWER_SCHED_ON, &bad), -1);
	for (int32_t id : {50000000, 59999999, 100000000, 1, -70650630})
		EXPECT_EQ(vexoautopower_owns_id(id), 0) << id;
	auto t = zeroed_task();
	EXPECT_EQ(vexoautopower_get_by_id(50000000, t.get()), 0);
	// The backend is set even when no task is found.
	EXPECT_EQ(t->backend, VEXO_SCHED_BACKEND_AUTOPOWER);
}

} // namespace

} // namespace vexo::test::sched
