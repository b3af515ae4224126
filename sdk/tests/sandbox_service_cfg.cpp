// Service configurations in their three layers: the schema check, the merge, writes to the layer
// each value lives in, the run key, damaged layers and the enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <dirent.h>
#include <json-c/json.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "service_fixture.hpp"
#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexosdk/service.h"

namespace vexo::test::sdk {

namespace {

const std::string kOverrides = "/usr/vexo/etc/vexoservice.override/";
const std::string kRuntime = "/run/vexoservice/service/";

// The smallest default file the schema accepts.
const std::string kMinimal = R"({"auto_start": "yes", "init_job_map": {"upstart": ["job"]}})";

// Drops one reference when the pointer goes out of scope; unique_ptr doesn't call it for null, so
// failed parses need no special case.
struct JsonPut {
	void operator()(json_object *o) const { json_object_put(o); }
};
using Json = std::unique_ptr<json_object, JsonPut>;

// Gives null for text that doesn't parse, so callers must test the result before using it. The
// returned pointer owns its reference.
Json parse(const std::string &text)
{
	return Json(json_tokener_parse(text.c_str()));
}

// A file's JSON equals the expected text as a value (json-c's pretty layout varies by version).
::testing::AssertionResult json_file_is(const std::string &path, const std::string &expected)
{
	if (!testkit::exists(path))
		return ::testing::AssertionFailure() << path << " does not exist";
	Json got = parse(testkit::read_file(path));
	Json want = parse(expected);
	// Both sides must have parsed: two broken texts would otherwise compare as equal null pointers
	// and hide a typing error in the expected text.
	if (got && want && json_object_equal(got.get(), want.get()))
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << path << " holds " << testkit::read_file(path) << ", expected " << expected;
}

// The names in a folder, sorted, without "." and "..".
std::vector<std::string> ls(const std::string &dir)
{
	// A folder that can't be opened gives an empty list, the same as an empty folder.
	std::vector<std::string> out;
	if (DIR *d = ::opendir(dir.c_str())) {
		while (const dirent *e = ::readdir(d))
			if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
				out.emplace_back(e->d_name);
		::closedir(d);
	}
	// readdir promises no order, and the callers compare whole vectors.
	std::sort(out.begin(), out.end());
	return out;
}

// A failed lookup is reported here but does not stop the test; the caller then compares whatever
// the list holds.
std::vector<std::string> info(const char *service, int key)
{
	ServiceList l;
	EXPECT_EQ(VLIBServicecfgConfigInfoGet(service, key, &l.p), 0) << service << " key " << key;
	return l.items();
}

TEST(ServiceCfgValidate, ReportsThePathAndTheFirstFault)
{
	// A missing file has its own code, 0x0700, while bad text and every schema fault share 0x4000,
	// so only the reason tells those apart. Lists may be absent in some places but not empty where
	// present: an empty "share" fails although "required_resource" itself is optional.
	const struct {
		const char *name;
		const char *content; // null: no file
		const char *reason;
		int code;
	} kCases[] = {
		{"absent", nullptr, "not found config file.", 0x0700},
		{"text", "auto_start = yes", "is not a json format file.", 0x4000},
		{"no_auto_start", R"({"init_job_map": {"upstart": ["j"]}})", "required key [auto_start] not exist", 0x4000},
		{"no_job_map", R"({"auto_start": "yes"})", "required object [init_job_map] is not exist", 0x4000},
		{"job_map_string", R"({"auto_start": "yes", "init_job_map": "j"})", "[init_job_map] is not a json type object", 0x4000},
		{"upstart_empty", R"({"auto_start": "yes", "init_job_map": {"upstart": []}})", "[upstart] json array is empty", 0x4000},
		{"share_empty", R"({"auto_start": "yes", "required_resource": {"share": []}, "init_job_map": {"upstart": ["j"]}})",
		 "[share] json array is empty", 0x4000},
		{"resource_string", R"({"auto_start": "yes", "required_resource": "v", "init_job_map": {"upstart": ["j"]}})",
		 "[required_resource] is not a json type object", 0x4000},
		{"auto_start_array", R"({"auto_start": ["yes"], "init_job_map": {"upstart": ["j"]}})",
		 "[auto_start] json type is not correct", 0x4000},
		// The walk stops at the first row: "service_name" comes before "auto_start".
		{"two_faults", R"({"service_name": 1, "init_job_map": {"upstart": ["j"]}})", "[service_name] json type is not correct",
		 0x4000},
		{"hook_number", R"({"stop_hook": 3, "auto_start": "yes", "init_job_map": {"upstart": ["j"]}})",
		 "[stop_hook] json type is not correct", 0x4000},
	};
	// One buffer serves all calls. Since each comparison covers its full length, every failing
	// call must replace the earlier text instead of adding to it.
	printbuf *pb = printbuf_new();
	for (auto &c : kCases) {
		// Each case has its own file name, so the case without content really meets a missing file
		// and not one left by another row.
		const std::string path = kDefaults + c.name + ".cfg";
		if (c.content)
			lay(path, c.content);
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBServicecfgValidate(path.c_str(), pb), -1) << c.name;
		EXPECT_EQ(std::string(pb->buf, pb->bpos), path + ": " + c.reason) << c.name;
		EXPECT_EQ(VLIBCErrGet(), c.code) << c.name;
	}
	// Accepted as they are: an unknown key, a "sysv" list beside "upstart", and "auto_start" set
	// to "no".
	lay(kDefaults + "ok.cfg", R"({"auto_start": "no", "extra": 1, "required_resource": {"volume": ["/volume1"]},
				      "init_job_map": {"upstart": ["a"], "sysv": ["b"]}, "request_service": ["x"]})");
	EXPECT_EQ(VLIBServicecfgValidate((kDefaults + "ok.cfg").c_str(), pb), 0);
	// The buffer is optional; without one the result alone is returned.
	EXPECT_EQ(VLIBServicecfgValidate((kDefaults + "ok.cfg").c_str(), nullptr), 0);
	EXPECT_EQ(VLIBServicecfgValidate(nullptr, pb), -1);
	// With no path to put in front, the message starts with the function's name instead.
	EXPECT_EQ(std::string(pb->buf, pb->bpos), "VLIBServicecfgValidate Bad Parameters.");
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	printbuf_free(pb);
}

