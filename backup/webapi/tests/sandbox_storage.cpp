// The storage candidate handlers in an appliance root, through webapi-run: the regions, local
// volumes and shares with their statuses, S3 buckets and their creation (the secret never
// logged), the remote connection list's decision, which repositories mark a candidate used, and
// the bad-parameter fixture on the six rows.
#include <gtest/gtest.h>
#include <syslog.h>

#include <string>
#include <vector>

#include <json/value.h>

#include "handler_fixture.hpp"
#include "request_call.hpp"
#include "testkit/log_lines.hpp"
#include "testkit/sandbox.hpp"

namespace vexo::test::backupapi {

namespace {

using testkit::Sandbox;

std::string error(int code)
{
	return error_line(code);
}

const std::string kStorage = "VEXO.Backup.Storage.";

// The success check does not stop the test. On a failed call it prints the whole answer, and the
// null "data" then fails the caller's comparison too.
Json::Value data(Sandbox &sb, const std::string &api, const std::string &method, const std::string &params)
{
	const Json::Value answer = parse_json(call(sb, kStorage + api, method, params));
	EXPECT_TRUE(answer["success"].asBool()) << answer.toStyledString();
	return answer["data"];
}

// "options" is raw JSON and the names are pasted in without escaping, so they must not contain
// quotes. The same id written twice replaces the first record.
void repository(Sandbox &sb, int id, const std::string &name, const std::string &transfer, const std::string &target,
		const std::string &options)
{
	sb.file("/var/lib/backup/repository/" + std::to_string(id) + ".json",
		"{\"id\":" + std::to_string(id) + ",\"name\":\"" + name + "\",\"transfer_type\":\"" + transfer +
			"\",\"target_type\":\"" + target + "\",\"options\":" + options + ",\"targets\":{}}",
		0600);
}

// What the target managers offer: entries {"match": {...}, "options": {...}} or "error".
void available(Sandbox &sb, const std::string &entries)
{
	// Each call replaces the whole offer. The more specific entries stand first in these tests,
	// because a general one also matches their requests.
	sb.file("/var/lib/backup/available.json", entries, 0600);
}

void lay(Sandbox &sb)
{
	sb.dir("/var/lib/backup", 0755).dir("/var/lib/backup/repository", 0700);
}

// A hit counts only at the start of a line, so a call's name inside another call's arguments is
// ignored. The name must be followed by a tab, which leaves out a line made of the bare name.
int journalled(Sandbox &sb, const std::string &call)
{
	const std::string j = sb.read("/var/lib/backup/journal");
	int n = 0;
	for (std::size_t at = j.find(call + "\t"); at != std::string::npos; at = j.find(call + "\t", at + 1))
		if (at == 0 || j[at - 1] == '\n')
			++n;
	return n;
}

TEST(StorageRegions, FourInOrder)
{
	Sandbox sb;
	// Nothing is laid in the sandbox, so the list has to come without any backup files or target
	// manager entries.
	EXPECT_EQ(call(sb, kStorage + "S3.Region", "list", "{}"),
		  "{\"data\":{\"region_list\":[\"US\",\"EU\",\"US-WEST\",\"ASIA\"]},\"success\":true}\n");
}

TEST(StorageLocalVolumes, MarkedByTheImageRepositoryThatUsesThem)
{
	Sandbox sb;
	lay(sb);
	available(sb, R"([{"match":{"transfer_type":"image_local","target_type":"image"},
			   "options":{"remote_volume":["/volume1","/volume2"]}}])");
	// Names /volume1 but is a share repository, so the volume must stay at 0 in the answer.
	repository(sb, 1, "shares", "local", "share", R"({"remote_volume":"/volume1"})"); // another kind
	repository(sb, 2, "images", "image_local", "image", R"({"remote_volume":"/volume2"})");
	// A row is the path, a status and the name of the repository using it: /volume2 is held by
	// "images" and gets 1, /volume1 gets 0 and an empty name.
	EXPECT_EQ(call(sb, kStorage + "Volume.Local", "list", "{}"),
		  "{\"data\":{\"volume_list\":[[\"/volume1\",0,\"\"],[\"/volume2\",1,\"images\"]]},\"success\":true}\n");
	// nothing offered under the option, or the manager failing: 4401
	available(sb, R"([{"match":{"transfer_type":"image_local"},"options":{"remote_share":["s"]}}])");
	EXPECT_EQ(call(sb, kStorage + "Volume.Local", "list", "{}"), error(4401));
	available(sb, R"([{"match":{"transfer_type":"image_local"},"error":43}])");
	// The manager's error 43 ends as 4401 here, whereas the bucket list and the connection list
	// turn the same error into 4440.
	EXPECT_EQ(call(sb, kStorage + "Volume.Local", "list", "{}"), error(4401));
}

