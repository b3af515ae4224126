// A configuration restore's progress in its task's properties, read back as the status
// handlers read them: through another handle of the task, also after another process wrote.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <json/value.h>
#include <kyrtask/task.hpp>

#include "vexobackup/restore_status.hpp"

namespace vexo::test::backup {

namespace {

// The fixture's writer, its reader and the child process all open the task by this id, which is
// how they share their state.
const char kId[] = "confbkp_restore_1";

class RestoreProgress : public ::testing::Test {
protected:
	// Writes go through status and checks through reader, so a value that only changed inside the
	// writing object would not pass.
	VEXO::Backup::RestoreStatus status{kId};
	KYR::Task reader{"@administrators", kId};

	// The reader keeps its own copy of the properties; without reload() it would go on showing the
	// values from before the write.
	Json::Value get(const char *name)
	{
		reader.reload();
		return reader.getProperty(name);
	}
	static Json::Value svc(const char *id, const char *text)
	{
		Json::Value v;
		v["id"] = id;
		v["text"] = text;
		return v;
	}
};

// Each step moves percentage up to the former next_percentage and sets a new next one: 0 and 5
// after init, then 5 once the services are being stopped.
TEST_F(RestoreProgress, AFullRestoreSharesItsPointsAndEndsAtAHundred)
{
	status.init(4);
	EXPECT_EQ(get("status"), "initializing");
	EXPECT_EQ(get("percentage").asDouble(), 0);
	EXPECT_EQ(get("next_percentage").asDouble(), 5);
	EXPECT_EQ(get("current_service_count"), 0);
	EXPECT_EQ(get("total_service_count"), 4);

	EXPECT_EQ(status.statusSet("stopping_system_service"), 0);
	EXPECT_EQ(get("status"), "stopping_system_service");
	EXPECT_EQ(get("percentage").asDouble(), 5);
	// The services share the points from 15 to 80. With four of them each takes 65 / 4 = 16.25,
	// hence 15, 31.25, 47.5 and 63.75, and the last one's next_percentage is 80.
	const double shown[] = {15, 31.25, 47.5, 63.75};
	for (int i = 0; i < 4; i++) {
		status.currentServiceSet("cifs", "network:wnds_file_service");
		EXPECT_EQ(get("percentage").asDouble(), shown[i]);
		EXPECT_EQ(get("current_service_count"), i + 1);
	}
	EXPECT_EQ(get("status"), "restoring_service");
	EXPECT_EQ(get("current_service"), svc("cifs", "network:wnds_file_service"));
	EXPECT_EQ(get("next_percentage").asDouble(), 80);
	status.statusSet("starting_system_service");
	EXPECT_EQ(get("percentage").asDouble(), 80);
	EXPECT_EQ(get("next_percentage").asDouble(), 100);

	reader.reload();
	const Json::Value before = reader.getProperty("status");
	// "finished" returns 0 but is not stored: the status and the 80 percent of the step before
	// both stay.
	EXPECT_EQ(status.statusSet("finished"), 0);
	EXPECT_EQ(get("status"), before);
	EXPECT_EQ(get("percentage").asDouble(), 80);
}

TEST_F(RestoreProgress, WithoutACountTheServiceShareStaysFinite)
{
	// The count was never stored, or is 0: the services then share the points as one.
	status.statusSet("initializing");
	// No stop step ran here, so the service starts at 5 and takes all 65 points: 5 + 65 = 70.
	status.currentServiceSet("ftp", "tree:leaf_ftp");
	EXPECT_EQ(get("next_percentage").asDouble(), 70);
	status.init(0);
	status.currentServiceSet("ftp", "tree:leaf_ftp");
	EXPECT_EQ(get("next_percentage").asDouble(), 70);
}

TEST_F(RestoreProgress, FailedServicesAndErrorCodes)
{
	EXPECT_TRUE(status.isServiceOK());
	// failedSet() keeps a code that is already there, but failedServiceSet() replaces the 3 with 4
	// and turns detail_in_log on.
	status.errSet(3, false);
	status.failedSet();
	EXPECT_EQ(get("err_code"), 3); // a port conflict stays
	status.failedServiceSet("afp", "network:apple_subject");
	status.failedServiceSet("nfs", "tree:leaf_nfs");
	EXPECT_FALSE(status.isServiceOK());
	EXPECT_EQ(get("err_code"), 4);
	EXPECT_EQ(get("detail_in_log"), true);
	Json::Value failed(Json::arrayValue);
	failed.append(svc("afp", "network:apple_subject"));
	failed.append(svc("nfs", "tree:leaf_nfs"));
	EXPECT_EQ(get("failed_services"), failed);

	// On a task without a code the same failedSet() stores the general code 1.
	VEXO::Backup::RestoreStatus other{"confbkp_restore_2"};
	other.failedSet();
	KYR::Task second{"@administrators", "confbkp_restore_2"};
	EXPECT_EQ(second.getProperty("err_code"), 1);
}

TEST_F(RestoreProgress, AChildProcessWritesWhatTheParentReads)
{
	status.init(2);
	const pid_t pid = ::fork();
	ASSERT_GE(pid, 0);
	if (pid == 0) {
		// The child opens the task through a handle of its own and leaves with _exit, so it never
		// returns into the test runner it was forked from.
		VEXO::Backup::RestoreStatus child{kId};
		child.statusSet("stopping_system_service");
		child.currentServiceSet("user", "controlpanel:leaf_user");
		child.failedServiceSet("user", "controlpanel:leaf_user");
		::_exit(0);
	}
	int st = 0;
	ASSERT_EQ(::waitpid(pid, &st, 0), pid);
	// Zero means a normal exit with code 0; a crash of the child would leave a signal number in
	// st.
	ASSERT_EQ(st, 0);
	// The parent's own handle keeps on from what the child stored.
	status.currentServiceSet("group", "controlpanel:leaf_group");
	// Two services take 32.5 points each. The child's went from 15 to 47.5, so the parent's, the
	// second, starts at 47.5.
	EXPECT_EQ(get("percentage").asDouble(), 47.5);
	EXPECT_EQ(get("current_service_count"), 2);
	EXPECT_FALSE(status.isServiceOK());
	EXPECT_EQ(get("err_code"), 4);
}

} // namespace

} // namespace vexo::test::backup