TEST(ServiceCfgMerge, UpperMembersReplaceLowerOnesWhole)
{
	// The three layers overlap on purpose: "display_name" is in all of them, "init_job_map" in the
	// lower two, and "custom" only in the runtime one. Merging works on top-level members and
	// doesn't descend, so an override must repeat the parts of an object it wants to keep.
	lay(kDefaults + "smb.cfg", R"({"auto_start": "yes", "service_name": "SMB", "display_name": "Windows file service",
				       "init_job_map": {"upstart": ["smbd", "nmbd"], "sysv": ["winbind"]},
				       "required_vexoservice": ["net", "net", "disk"]})");
	lay(kOverrides + "smb.cfg", R"({"init_job_map": {"upstart": ["smbd-lite"]}, "display_name": "SMB"})");
	lay(kRuntime + "smb.cfg", R"J({"display_name": "SMB (paused)", "custom": ["upgrade", 7, "upgrade"]})J");

	EXPECT_EQ(info("smb", VEXO_SERVICE_INFO_UPSTART), std::vector<std::string>{"smbd-lite"});
	EXPECT_TRUE(info("smb", VEXO_SERVICE_INFO_SYSV).empty()) << "the override's init_job_map hides the default sysv list";
	EXPECT_EQ(info("smb", VEXO_SERVICE_INFO_REQUIRED), (std::vector<std::string>{"net", "disk"})) << "each once";
	EXPECT_EQ(info("smb", VEXO_SERVICE_INFO_CUSTOM), std::vector<std::string>{"upgrade"}) << "strings only, each once";
	EXPECT_TRUE(info("smb", VEXO_SERVICE_INFO_VOLUME).empty());
	EXPECT_EQ(VLIBServicecfgConfigInfoFind("smb", "disk", VEXO_SERVICE_INFO_REQUIRED), 1);
	// "smbd" stands only in the default's list, which the override hides, so the search must use
	// the merged object to answer 0.
	EXPECT_EQ(VLIBServicecfgConfigInfoFind("smb", "smbd", VEXO_SERVICE_INFO_UPSTART), 0);

	// Eight bytes hold seven characters and the NUL, so "SMB (paused)" is cut to "SMB (pa". The
	// call still returns 1: truncation is not reported as an error.
	char buf[8];
	EXPECT_EQ(VLIBServicecfgStringValueGet("smb", "display_name", buf, sizeof buf), 1);
	EXPECT_STREQ(buf, "SMB (pa") << "the runtime layer is on top; truncated to the buffer";
	// Three outcomes are kept apart: 1 for a string found, 0 for a key that is absent, and -1 for
	// a key whose value is no string.
	EXPECT_EQ(VLIBServicecfgStringValueGet("smb", "status_hook", buf, sizeof buf), 0);
	EXPECT_EQ(VLIBServicecfgStringValueGet("smb", "init_job_map", buf, sizeof buf), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x4000);

	ServiceList l;
	// The key is one the library doesn't know, which counts as a bad parameter (0x0D00) and not as
	// an empty list.
	EXPECT_EQ(VLIBServicecfgConfigInfoGet("smb", 0x200, &l.p), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	EXPECT_EQ(VLIBServicecfgConfigInfoGet("nothing", VEXO_SERVICE_INFO_UPSTART, &l.p), -1) << "no default file";
	lay(kDefaults + "broken.cfg", R"({"auto_start": "yes"})");
	EXPECT_EQ(VLIBServicecfgConfigInfoGet("broken", VEXO_SERVICE_INFO_UPSTART, &l.p), -1) << "an invalid default";
	// The same list went through all three failing calls, so none of them may have left an item in
	// it.
	EXPECT_EQ(l.p->nItem, 0);
}

