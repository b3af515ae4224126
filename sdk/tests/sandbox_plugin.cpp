// The plug-in runner against plug-ins scripted in the event folders: the version rule, the order
// by full path, the environment a plug-in sees, PRE plug-ins running together and waited for,
// POST plug-ins detached, and the caller's error state kept across every call.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "disk_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexosdk/plugin.h"

namespace vexo::test::sdk {

namespace {

// An error code the caller had before a call, which every call must leave in place.
constexpr int kCallerCode = 0x4200;

// A plug-in at path, its state in /tmp/plug/<tag>: it answers the version question with
// answer.<n> for the n-th question (answer otherwise); run, it records its argument, when it
// started and its whole environment in "record", after running extra (shell text), and exits
// with status.
std::string plugin(const std::string &path, const std::string &tag, const std::string &answer,
		   const std::string &extra = "", int status = 0)
{
	const std::string d = "/tmp/plug/" + tag;
	lay(d + "/answer", answer);
	lay(path, "");
	testkit::write_file(path,
			    "#!/bin/sh\nd=" + d + "\n"
			    "if [ \"$1\" = --sdk-mod-ver ]; then\n"
			    "  n=$(( $(cat $d/asked 2>/dev/null || echo 0) + 1 )); echo $n > $d/asked\n"
			    "  if [ -f $d/answer.$n ]; then cat $d/answer.$n; else cat $d/answer; fi\n"
			    "  exit 0\nfi\n"
			    "start=$(date +%s%N); touch $d/started\n" +
				    extra +
				    "{ echo \"arg=$1\"; echo \"start=$start\"; tr '\\0' '\\n' < /proc/$$/environ; } > $d/record.part\n"
				    "mv $d/record.part $d/record\nexit " +
				    std::to_string(status) + "\n",
			    0755);
	return d;
}

// The lines a plug-in recorded, as a set.
std::set<std::string> record(const std::string &tag)
{
	auto lines = testkit::read_lines("/tmp/plug/" + tag + "/record");
	return {lines.begin(), lines.end()};
}

std::vector<std::string> items(const VEXO_PLUGIN_HANDLE *h)
{
	std::vector<std::string> out;
	for (int i = 0; h && i < h->pPlugins->nItem; i++)
		out.push_back(h->pPlugins->pszItem[i]);
	return out;
}

// The handle of module and event, or null; the caller's code stays.
VEXO_PLUGIN_HANDLE *open_set(const char *module, const char *event)
{
	VLIBCErrSet(kCallerCode);
	VEXO_PLUGIN_HANDLE *h = nullptr;
	const int rc = VEXOPluginSDKInit(module, event, &h);
	EXPECT_EQ(VLIBCErrGet(), kCallerCode) << module << " " << event;
	EXPECT_EQ(rc == 0, h != nullptr);
	return h;
}

TEST(PluginCollect, TakesTheVersionsThatFitTheModule)
{
	const struct {
		const char *module, *answer;
		bool taken;
	} kCases[] = {
		{"task_scheduler", "1.0\n", true},    {"task_scheduler", "1.0   \n", true},
		{"task_scheduler", "  1.0", true},    {"task_scheduler", "1.1\n", false},
		{"task_scheduler", "2.0\n", false},   {"task_scheduler", "0.9\n", false},
		{"task_scheduler", "1\n", false},     {"task_scheduler", "", false},
		{"task_scheduler", "one.zero\n", false}, {"share", "2.0\n", true},
		{"share", "1.9\n", false},            {"quby", "1.0\nsecond line\n", true},
	};
	int i = 0;
	for (auto &c : kCases) {
		const std::string event = "ev" + std::to_string(i++);
		plugin("/usr/libexec/" + event + "/p", event, c.answer);
		VEXO_PLUGIN_HANDLE *h = open_set(c.module, event.c_str());
		ASSERT_NE(h, nullptr) << c.answer;
		EXPECT_EQ(VEXOPluginListGet(h), 1);
		EXPECT_EQ(items(h), c.taken ? std::vector<std::string>{"/usr/libexec/" + event + "/p"} : std::vector<std::string>{})
			<< c.module << " answering \"" << c.answer << "\"";
		VEXOPluginExit(h);
	}

	// Asked again, a plug-in is taken by its new answer; a link to a plug-in counts as one, a
	// file that cannot run and a folder do not.
	plugin("/usr/libexec/again/p", "again", "1.0\n");
	lay("/tmp/plug/again/answer.1", "1.1\n");
	::mkdir("/usr/libexec/again/folder", 0755);
	lay("/usr/libexec/again/text", "1.0\n");
	plugin("/usr/local/lib/target", "target", "1.0\n");
	::symlink("/usr/local/lib/target", "/usr/libexec/again/q");
	VEXO_PLUGIN_HANDLE *h = open_set("user", "again");
	EXPECT_EQ(items(h), std::vector<std::string>{"/usr/libexec/again/q"}) << "p answered 1.1 the first time";
	VEXOPluginExit(h);
	h = open_set("user", "again");
	EXPECT_EQ(items(h), (std::vector<std::string>{"/usr/libexec/again/p", "/usr/libexec/again/q"}));
	VEXOPluginExit(h);
}

TEST(PluginCollect, OrdersByFullPathAndRefusesBadCalls)
{
	plugin("/usr/libexec/ev/b", "b", "1.0\n");
	plugin("/usr/local/libexec/ev/a", "a", "1.0\n");
	plugin("/usr/libexec/ev/a", "a2", "1.0\n");
	VEXO_PLUGIN_HANDLE *h = open_set("service", "ev");
	EXPECT_EQ(items(h), (std::vector<std::string>{"/usr/libexec/ev/a", "/usr/libexec/ev/b", "/usr/local/libexec/ev/a"}));
	VEXOPluginExit(h);

	// No folder under either base: a ready, empty set that runs nothing.
	h = open_set("net", "nothing_here");
	ASSERT_NE(h, nullptr);
	EXPECT_EQ(VEXOPluginListGet(h), 1);
	EXPECT_TRUE(items(h).empty());
	VLIBCErrSet(kCallerCode);
	EXPECT_EQ(VEXOPluginAction(SDK_PLUGIN_PRE, h), 0);
	EXPECT_EQ(VEXOPluginAction(SDK_PLUGIN_POST, h), 0);
	EXPECT_EQ(VLIBCErrGet(), kCallerCode);
	VEXOPluginExit(h);

	VEXO_PLUGIN_HANDLE *none = nullptr;
	for (const char *module : {"shares", "", static_cast<const char *>(nullptr)}) {
		VLIBCErrSet(kCallerCode);
		EXPECT_EQ(VEXOPluginSDKInit(module, "ev", &none), -1);
		EXPECT_EQ(none, nullptr);
		EXPECT_EQ(VLIBCErrGet(), kCallerCode);
	}
	EXPECT_EQ(VEXOPluginSDKInit("user", "ev", nullptr), -1);
	EXPECT_EQ(VEXOPluginSDKInit("user", nullptr, &none), -1);
	EXPECT_EQ(VEXOPluginInit("ev", nullptr, 1, 0, &none), -1);
	EXPECT_EQ(VEXOPluginCollect("ev", nullptr, 1, 0, nullptr), -1);
	EXPECT_EQ(VEXOPluginListGet(nullptr), 0);
	EXPECT_EQ(VLIBCErrGet(), kCallerCode);
	EXPECT_EQ(none, nullptr);
}

TEST(PluginAction, APluginSeesOnlyPathAndTheArguments)
{
	::setenv("LEAKED_FROM_CALLER", "1", 1);
	plugin("/usr/libexec/home/p", "p", "1.0\n");
	VEXO_PLUGIN_HANDLE *h = open_set("service", "home");
	VLIBCErrSet(kCallerCode);
	EXPECT_EQ(VEXOPluginSetArg(h, "VEXO_HOME_ACTION", "enable"), 0);
	EXPECT_EQ(VEXOPluginSetArg(h, "VEXO_AUTH_TYPE", "local"), 0);
	EXPECT_EQ(VEXOPluginSetArgInt(h, "RESULT", -1), 0);
	EXPECT_EQ(VEXOPluginSetArg(h, "", "x"), -1);
	EXPECT_EQ(VEXOPluginSetArg(h, nullptr, "x"), -1);
	EXPECT_EQ(VEXOPluginSetArg(h, "X", nullptr), -1);
	EXPECT_EQ(VEXOPluginSetArg(nullptr, "X", "x"), -1);
	EXPECT_EQ(VEXOPluginSetArgInt(nullptr, "X", 1), -1);
	EXPECT_EQ(VEXOPluginAction(SDK_PLUGIN_PRE, h), 0);
	EXPECT_EQ(VLIBCErrGet(), kCallerCode);
	auto rec = record("p");
	std::set<std::string> env;
	for (auto &l : rec)
		if (l.rfind("arg=", 0) != 0 && l.rfind("start=", 0) != 0)
			env.insert(l);
	EXPECT_TRUE(rec.count("arg=--pre"));
	EXPECT_EQ(env, (std::set<std::string>{std::string("PATH=") + VEXO_PLUGIN_PATH, "VEXO_HOME_ACTION=enable",
					      "VEXO_AUTH_TYPE=local", "RESULT=-1"}));
	VEXOPluginExit(h);
	::unsetenv("LEAKED_FROM_CALLER");
}

TEST(PluginAction, PrePluginsRunTogetherAndAreWaitedFor)
{
	// Each waits (up to 10 s) for the other to have started, then takes a little longer.
	auto waits_for = [](const std::string &other) {
		return "i=0; while [ ! -f /tmp/plug/" + other + "/started ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
		       "[ -f /tmp/plug/" + other + "/started ] && echo together > /tmp/plug/$(basename $d)/together\n"
		       "sleep 0.3\n";
	};
	plugin("/usr/libexec/share_edit/one", "one", "2.0\n", waits_for("two"), 3);
	plugin("/usr/local/libexec/share_edit/two", "two", "2.0\n", waits_for("one"));
	VEXO_PLUGIN_HANDLE *h = open_set("share", "share_edit");
	ASSERT_EQ(items(h).size(), 2u);
	VLIBCErrSet(kCallerCode);
	EXPECT_EQ(VEXOPluginAction(SDK_PLUGIN_PRE, h), 0) << "a plug-in's own status does not count";
	EXPECT_EQ(VLIBCErrGet(), kCallerCode);
	for (const char *tag : {"one", "two"}) {
		EXPECT_TRUE(record(tag).count("arg=--pre")) << tag << " had finished when the call returned";
		EXPECT_TRUE(testkit::exists(std::string("/tmp/plug/") + tag + "/together")) << tag;
	}
	int status;
	EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "no child left behind";
	VEXOPluginExit(h);
}

TEST(PluginAction, PostPluginsAreDetached)
{
	// The plug-in goes on only once the call has returned.
	plugin("/usr/libexec/dirsvs_join/p", "p", "1.0\n",
	       "i=0; while [ ! -f /tmp/plug/go ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\n");
	VEXO_PLUGIN_HANDLE *h = open_set("dirsvs", "dirsvs_join");
	VEXOPluginSetArg(h, "DOMAIN", "EXAMPLE");
	VLIBCErrSet(kCallerCode);
	EXPECT_EQ(VEXOPluginAction(SDK_PLUGIN_POST, h), 0);
	EXPECT_EQ(VLIBCErrGet(), kCallerCode);
	EXPECT_FALSE(testkit::exists("/tmp/plug/p/record"));
	VEXOPluginExit(h);
	testkit::write_file("/tmp/plug/go", "");
	const std::string rec = testkit::await_report("/tmp/plug/p/record");
	EXPECT_NE(rec.find("arg=--post\n"), std::string::npos) << rec;
	EXPECT_NE(rec.find("DOMAIN=EXAMPLE\n"), std::string::npos) << rec;
}

TEST(PluginAction, FailuresKeepTheCallersCodeAndLeaveNoChild)
{
	testkit::SyslogCapture log("/dev/log");
	plugin("/usr/libexec/task_edit/a", "a", "1.0\n");
	plugin("/usr/libexec/task_edit/b", "b", "1.0\n", "sleep 0.2\n");
	VEXO_PLUGIN_HANDLE *h = open_set("task_scheduler", "task_edit");
	VLIBCErrSet(kCallerCode);
	EXPECT_EQ(VEXOPluginAction(6, h), -1);
	EXPECT_EQ(VLIBCErrGet(), kCallerCode);
	EXPECT_FALSE(testkit::exists("/tmp/plug/a/started"));
	EXPECT_EQ(VEXOPluginAction(SDK_PLUGIN_PRE, nullptr), 0);

	// A name no environment can hold: no child can set its environment up. Every child is
	// still waited for.
	EXPECT_EQ(VEXOPluginSetArg(h, "BAD=NAME", "x"), 0);
	EXPECT_EQ(VEXOPluginAction(SDK_PLUGIN_PRE, h), -1);
	EXPECT_EQ(VLIBCErrGet(), kCallerCode);
	int status;
	EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1);
	EXPECT_EQ(errno, ECHILD);
	EXPECT_FALSE(testkit::exists("/tmp/plug/a/started"));
	VEXOPluginExit(h);
	VEXOPluginExit(nullptr);

	const auto msgs = testkit::unlined(log.messages());
	EXPECT_EQ(testkit::count_logged(msgs, "plugin_action.cpp:N Plugin action Failed [0x0D00 plugin_action.cpp:N]"), 1);
	EXPECT_EQ(testkit::count_logged(msgs, "plugin_action.cpp:N Plugin action Failed [0x8000 plugin_action.cpp:N]"), 1);
}

} // namespace

} // namespace vexo::test::sdk