// Shares on volume 1 (ext4, writable), 2 (HFS+, read-only) and 3 (ext4, read-only).
void lay_shares(Sandbox &sb, bool again = false)
{
	lay(sb);
	// The mounts, the volume table and the statfs answers below describe the same three volumes,
	// so a change to one has to be made in all of them.
	sb.proc_file("/proc/mounts", "/dev/md2 /volume1 ext4 rw 0 0\n/dev/md3 /volume2 hfsplus ro 0 0\n"
				     "/dev/md4 /volume3 ext4 ro 0 0\n");
	sb.file("/run/vexostorage/volumetab", "/dev/md2 /volume1 normal none loc-internal cnr-internal\n"
					      "/dev/md3 /volume2 normal none loc-internal cnr-internal\n"
					      "/dev/md4 /volume3 normal none loc-internal cnr-internal\n");
	sb.kemu("statfs /volume1 type=ext4\nstatfs /volume2 type=hfsplus\nstatfs /volume3 type=ext4\n");
	sb.dir("/usr/vexo/etc", 0755);
	// Two shares sit on the HFS+ volume, one of them used by a repository, so the order of the two
	// status checks can be seen.
	const struct {
		const char *name, *path;
	} shares[] = {{"docs", "/volume1/docs"}, {"mac", "/volume2/mac"}, {"macused", "/volume2/macused"},
		      {"ro", "/volume3/ro"}};
	for (const auto &s : shares) {
		sb.dir(s.path);
		const auto r = sb.run({TASK_PROBE, "share", s.name, s.path, "0"});
		// laid again, the share is there already
		EXPECT_TRUE(again || r.status == 0) << r.err;
	}
	// "gone" is offered by the manager but not created above, which gives the handler a share it
	// cannot look up.
	available(sb, R"([{"match":{"transfer_type":"local","target_type":"share"},
			   "options":{"remote_share":["docs","mac","macused","ro","gone"]}}])");
	repository(sb, 1, "on mac", "local", "share", R"({"remote_share":"macused"})");
}

TEST(StorageLocalShares, StatusByRepositoryThenReadOnlyHfs)
{
	Sandbox sb;
	lay_shares(sb);
	// macused is both used and on read-only HFS+, and gets 1, so use is looked at first; mac is
	// only the latter and gets 2. "ro" is read-only on ext4 and stays 0.
	EXPECT_EQ(data(sb, "Share.Local", "list", "{}"), parse_json(R"({"share_list":[
		["docs",0,""],["mac",2,""],["macused",1,"on mac"],["ro",0,""]]})"));
	// One repository on record and four shares listed: a load per share would make this 4.
	EXPECT_EQ(journalled(sb, "Repository::load"), 1) << "each repository is loaded once a list";
	// the share that cannot be read is left out, logged
	EXPECT_TRUE(testkit::logged(sb.syslog_records(), "storage.cpp", "Failed to get volume info of share. [gone]",
				    LOG_ERR));
	// The volume is added as a fourth column and the first three stay as they were.
	EXPECT_EQ(data(sb, "Share.Local", "list", R"({"additional":["volume"]})"), parse_json(R"({"share_list":[
		["docs",0,"","/volume1"],["mac",2,"","/volume2"],["macused",1,"on mac","/volume2"],
		["ro",0,"","/volume3"]]})"));
	// An empty offer has a code of its own, 4413, unlike the 4401 of the volume list.
	available(sb, "[]");
	EXPECT_EQ(call(sb, kStorage + "Share.Local", "list", "{}"), error(4413));
}

bool secret_seen(Sandbox &sb, const std::string &secret)
{
	for (const std::string &line : sb.syslog())
		if (line.find(secret) != std::string::npos)
			return true;
	return sb.read("/var/lib/backup/journal").find(secret) != std::string::npos;
}