TEST(ServiceCfgWrite, ListsAndStringsGoToTheirLayer)
{
	const std::string def = R"({"auto_start": "yes", "required_resource": {"volume": ["/volume1"]},
				   "init_job_map": {"upstart": ["ftpd"]}})";
	lay(kDefaults + "ftpd.cfg", def);
	ServiceList two;
	VLIBCSzListPush(&two.p, "/volume2");
	VLIBCSzListPush(&two.p, "/volume3");

	// No override file exists yet. The call creates one that holds only the changed member inside
	// its parent object, without copying anything else from the default.
	ASSERT_EQ(VLIBServicecfgConfigInfoSet("ftpd", VEXO_SERVICE_INFO_VOLUME, two.p), 0);
	EXPECT_TRUE(json_file_is(kOverrides + "ftpd.cfg", R"({"required_resource": {"volume": ["/volume2", "/volume3"]}})"));
	EXPECT_TRUE(json_file_is(kDefaults + "ftpd.cfg", def)) << "the default is never written";
	// The merged read gives the new volumes only; "/volume1" from the default is not joined to
	// them.
	EXPECT_EQ(info("ftpd", VEXO_SERVICE_INFO_VOLUME), (std::vector<std::string>{"/volume2", "/volume3"}));

	// The key alone decides the layer: volumes go to the override, custom entries to the runtime
	// file.
	ASSERT_EQ(VLIBServicecfgConfigInfoSet("ftpd", VEXO_SERVICE_INFO_CUSTOM, two.p), 0);
	EXPECT_TRUE(json_file_is(kRuntime + "ftpd.cfg", R"({"custom": ["/volume2", "/volume3"]})"));
	ServiceList none;
	ASSERT_EQ(VLIBServicecfgConfigInfoSet("ftpd", VEXO_SERVICE_INFO_CUSTOM, none.p), 0);
	EXPECT_TRUE(json_file_is(kRuntime + "ftpd.cfg", "{}")) << "an empty list removes the key";
	// A null list acts like an empty one. The parent object stays behind empty, and by the merge
	// rule it still hides the default's "required_resource".
	ASSERT_EQ(VLIBServicecfgConfigInfoSet("ftpd", VEXO_SERVICE_INFO_VOLUME, nullptr), 0);
	EXPECT_TRUE(json_file_is(kOverrides + "ftpd.cfg", R"({"required_resource": {}})"));

	// A holder that is no object is replaced by one.
	lay(kOverrides + "ftpd.cfg", R"({"init_job_map": "x", "keep": 1})");
	ASSERT_EQ(VLIBServicecfgConfigInfoSet("ftpd", VEXO_SERVICE_INFO_UPSTART, two.p), 0);
	EXPECT_TRUE(json_file_is(kOverrides + "ftpd.cfg", R"({"init_job_map": {"upstart": ["/volume2", "/volume3"]}, "keep": 1})"));

	// For strings the caller names the layer. A null value, as in the next call, deletes the key.
	ASSERT_EQ(VLIBServicecfgStringValueSet("ftpd", "status_hook", "/usr/vexo/bin/ftp-status", VEXO_SERVICE_CFG_RUNTIME), 0);
	ASSERT_EQ(VLIBServicecfgStringValueSet("ftpd", "keep", nullptr, VEXO_SERVICE_CFG_OVERRIDE), 0);
	EXPECT_TRUE(json_file_is(kRuntime + "ftpd.cfg", R"({"status_hook": "/usr/vexo/bin/ftp-status"})"));
	EXPECT_TRUE(json_file_is(kOverrides + "ftpd.cfg", R"({"init_job_map": {"upstart": ["/volume2", "/volume3"]}})"));
	char hook[64];
	EXPECT_EQ(VLIBServicecfgStatusHookGet("ftpd", hook, sizeof hook), 1);
	EXPECT_STREQ(hook, "/usr/vexo/bin/ftp-status");

	// A file written before keeps its mode.
	::chmod((kOverrides + "ftpd.cfg").c_str(), 0600);
	// The mode must be carried over explicitly, since the file is replaced by a rename and the new
	// one would otherwise bring its own mode.
	ASSERT_EQ(VLIBServicecfgStringValueSet("ftpd", "a", "b", VEXO_SERVICE_CFG_OVERRIDE), 0);
	struct stat st;
	ASSERT_EQ(::stat((kOverrides + "ftpd.cfg").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0600u);
	// 3 names no layer, so the call is refused as a bad parameter before anything is written.
	EXPECT_EQ(VLIBServicecfgStringValueSet("ftpd", "a", "b", 3), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
}

TEST(ServiceCfgWrite, AFailedWriteLeavesTheTargetAsItWas)
{
	lay(kDefaults + "nfsd.cfg", kMinimal);
	// The value is the opposite of what enabling writes, so a change that slipped through would
	// show in the comparison.
	const std::string before = R"({"auto_start": "no"})";
	// The rules follow the steps of a replacement in order: open, write, fsync, rename. Each names
	// the path with a dot after "nfsd.cfg", which is the temporary file. Write and fsync share the
	// code 0x0B00; open and rename have their own.
	const struct {
		const char *rule;
		int code;
	} kCases[] = {
		{"fail open 1 EACCES path=vexoservice.override/nfsd.cfg.", 0x0900},
		{"fail write 1 ENOSPC path=vexoservice.override/nfsd.cfg.", 0x0B00},
		{"fail fsync 1 EIO path=vexoservice.override/nfsd.cfg.", 0x0B00},
		{"fail rename 1 EIO path=vexoservice.override/nfsd.cfg.", 0x2800},
	};
	for (auto &c : kCases) {
		lay(kOverrides + "nfsd.cfg", before);
		testkit::kemu_configure(std::string(c.rule) + "\n");
		EXPECT_EQ(VLIBServicecfgRunKeySet("nfsd", VEXO_SERVICE_RUNKEY_ENABLE), -1) << c.rule;
		EXPECT_EQ(VLIBCErrGet(), c.code) << c.rule;
		// Lifted before the file and the folder are read back, so that the checks themselves run
		// without a fault rule.
		testkit::kemu_configure("");
		EXPECT_EQ(testkit::read_file(kOverrides + "nfsd.cfg"), before) << c.rule;
		// The listing must hold the target alone, so the temporary file has to be deleted after a
		// late failure such as the rename too.
		EXPECT_EQ(ls(kOverrides), std::vector<std::string>{"nfsd.cfg"}) << c.rule << ": no temporary left";
	}
}

TEST(ServiceCfgRunKey, ReadFromAutoStartAndPause)
{
	// The keys are 1 for enabled, 2 for disabled and 3 for paused. "auto_start" is looked at
	// first: with "no", a runtime "pause" of "yes" still gives 2. With the default's "yes", the
	// pause flag decides between 1 and 3. The value must match in full, so "yesyes" fails just as
	// "maybe" does.
	const struct {
		const char *override_, *runtime;
		int runKey; // -1: fails with 0x4000
	} kCases[] = {
		{R"({})", R"({})", 1},
		{R"({"auto_start": "no"})", R"({"pause": "yes"})", 2},
		{R"({})", R"({"pause": "yes"})", 3},
		{R"({})", R"({"pause": "no"})", 1},
		{R"({"auto_start": "pause"})", R"({})", 3},
		{R"({"auto_start": "maybe"})", R"({})", -1},
		{R"({"auto_start": "yesyes"})", R"({})", -1},
		{R"({"auto_start": 1})", R"({})", -1},
	};
	lay(kDefaults + "afp.cfg", kMinimal);
	for (auto &c : kCases) {
		lay(kOverrides + "afp.cfg", c.override_);
		lay(kRuntime + "afp.cfg", c.runtime);
		// 0 is none of the valid keys, so a call that succeeds without storing a result is
		// noticed.
		int runKey = 0;
		VLIBCErrSet(0);
		if (c.runKey < 0) {
			EXPECT_EQ(VLIBServicecfgRunKeyGet("afp", &runKey), -1) << c.override_;
			EXPECT_EQ(VLIBCErrGet(), 0x4000) << c.override_;
			// An unreadable state counts as not enabled, so this function returns 0 and doesn't
			// pass the error on as -1.
			EXPECT_EQ(VLIBServiceIsEnabled("afp"), 0);
		} else {
			EXPECT_EQ(VLIBServicecfgRunKeyGet("afp", &runKey), 0) << c.override_;
			EXPECT_EQ(runKey, c.runKey) << c.override_ << " " << c.runtime;
			EXPECT_EQ(VLIBServiceIsEnabled("afp"), c.runKey != 2) << "paused counts as enabled";
		}
	}
}

TEST(ServiceCfgRunKey, WritesTheOverrideAndTheRuntimeLayer)
{
	lay(kDefaults + "rsyncd.cfg", kMinimal);
	// Enabling clears the pause only when no reason is pending: with "volume2 crashed" in the
	// list, "auto_start" becomes "yes" but "pause" turns from "no" to "yes", and the reason is
	// kept. A null runtime means that file isn't checked.
	const struct {
		int runKey;
		const char *custom; // pending pause reasons, as the runtime file holds them before
		const char *override_, *runtime;
	} kCases[] = {
		{2, R"([])", R"({"auto_start": "no"})", nullptr},
		{1, R"([])", R"({"auto_start": "yes"})", R"({"pause": "no"})"},
		{1, R"(["volume2 crashed"])", R"({"auto_start": "yes"})", R"({"pause": "yes", "custom": ["volume2 crashed"]})"},
		{3, R"([])", R"({"auto_start": "yes"})", R"({"pause": "yes"})"},
	};
	for (auto &c : kCases) {
		::unlink((kOverrides + "rsyncd.cfg").c_str());
		// With a reason pending the flag starts at "no", so the "yes" expected afterwards must
		// have been written by the call and can't be a leftover.
		const std::string runtime = std::string(R"({"pause": "no", "custom": )") + c.custom + "}";
		lay(kRuntime + "rsyncd.cfg", std::string(c.custom) == "[]" ? "{}" : runtime);
		ASSERT_EQ(VLIBServicecfgRunKeySet("rsyncd", c.runKey), 0) << c.runKey;
		EXPECT_TRUE(json_file_is(kOverrides + "rsyncd.cfg", c.override_)) << c.runKey;
		if (c.runtime) {
			EXPECT_TRUE(json_file_is(kRuntime + "rsyncd.cfg", c.runtime)) << c.runKey << " " << c.custom;
		}
	}
	// Valid run keys end at 3.
	EXPECT_EQ(VLIBServicecfgRunKeySet("rsyncd", 4), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
}

TEST(ServiceCfgLayers, DamagedLayersAreDeletedOrReplaced)
{
	lay(kDefaults + "sshd.cfg", kMinimal);
	// The two damaged layers differ: this one is valid JSON of the wrong type, the next is text
	// cut off in the middle. The first is deleted on reading, the second is read as empty.
	lay(kOverrides + "sshd.cfg", R"(["not", "an", "object"])");
	lay(kRuntime + "sshd.cfg", "{\"pause\": ");
	EXPECT_EQ(VLIBServicecfgRootObjectGet("sshd", VEXO_SERVICE_CFG_OVERRIDE), nullptr);
	EXPECT_FALSE(testkit::exists(kOverrides + "sshd.cfg")) << "JSON but no object: deleted on read";
	// The caller owns the returned object and must release it, which the wrapper does here.
	Json runtime(VLIBServicecfgRootObjectGet("sshd", VEXO_SERVICE_CFG_RUNTIME));
	ASSERT_TRUE(runtime);
	EXPECT_EQ(json_object_object_length(runtime.get()), 0) << "unparsable text reads as an empty object";
	int runKey = 0;
	// With the override gone and the runtime layer read as empty, the default's "auto_start" of
	// "yes" decides, giving 1.
	EXPECT_EQ(VLIBServicecfgRunKeyGet("sshd", &runKey), 0);
	EXPECT_EQ(runKey, 1);
	ASSERT_EQ(VLIBServicecfgRunKeySet("sshd", VEXO_SERVICE_RUNKEY_PAUSE), 0);
	EXPECT_TRUE(json_file_is(kRuntime + "sshd.cfg", R"({"pause": "yes"})")) << "and is replaced at the next write";

	// The same fault as in the override above, but in the default layer: the read fails and the
	// file stays.
	lay(kDefaults + "sshd.cfg", "[1]");
	EXPECT_EQ(VLIBServicecfgRootObjectGet("sshd", VEXO_SERVICE_CFG_DEFAULT), nullptr);
	EXPECT_TRUE(testkit::exists(kDefaults + "sshd.cfg")) << "a default file is never deleted";
	// A usable default is the base of every merge, so without one there is no merged object,
	// whatever the upper layers hold.
	EXPECT_EQ(VLIBServicecfgMergedObjectGet("sshd"), nullptr);
	EXPECT_EQ(VLIBServicecfgRootObjectGet("sshd", 3), nullptr);
	EXPECT_EQ(VLIBCErrGet(), 0x0D00);
	// Twenty bytes hold the first 19 characters of "/run/vexoservice/service/sshd.cfg". The call
	// returns 0 all the same, so a caller can't learn from the result that the path was cut.
	char path[20];
	EXPECT_EQ(VLIBServicecfgConfigPathGet(VEXO_SERVICE_CFG_RUNTIME, "sshd", path, sizeof path), 0);
	EXPECT_STREQ(path, "/run/vexoservice/se");
	EXPECT_EQ(VLIBServicecfgConfigPathGet(3, "sshd", path, sizeof path), -1);
}

TEST(ServiceCfgEnum, ListsValidFilesAndMovesInvalidOnesAside)
{
	// Laid in reverse order, so the sorted result below can't come from the order of creation.
	lay(kDefaults + "b.cfg", kMinimal);
	lay(kDefaults + "a.cfg", kMinimal);
	// An "init_job_map" without any job list is enough to make a default file invalid.
	lay(kDefaults + "bad.cfg", R"({"auto_start": "yes", "init_job_map": {}})");
	lay(kDefaults + "global.setting", R"({"brand-new-start-stop-job": ["x"]})");
	lay(kDefaults + "notes.txt", "");
	ServiceList paths;
	// Enumerating changes the folder: an invalid .cfg file is moved into the "error" subfolder,
	// which is created when needed. Other names, such as "notes.txt", are left out of the list.
	ASSERT_EQ(VLIBServicecfgEnum(&paths.p), 0);
	EXPECT_EQ(paths.items(), (std::vector<std::string>{kDefaults + "a.cfg", kDefaults + "b.cfg"}));
	EXPECT_FALSE(testkit::exists(kDefaults + "bad.cfg"));
	EXPECT_TRUE(testkit::exists(kDefaults + "error/bad.cfg"));
	struct stat st;
	ASSERT_EQ(::stat((kDefaults + "error").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 07777, 0755u);
	ServiceList names;
	// Gives the service names, which are the file names without folder and ".cfg". The invalid
	// file was already moved away by the call before.
	ASSERT_EQ(VLIBServiceEnum(&names.p), 0);
	EXPECT_EQ(names.items(), (std::vector<std::string>{"a", "b"}));

	ServiceList global;
	EXPECT_EQ(VLIBServicecfgGlobalConfGet("brand-new-start-stop-job", nullptr, &global.p), 0);
	// An absent key is no error and adds nothing, so the list still holds just the "x" of the
	// first call.
	EXPECT_EQ(VLIBServicecfgGlobalConfGet("absent", "parent", &global.p), 0);
	EXPECT_EQ(global.items(), std::vector<std::string>{"x"});
	// Valid JSON, but an array where an object is needed, which gives the same 0x4000 as a broken
	// service file.
	lay(kDefaults + "global.setting", "[]");
	EXPECT_EQ(VLIBServicecfgGlobalConfGet("brand-new-start-stop-job", nullptr, &global.p), -1);
	EXPECT_EQ(VLIBCErrGet(), 0x4000);
}

TEST(ServiceCfgHooks, ActionCodesPickTheirHook)
{
	lay(kDefaults + "web.cfg", R"({"auto_start": "yes", "init_job_map": {"upstart": ["j"]}, "start_hook": "/s",
				       "stop_hook": "/t", "reload_hook": "/l"})");
	// Codes 1 and 4 both pick the stop hook. Code 2 is valid but yields 0 and an empty buffer
	// here, while 5 is out of range and fails.
	const struct {
		int action;
		int ret;
		const char *hook;
	} kCases[] = {{0, 1, "/s"}, {1, 1, "/t"}, {2, 0, ""}, {3, 1, "/l"}, {4, 1, "/t"}, {5, -1, ""}};
	for (auto &c : kCases) {
		// Emptied for each case, so a hook left over from the previous action can't pass for a
		// result.
		char buf[16] = "";
		EXPECT_EQ(VLIBServicecfgActionHookGet("web", c.action, buf, sizeof buf), c.ret) << c.action;
		EXPECT_STREQ(buf, c.hook) << c.action;
	}
}

} // namespace

} // namespace vexo::test::sdk
