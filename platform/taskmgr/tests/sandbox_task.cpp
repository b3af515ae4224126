// The task manager in an appliance root: every operation, brackets that a reader in another
// process never sees half of, two writers that lose nothing, and the names that name no task.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "kyrtask/task.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::platform {

namespace {

const std::string kOwner = "@administrators";
// Must be the same folder as the store's own kBase, as the last test lists it directly.
const std::string kBase = "/var/lib/kyrtask";

// Runs body in a child; its exit status (0 when body returns true).
pid_t spawn(const std::function<bool()> &body)
{
	// The child leaves by _exit so that it neither returns into the test runner nor flushes output
	// buffers inherited from the parent.
	const pid_t pid = ::fork();
	if (pid == 0)
		::_exit(body() ? 0 : 1);
	return pid;
}

Json::Value array(const std::vector<std::string> &items)
{
	Json::Value out(Json::arrayValue);
	for (const std::string &item : items)
		out.append(item);
	return out;
}

int wait_for(pid_t pid)
{
	int status = 0;
	if (::waitpid(pid, &status, 0) != pid)
		return -1;
	// A child killed by a signal gives 128 plus its number, so an abort (6) reads as 134 and
	// cannot pass for success; -1 means that the wait itself failed.
	return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Follows one task from its reserved id to its removal, with a second handle beside the first to
// show when changes cross between them. The counts of the owner's tasks hold only if the owner has
// no records at the start.
TEST(KyrTask, EveryOperation)
{
	const std::string id = KYR::TaskUtil::getUniqueID(kOwner, "confbkp_bkp_");
	ASSERT_EQ(id.rfind("confbkp_bkp_", 0), 0u) << id;
	ASSERT_GT(id.size(), std::string("confbkp_bkp_").size());
	EXPECT_TRUE(KYR::TaskUtil::checkTaskExists(kOwner, id));
	EXPECT_FALSE(KYR::TaskUtil::checkTaskExists(kOwner, "confbkp_bkp_none"));
	EXPECT_FALSE(KYR::TaskUtil::checkTaskExists("@system", id));

	// The reserved id is still an empty file here, so the values expected next are those of a
	// fresh record.
	KYR::Task task(kOwner, id);
	EXPECT_EQ(task.getCreatePid(), -1);
	EXPECT_FALSE(task.isFinished());
	EXPECT_TRUE(task.getProperty("progress").isNull());
	EXPECT_FALSE(task.hasProperty("progress"));

	EXPECT_TRUE(task.setProperty("progress", 40));
	EXPECT_TRUE(task.setProperty("path", "/volume1/a.qcf"));
	EXPECT_TRUE(task.setProperty("ok", true));
	// An empty property name is valid, unlike an empty owner or id, since it is just a JSON member
	// and never part of a path.
	EXPECT_TRUE(task.setProperty("", Json::Value(Json::arrayValue)));
	EXPECT_TRUE(task.setCreatePid(4321));
	EXPECT_EQ(task.getIntProperty("progress", -1), 40);
	EXPECT_EQ(task.getStringProperty("path", ""), "/volume1/a.qcf");
	EXPECT_TRUE(task.getBoolProperty("ok", false));
	EXPECT_TRUE(task.hasProperty(""));
	// A property of another kind, or none, reads as the default.
	EXPECT_EQ(task.getIntProperty("path", -7), -7);
	// "progress" holds the number 40, which the text getter does not convert.
	EXPECT_EQ(task.getStringProperty("progress", "none"), "none");
	EXPECT_TRUE(task.getBoolProperty("missing", true));

	// Another handle, as a later request opens it, and what it changes reaches the first one
	// by reload.
	KYR::TaskMgr mgr(kOwner);
	std::unique_ptr<KYR::Task> other(mgr.getTask(id));
	ASSERT_NE(other, nullptr);
	EXPECT_EQ(other->getIntProperty("progress", -1), 40);
	EXPECT_EQ(other->getCreatePid(), 4321);
	EXPECT_TRUE(other->setProperty("progress", 100));
	EXPECT_TRUE(other->finish(false));
	// The other handle has stored 100, but this one still reads its own copy until reload().
	EXPECT_EQ(task.getIntProperty("progress", -1), 40);
	EXPECT_TRUE(task.reload());
	EXPECT_EQ(task.getIntProperty("progress", -1), 100);
	EXPECT_TRUE(task.isFinished());
	EXPECT_EQ(task.getStringProperty("path", ""), "/volume1/a.qcf");

	// A task made by its constructor, and the owner's list by prefix.
	KYR::Task restore(kOwner, "confbkp_restore_1");
	EXPECT_TRUE(KYR::TaskUtil::checkTaskExists(kOwner, "confbkp_restore_1"));
	EXPECT_EQ(mgr.getAllTaskId("confbkp_bkp_"), array({id}));
	// The two are the reserved id and "confbkp_restore_1".
	EXPECT_EQ(mgr.getAllTaskId("").size(), 2u);
	EXPECT_EQ(mgr.getAllTaskId("other").size(), 0u);
	EXPECT_EQ(mgr.getTask("confbkp_bkp_none"), nullptr);
	// This owner has no folder, which gives an empty list, not an error.
	EXPECT_EQ(KYR::TaskMgr("@nobody").getAllTaskId("").size(), 0u);

	// Removed, it is gone for every handle, and no later change brings it back.
	EXPECT_TRUE(task.remove());
	EXPECT_FALSE(KYR::TaskUtil::checkTaskExists(kOwner, id));
	EXPECT_EQ(mgr.getTask(id), nullptr);
	// This handle still counts as open; its change fails because the read under the lock finds no
	// record. The first handle fails earlier, as its own remove() closed it.
	EXPECT_FALSE(other->setProperty("progress", 1));
	EXPECT_FALSE(other->reload());
	EXPECT_FALSE(task.setProperty("progress", 1));
	EXPECT_FALSE(KYR::TaskUtil::checkTaskExists(kOwner, id));
	EXPECT_EQ(mgr.getAllTaskId(""), array({"confbkp_restore_1"}));
}

// Checks the bracket first within one process, where the order is fixed, then against a reader
// running beside a writer.
TEST(KyrTask, ABracketIsStoredOnceAndNeverSeenHalf)
{
	KYR::Task task("@system", "backup");
	ASSERT_TRUE(task.beginUpdate());
	task.setProperty("a", 1);
	task.setProperty("b", 1);
	EXPECT_EQ(task.getIntProperty("a", 0), 1); // the handle sees its own changes
	// A new handle reads the file, which does not hold the bracket's changes yet.
	EXPECT_FALSE(KYR::Task("@system", "backup").hasProperty("a"));
	ASSERT_TRUE(task.endUpdate());
	EXPECT_FALSE(task.endUpdate());
	EXPECT_EQ(KYR::Task("@system", "backup").getIntProperty("b", 0), 1);

	// A forked child writes pairs in brackets while this process reads.
	constexpr int kRounds = 300;
	const pid_t child = spawn([&] {
		KYR::Task writer("@system", "backup");
		// Starts at 2 because the bracket above stored 1 in both properties, so the values the
		// reader meets run from 1 to 300.
		for (int i = 2; i <= kRounds; ++i) {
			if (!writer.beginUpdate())
				return false;
			writer.setProperty("a", i);
			writer.setProperty("b", i);
			if (!writer.endUpdate())
				return false;
		}
		return true;
	});
	ASSERT_GT(child, 0);
	KYR::Task reader("@system", "backup");
	int seen = 0, reads = 0;
	while (seen < kRounds) {
		ASSERT_TRUE(reader.reload());
		// The defaults differ on purpose: if both properties were missing, -1 against -2 would
		// fail the comparison instead of passing as a pair.
		const int a = reader.getIntProperty("a", -1), b = reader.getIntProperty("b", -2);
		ASSERT_EQ(a, b) << "after " << reads << " reads";
		// The writer only counts up, so a smaller value would mean that an older record came back.
		ASSERT_GE(a, seen);
		seen = a;
		++reads;
	}
	EXPECT_EQ(wait_for(child), 0);
}

// Two children change the same record and reserve ids under the same owner at once, 200 times
// each. A lost update would show as a missing property, a shared id as a smaller set.
TEST(KyrTask, TwoWritersLoseNothingAndShareNoId)
{
	constexpr int kEach = 200;
	testkit::TempDir out;
	KYR::Task shared(kOwner, "shared");
	std::vector<pid_t> children;
	for (int w = 0; w < 2; ++w) {
		children.push_back(spawn([&, w] {
			// Each child opens its own handle, whose copy soon lacks what the other child stored;
			// the properties survive because a change merges into the file's record.
			KYR::Task task(kOwner, "shared");
			std::string ids;
			for (int i = 0; i < kEach; ++i) {
				const std::string id = KYR::TaskUtil::getUniqueID(kOwner, "confbkp_bkp_");
				// Names such as "w0_0" and "w1_0" keep the children's properties apart, so neither
				// overwrites the other's by design.
				if (id.empty() || !task.setProperty("w" + std::to_string(w) + "_" + std::to_string(i), id))
					return false;
				ids += id + "\n";
			}
			testkit::write_file(out / std::to_string(w), ids);
			return true;
		}));
	}
	for (pid_t c : children)
		EXPECT_EQ(wait_for(c), 0);
	std::set<std::string> ids;
	for (int w = 0; w < 2; ++w)
		for (const std::string &id : testkit::read_lines(out / std::to_string(w)))
			ids.insert(id);
	// A set drops duplicates, so 400 entries mean that no id was given twice.
	EXPECT_EQ(ids.size(), 2u * kEach);
	ASSERT_TRUE(shared.reload());
	for (int w = 0; w < 2; ++w)
		for (int i = 0; i < kEach; ++i) {
			const std::string value = shared.getStringProperty("w" + std::to_string(w) + "_" + std::to_string(i), "");
			// A property that got lost reads as "", which is not among the ids and counts 0.
			EXPECT_EQ(ids.count(value), 1u) << w << " " << i;
		}
	// The "shared" task does not begin with the prefix and is not counted.
	EXPECT_EQ(KYR::TaskMgr(kOwner).getAllTaskId("confbkp_bkp_").size(), 2u * kEach);
}

TEST(KyrTask, NamesThatNameNoTaskCreateNothing)
{
	// The last name needs its length given: built from the literal alone it would end at the NUL
	// and become the valid name "a".
	const std::vector<std::string> bad = {"", ".", "..", "a/b", "/", "../x", std::string("a\0b", 3)};
	// Makes the owner's folder exist, so a bad id is refused for its name and not for want of a
	// folder.
	KYR::Task good(kOwner, "good");
	for (const std::string &name : bad) {
		// Each bad name is tried once as the owner with a good id and once as the id of a good
		// owner.
		for (const auto &[owner, id] : std::vector<std::pair<std::string, std::string>>{{name, "x"}, {kOwner, name}}) {
			KYR::Task task(owner, id);
			EXPECT_FALSE(task.setProperty("p", 1));
			EXPECT_FALSE(task.beginUpdate());
			EXPECT_FALSE(task.reload());
			EXPECT_FALSE(task.remove());
			EXPECT_FALSE(KYR::TaskUtil::checkTaskExists(owner, id));
			EXPECT_EQ(KYR::TaskMgr(owner).getTask(id), nullptr);
		}
		EXPECT_EQ(KYR::TaskUtil::getUniqueID(name, "p"), "");
		EXPECT_EQ(KYR::TaskMgr(name).getAllTaskId("").size(), 0u);
	}
	EXPECT_EQ(KYR::TaskUtil::getUniqueID(kOwner, "a/"), "");
	EXPECT_EQ(KYR::TaskUtil::getUniqueID(kOwner, std::string("a\0", 2)), "");
	// Only the good task's record exists.
	std::vector<std::string> entries;
	for (const auto &e : std::filesystem::recursive_directory_iterator(kBase))
		entries.push_back(e.path().string());
	// The exact list holds only if the store was empty when the test began. The iterator gives a
	// folder before its content, which fixes the order of the two.
	EXPECT_EQ(entries, (std::vector<std::string>{kBase + "/" + kOwner, kBase + "/" + kOwner + "/good.json"}));
	// Where unchecked names would lead: owner ".." with id "x" gives "/var/lib/kyrtask/../x.json",
	// and id "../x" climbs out of the owner's folder to "/var/lib/kyrtask/x.json".
	EXPECT_FALSE(std::filesystem::exists("/var/lib/x.json"));
	EXPECT_FALSE(std::filesystem::exists("/var/lib/kyrtask/x.json"));
}

} // namespace

} // namespace vexo::test::platform