TEST(StorageS3Buckets, ListedByAccountKeyAndCreated)
{
	Sandbox sb;
	lay(sb);
	// Distinctive enough that finding it in a log cannot be chance.
	const std::string secret = "S3cr3t-Value";
	// Tells the accounts apart by access key: AK has buckets, NOB has no bucket option, and
	// another key falls through to the last entry and its error.
	available(sb, R"([{"match":{"transfer_type":"aws_s3","access_key":"AK"},"options":{"bucket":["b1","b2"]}},
			  {"match":{"transfer_type":"aws_s3","access_key":"NOB"},"options":{}},
			  {"match":{"transfer_type":"aws_s3"},"error":43}])");
	// Uses b1 under another access key, so b1 must stay free for the account AK.
	repository(sb, 1, "other key", "aws_s3", "cloud", R"({"access_key":"ZZ","bucket":"b1"})");
	repository(sb, 2, "mine", "aws_s3", "cloud_multiversion", R"({"access_key":"AK","bucket":"b2"})");
	// Repositories 2 and 3 both hold b2 with the same key, and the answer names the later one,
	// "mine too". Their target types differ, and both count.
	repository(sb, 3, "mine too", "aws_s3", "cloud", R"({"access_key":"AK","bucket":"b2"})");
	const std::string params = R"({"key":"AK","secret":")" + secret + R"(","transfer_type":"aws_s3")";
	EXPECT_EQ(call(sb, kStorage + "S3.Bucket", "list", params + "}"),
		  "{\"data\":{\"bucket_list\":[[\"b1\",0,\"\"],[\"b2\",1,\"mine too\"]]},\"success\":true}\n");
	// The secret option is journalled with "*" in place of its value, which shows it was set
	// without being written down.
	EXPECT_NE(sb.read("/var/lib/backup/journal").find("Repository::setOption\tsecret_key\t*\t1"), std::string::npos);
	// the manager's error mapped, no bucket option, no manager for the kind
	EXPECT_EQ(call(sb, kStorage + "S3.Bucket", "list",
		       R"({"key":"X","secret":")" + secret + R"(","transfer_type":"aws_s3"})"),
		  error(4440));
	EXPECT_EQ(call(sb, kStorage + "S3.Bucket", "list",
		       R"({"key":"NOB","secret":")" + secret + R"(","transfer_type":"aws_s3"})"),
		  error(4401));
	// The request leaves out transfer_type and is refused, even though an entry for this key
	// exists.
	EXPECT_EQ(call(sb, kStorage + "S3.Bucket", "list", R"({"key":"AK","secret":")" + secret + R"("})"), error(4401));

	const std::string create = params + R"(,"bucket":"new-b")";
	// Sent before the real creations, so that the missing created.json below proves the demo call
	// made nothing.
	EXPECT_EQ(call(sb, kStorage + "S3.Bucket", "create", create + "}", {"--demo"}), error(116));
	EXPECT_FALSE(sb.exists("/var/lib/backup/created.json"));
	EXPECT_EQ(call(sb, kStorage + "S3.Bucket", "create", create + "}"), "{\"data\":null,\"success\":true}\n");
	EXPECT_EQ(call(sb, kStorage + "S3.Bucket", "create", create + R"(,"region":"EU"})"), kDone);
	// The first entry has an empty region because its request gave none. Both are made with target
	// type "cloud", which the request does not mention.
	EXPECT_EQ(parse_json(sb.read("/var/lib/backup/created.json")), parse_json(R"([
		{"transfer_type":"aws_s3","target_type":"cloud","bucket":"new-b","region":""},
		{"transfer_type":"aws_s3","target_type":"cloud","bucket":"new-b","region":"EU"}])"));
	// Two buckets have been created by now, so the next creation is the third, and the fault is
	// laid for that one.
	sb.file("/var/lib/backup/faults", "TargetManager::create 3 27\n");
	EXPECT_EQ(call(sb, kStorage + "S3.Bucket", "create", create + "}"), error(4457));
	EXPECT_TRUE(testkit::logged(sb.syslog_records(), "storage.cpp", "create repository failed. [new-b]", LOG_ERR));
	EXPECT_EQ(call(sb, kStorage + "S3.Bucket", "create",
		       R"({"key":"AK","secret":"s","bucket":"b","transfer_type":"ftp"})"),
		  error(4401));
	// Placed last, so it covers the listings, the creations and the failures above in one look.
	EXPECT_FALSE(secret_seen(sb, secret));
}

