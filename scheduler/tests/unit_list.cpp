// Task lists: sorting by any key of the field table, and freeing.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "vexocore/error.h"
#include "vexoscheduler/list.h"

namespace vexo::test::sched {

namespace {

// A list of tasks with ids 1, 2, ... in list order, each set up by its function.
class TaskList {
public:
	// Builds the list front to back. tail points at the pointer to fill next, first head and then
	// the link of the last task, so the first task needs no special case. The zeroed link of the
	// last task ends the list, and no setups at all leave head NULL.
	explicit TaskList(const std::vector<std::function<void(VEXO_SCHED_TASK *)>> &setups)
	{
		VEXO_SCHED_TASK **tail = &head;
		int id = 1;
		for (const auto &setup : setups) {
			auto *t = static_cast<VEXO_SCHED_TASK *>(std::calloc(1, sizeof(VEXO_SCHED_TASK)));
			// The id is given before the setup runs, so a setup may replace it, as the test by id
			// does.
			t->id = id++;
			setup(t);
			*tail = t;
			tail = &t->link;
		}
	}
	// The list owns its tasks. If a test has freed them already, head is NULL and this call finds
	// an empty list.
	~TaskList() { VEXOSchedTaskListFree(&head); }
	// A copy would hold the same head, and both destructors would free the same tasks.
	TaskList(const TaskList &) = delete;
	TaskList &operator=(const TaskList &) = delete;

	// The ids in list order.
	std::vector<int> ids() const
	{
		std::vector<int> v;
		for (const VEXO_SCHED_TASK *t = head; t != nullptr; t = t->link)
			v.push_back(t->id);
		return v;
	}