// Remote entries told apart by their port; the manager answers each port as the fixture says.
std::string connect(const std::vector<int> &ports, const std::string &dest = "host-a")
{
	// connect({5, 6}) gives a request with two entries that differ only in "port", which is what
	// the fixture's match looks at.
	std::string list;
	for (int p : ports)
		list += (list.empty() ? "" : ",") +
			(R"({"transfer_type":"image_remote","target_type":"image","remote_host":"x","port":)" +
			 std::to_string(p) + "}");
	return R"({"dest":")" + dest + R"(","account":"u","pwd":"pw","connect_list":[)" + list + "]}";
}

TEST(StorageConnectList, TheDecisionOverEntries)
{
	Sandbox sb;
	lay(sb);
	// port 1 offers volumes; 2 and 3 fail with retryable errors, 4 with no-retry 4441; 5 and 6
	// with 4480 and 4481
	available(sb, R"([{"match":{"port":1},"options":{"remote_volume":["vol1"]}},
			  {"match":{"port":2},"error":43},{"match":{"port":3},"error":7},
			  {"match":{"port":4},"error":44},{"match":{"port":5},"error":30},
			  {"match":{"port":6},"error":31}])");
	// One entry that works makes the whole answer a success, with the failed ones reported in
	// their places, as in {2, 2, 1}. If all fail, {3, 3} shares one code and answers 4460, while
	// {2, 3, 2} mixes 4440 and 4460 and answers 4458; so do 5 and 6. In {4, 1} the 4441 wins
	// although port 1 would have worked.
	const struct {
		std::vector<int> ports;
		std::string answer;
	} cases[] = {
		{{2, 2, 1},
		 R"({"data":{"connect_list":[{"error":4440},{"error":4440},{"error":0,"list":[["vol1",0,""]]}]},"success":true})"},
		{{5, 6}, R"({"error":{"code":4458},"success":false})"},
		{{3, 3}, R"({"error":{"code":4460},"success":false})"},
		{{3}, R"({"error":{"code":4460},"success":false})"},
		{{2, 3, 2}, R"({"error":{"code":4458},"success":false})"},
		{{4, 1}, R"({"error":{"code":4441},"success":false})"},
	};
	// Both sides are parsed, so spacing and the order of keys do not matter.
	for (const auto &c : cases)
		EXPECT_EQ(parse_json(call(sb, kStorage + "Connect.Network", "list", connect(c.ports))), parse_json(c.answer))
			<< connect(c.ports);
	// a no-retry error stops the walk: the entry after it is not tried
	sb.run({"/bin/rm", "-f", "/var/lib/backup/journal"});
	call(sb, kStorage + "Connect.Network", "list", connect({4, 1}));
	// One query for two entries. The journal was removed just before, otherwise the calls of the
	// table above would count as well.
	EXPECT_EQ(journalled(sb, "TargetManager::getAvailableOptions"), 1);

	// an entry of no known kind, connection settings the library refuses, an empty list
	EXPECT_EQ(call(sb, kStorage + "Connect.Network", "list",
		       R"({"dest":"h","account":"u","pwd":"p","connect_list":[{"transfer_type":"ftp","target_type":"image"}]})"),
		  error(4401));
	EXPECT_EQ(call(sb, kStorage + "Connect.Network", "list",
		       R"({"dest":"h","account":"u","pwd":"p","port":"x","connect_list":[{"transfer_type":"image_remote","target_type":"image","remote_host":"h"}]})"),
		  error(4453));
	// An empty list and an object in place of the list are both bad parameters, 4400, and not a
	// successful answer with nothing in it.
	EXPECT_EQ(call(sb, kStorage + "Connect.Network", "list", R"({"dest":"h","account":"u","pwd":"p","connect_list":[]})"),
		  error(4400));
	EXPECT_EQ(call(sb, kStorage + "Connect.Network", "list", R"({"dest":"h","account":"u","pwd":"p","connect_list":{}})"),
		  error(4400));
	// The quotes are part of the search, so the key "pwd" is not taken for the password "pw".
	EXPECT_FALSE(secret_seen(sb, "\"pw\""));
}