	// Public because sorting and freeing take its address: both may change which task comes first.
	VEXO_SCHED_TASK *head = nullptr;
};

using Ids = std::vector<int>;

// The function keeps the pointer, not the characters, so name must outlive it, as the string
// literals used here do. The copy is unbounded, so the text must fit szName.
std::function<void(VEXO_SCHED_TASK *)> named(const char *name)
{
	return [name](VEXO_SCHED_TASK *t) { std::strcpy(t->szName, name); };
}

TEST(TaskListSort, ByIdAscendingAndDescending)
{
	// The setups replace the ids 1 to 4 by 5, 1, -1 and 3. The -1 must come first in ascending
	// order, which an unsigned comparison would put last.
	TaskList list({[](VEXO_SCHED_TASK *t) { t->id = 5; }, [](VEXO_SCHED_TASK *t) { t->id = 1; },
		[](VEXO_SCHED_TASK *t) { t->id = -1; }, [](VEXO_SCHED_TASK *t) { t->id = 3; }});
	ASSERT_EQ(VEXOSchedTaskListSort(&list.head, "id", 1), 0);
	EXPECT_EQ(list.ids(), (Ids{-1, 1, 3, 5}));
	ASSERT_EQ(VEXOSchedTaskListSort(&list.head, "id", 0), 0);
	EXPECT_EQ(list.ids(), (Ids{5, 3, 1, -1}));
	ASSERT_EQ(VEXOSchedTaskListSort(&list.head, "id", 2), 0); // anything but 1 is descending
	EXPECT_EQ(list.ids(), (Ids{5, 3, 1, -1}));
}

TEST(TaskListSort, EqualKeysKeepTheirOrderAscendingAndSwapDescending)
{
	// The ids 1 to 4 carry b, a, b, a. Ascending gives the a tasks 2, 4 and then the b tasks 1, 3,
	// each pair in its former order.
	TaskList list({named("b"), named("a"), named("b"), named("a")});
	ASSERT_EQ(VEXOSchedTaskListSort(&list.head, "name", 1), 0);
	EXPECT_EQ(list.ids(), (Ids{2, 4, 1, 3}));
	// This sort starts from 2, 4, 1, 3 and must deliver its exact reverse. Descending order
	// therefore also turns round tasks with equal keys.
	ASSERT_EQ(VEXOSchedTaskListSort(&list.head, "name", 0), 0);
	EXPECT_EQ(list.ids(), (Ids{3, 1, 4, 2}));
}

// Each key compares its field its own way: texts in byte order, owners unsigned, ids, flags and
// enumerated fields signed; "N/A" comes after every date.
TEST(TaskListSort, EachKeyComparesItsOwnWay)
{
	// The numbers in ascending are ids, that is, positions in setups counted from 1. In the owner
	// row, task 1 holds 4294967295 and comes last; compared as signed it would be -1 and come
	// first.
	const struct {
		const char *key;
		std::vector<std::function<void(VEXO_SCHED_TASK *)>> setups;
		Ids ascending;
	} rows[] = {
		{"name", {named("backup"), named("Backup"), named("Zed"), named("")}, {4, 2, 3, 1}},
		{"owner",
			{[](VEXO_SCHED_TASK *t) { t->owner = 4294967295u; }, [](VEXO_SCHED_TASK *t) { t->owner = 0; },
				[](VEXO_SCHED_TASK *t) { t->owner = 1026; }},
			{2, 3, 1}},
		{"next trigger time",
			{[](VEXO_SCHED_TASK *t) { std::strcpy(t->szNextTriggerTime, "2014-07-04 10:00"); },
				[](VEXO_SCHED_TASK *t) { std::strcpy(t->szNextTriggerTime, "N/A"); },
				[](VEXO_SCHED_TASK *t) { std::strcpy(t->szNextTriggerTime, "2013-12-31 23:59"); },
				[](VEXO_SCHED_TASK *t) { std::strcpy(t->szNextTriggerTime, "2014-07-04 09:00"); }},
			{3, 4, 1, 2}},
		{"state",
			{[](VEXO_SCHED_TASK *t) { t->state = 2; }, [](VEXO_SCHED_TASK *t) { t->state = 0; },
				[](VEXO_SCHED_TASK *t) { t->state = 1; }},
			{2, 3, 1}},
		{"backend", // skipped by the conversion, but a sort key all the same
			{[](VEXO_SCHED_TASK *t) { t->backend = -2; }, [](VEXO_SCHED_TASK *t) { t->backend = -3; }},
			{2, 1}},
		{"start year",
			{[](VEXO_SCHED_TASK *t) { t->startYear = 2014; }, [](VEXO_SCHED_TASK *t) { t->startYear = 2012; }},
			{2, 1}},
		{"listable",
			{[](VEXO_SCHED_TASK *t) { t->listable = 1; }, [](VEXO_SCHED_TASK *t) { t->listable = -1; }},
			{2, 1}},
	};
	for (const auto &r : rows) {
		TaskList list(r.setups);
		ASSERT_EQ(VEXOSchedTaskListSort(&list.head, r.key, 1), 0) << r.key;
		EXPECT_EQ(list.ids(), r.ascending) << r.key;
	}
}

TEST(TaskListSort, UnknownKeysShortListsAndBadArguments)
{
	TaskList list({named("b"), named("a"), named("c")});
	VLIBCErrSet(0);
	// Keys are case-sensitive: "name" is known and "Name" is not. An unknown key must leave the
	// order as it was.
	EXPECT_EQ(VEXOSchedTaskListSort(&list.head, "Name", 1), -1);
	EXPECT_EQ(list.ids(), (Ids{1, 2, 3}));
	EXPECT_EQ(VEXOSchedTaskListSort(&list.head, "", 1), -1);
	EXPECT_EQ(list.ids(), (Ids{1, 2, 3}));

	TaskList one({named("x")});
	// With one task there is nothing to exchange, but the link must still end the list afterwards.
	ASSERT_EQ(VEXOSchedTaskListSort(&one.head, "name", 0), 0);
	EXPECT_EQ(one.ids(), (Ids{1}));
	EXPECT_EQ(one.head->link, nullptr);

	VEXO_SCHED_TASK *empty = nullptr;
	// An empty list succeeds even with a key that is refused for a filled one, so a result of 0
	// does not prove that the key exists.
	EXPECT_EQ(VEXOSchedTaskListSort(&empty, "nonsense", 1), 0);

	VLIBCErrSet(0);
	// A NULL address of the head is an error, unlike the valid address of a NULL head just above.
	EXPECT_EQ(VEXOSchedTaskListSort(nullptr, "id", 1), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOSchedTaskListSort(&list.head, nullptr, 1), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(TaskListFree, FreesEveryTaskAndEmptiesTheHead)
{
	// Leaks would show in the sanitizer tree.
	TaskList list({named("a"), named("b"), named("c")});
	VEXOSchedTaskListFree(&list.head);
	EXPECT_EQ(list.head, nullptr);
	// Freeing again is allowed because the first call set head to NULL. A NULL address is accepted
	// as well, and the destructor makes one more call on the empty list.
	VEXOSchedTaskListFree(&list.head);
	VEXOSchedTaskListFree(nullptr);
}

} // namespace

} // namespace vexo::test::sched