TEST(StorageConnectList, UsedOnlyByARepositoryOfTheSameServerAndAccount)
{
	Sandbox sb;
	lay(sb);
	available(sb, R"([{"match":{"transfer_type":"image_remote"},"options":{"remote_volume":["vol1","vol2"]}},
			  {"match":{"transfer_type":"rsync"},"options":{"remote_share":["s1"]}}])");
	// A and B hold the same volume name on different servers, so a match on the name alone would
	// mark it for the wrong one.
	repository(sb, 1, "A", "image_remote", "image", R"({"remote_addr":"host-a","username":"u","remote_volume":"vol1"})");
	repository(sb, 2, "B", "image_remote", "image", R"({"remote_addr":"host-b","username":"u","remote_volume":"vol1"})");
	// an empty user never matches, not even an empty account of the probe; the server's address
	// is the option "remote_addr"
	repository(sb, 3, "C", "image_remote", "image", R"({"remote_addr":"host-a","username":"","remote_volume":"vol2"})");
	repository(sb, 4, "D", "rsync", "share", R"({"remote_addr":"host-a","username":"u","remote_share":"s1"})");
	// Asks with one entry per kind, so each answer has the volumes at index 0 and the shares at
	// index 1.
	const auto rows = [&](const std::string &dest, const std::string &account) {
		return data(sb, "Connect.Network", "list",
			    R"({"dest":")" + dest + R"(","account":")" + account + R"(","pwd":"p","connect_list":[
			       {"transfer_type":"image_remote","target_type":"image","remote_host":"x"},
			       {"transfer_type":"rsync","target_type":"share","remote_host":"x"}]})");
	};
	// vol2 stays free although C names it on this server, because C's user name is empty.
	EXPECT_EQ(rows("host-a", "u"), parse_json(R"({"connect_list":[
		{"error":0,"list":[["vol1",1,"A"],["vol2",0,""]]},{"error":0,"list":[["s1",1,"D"]]}]})"));
	// Here vol1 belongs to B, and s1 is free because D is on the other server.
	EXPECT_EQ(rows("host-b", "u"), parse_json(R"({"connect_list":[
		{"error":0,"list":[["vol1",1,"B"],["vol2",0,""]]},{"error":0,"list":[["s1",0,""]]}]})"));
	// Server and account both equal those of C, and still vol2 gets 0: two empty names are not a
	// match.
	EXPECT_EQ(rows("host-a", "")["connect_list"][0u]["list"],
		  parse_json(R"([["vol1",0,""],["vol2",0,""]])"));
}

// A row is a request that is complete as it stands, followed by keys it needs. The bucket list row
// leaves transfer_type out of those keys; without it that request answers 4401, as the bucket test
// shows.
std::vector<HandlerRow> storage_rows()
{
	const std::string S = "VEXO.Backup.Storage.";
	return {
		{S + "Volume.Local", 1, "list", parse_json("{}")},
		{S + "Share.Local", 1, "list", parse_json(R"({"additional":["volume"]})")},
		{S + "S3.Bucket", 1, "list", parse_json(R"({"key":"AK","secret":"s","transfer_type":"aws_s3"})"),
		 {"key", "secret"}},
		{S + "S3.Bucket", 1, "create",
		 parse_json(R"({"key":"AK","secret":"s","transfer_type":"aws_s3","bucket":"b","region":"EU"})"),
		 {"key", "secret", "transfer_type", "bucket"}},
		{S + "S3.Region", 1, "list", parse_json("{}")},
		{S + "Connect.Network", 1, "list", parse_json(connect({1})), {"dest", "account", "pwd", "connect_list"}},
	};
}

void lay_rows(Sandbox &sb)
{
	// Passes true because the shares may be there already when the rows are laid again.
	lay_shares(sb, true);
	// Replaces the offer that lay_shares() wrote with one that serves the rows. The entry with the
	// empty match sets no condition, so it stands last and serves the volume and connection rows.
	available(sb, R"([{"match":{"transfer_type":"local"},"options":{"remote_share":["docs"]}},
			  {"match":{"transfer_type":"aws_s3"},"options":{"bucket":["b"]}},
			  {"match":{},"options":{"remote_volume":["vol1"]}}])");
}

HANDLER_ROWS_TEST(StorageRows, storage_rows, lay_rows);

} // namespace

} // namespace vexo::test::backupapi
