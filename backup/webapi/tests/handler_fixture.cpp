/*
 * Turns a row's one good request into many bad ones, sends each through webapi-run in a sandbox
 * root and judges it by exit status, printed line, marker file and snapshots of the root before
 * and after. in_parts() and check_handler_row() each build the variant list afresh and share a
 * row's work by position in it, so handler_variants() must give the same list in the same order
 * every time. tree() takes the snapshots, and changed() compares them when a request is refused.
 */
#include "handler_fixture.hpp"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <sys/stat.h>

#include <json/reader.h>
#include <json/writer.h>

#include "testkit/tempdir.hpp"

namespace vexo::test::backupapi {

namespace {

namespace fs = std::filesystem;

// changed() adds a slash to each before matching, so "/etc" covers what lies below it but not a
// sibling such as "/etc2".
const char *const kGuarded[] = {"/etc", "/usr/vexo/etc", "/var/lib"};
// The file that the Shell texts touch if a shell ever evaluates them; the texts in
// handler_variants() spell the path out, so both must change together.
const char kMark[] = "/tmp/p";
// The stand-ins' journals of their calls are the test's record, not the appliance's state.
const char *const kJournals[] = {"/var/lib/backup/journal", "/var/lib/vexoos/journal"};

std::string compact(const Json::Value &v)
{
	// Without indentation the writer puts the whole value on one line, as a single argument and a
	// one-line failure message need.
	Json::StreamWriterBuilder b;
	b["indentation"] = "";
	b["emitUTF8"] = true;
	return Json::writeString(b, v);
}

// One value of each kind.
std::vector<Json::Value> kinds()
{
	Json::Value array(Json::arrayValue), object(Json::objectValue);
	array.append(1);
	object["a"] = 1;
	return {Json::Value(), Json::Value(true), Json::Value(7), Json::Value(1.5), Json::Value("text"), array, object};
}

bool same_kind(const Json::Value &a, const Json::Value &b)
{
	// jsoncpp has separate signed and unsigned integer types. Whole numbers are matched here
	// first, so a good value held as unsigned does not get the plain 7 as a wrong kind.
	if (a.isIntegral() && !a.isBool() && b.isIntegral() && !b.isBool())
		return a.isDouble() == b.isDouble();
	return a.type() == b.type();
}

// The request with name's text (or its array's first text) replaced.
bool with_text(const Json::Value &good, const std::string &name, const std::string &text, Json::Value &out)
{
	// The copy is made before the kind is known, so out is overwritten even when the result is
	// false; callers use it only on true.
	out = good;
	Json::Value &v = out[name];
	if (v.isString()) {
		v = text;
		return true;
	}
	if (v.isArray() && !v.empty() && v[0].isString()) {
		v[0] = text;
		return true;
	}
	return false;
}

bool is_journal(const std::string &path)
{
	for (const char *j : kJournals)
		if (path == j)
			return true;
	return false;
}

// What a root holds but for the journals: path -> kind, mode, owner and content or link target.
using Tree = std::map<std::string, std::string>;

Tree tree(const std::string &root)
{
	Tree out;
	std::error_code ec;
	// Links to folders are not followed, so the walk stays inside the root; a link is recorded by
	// its target instead.
	for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end;
	     it.increment(ec)) {
		struct stat st {};
		const std::string p = it->path().string();
		// Cuts the root off but keeps the leading slash, so keys read as appliance paths: root
		// "/tmp/r" and file "/tmp/r/etc/x" give "/etc/x".
		const std::string path = p.substr(root.size());
		if (is_journal(path) || ::lstat(p.c_str(), &st) != 0)
			continue;
		// Content comes last so that a file that only grew keeps its old facts as a prefix: "33188
		// 0 failed\n" becomes "33188 0 failed\nfailed\n". changed() relies on this for logs; a new
		// mode or owner breaks the prefix.
		std::string facts = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " ";
		if (S_ISLNK(st.st_mode))
			facts += fs::read_symlink(p, ec).string();
		else if (S_ISREG(st.st_mode))
			facts += testkit::read_file(p);
		out[path] = facts;
	}
	return out;
}

// The first change to the guarded folders between two trees of a root, or "".
std::string changed(const Tree &before, const Tree &after, const std::set<std::string> &logs)
{
	for (const char *dir : kGuarded) {
		const std::string below = std::string(dir) + "/";
		// The map is sorted by path, so everything below the folder is one run starting at the
		// lower bound.
		for (auto it = before.lower_bound(below); it != before.end() && it->first.starts_with(below); ++it) {
			const auto &[path, facts] = *it;
			const auto now = after.find(path);
			if (now == after.end())
				return path + " went";
			// A log may grow but not lose or rewrite what it held. One that vanishes was already
			// reported above, while one that first appears passes the loop below.
			if (now->second != facts && !(logs.count(path) && now->second.starts_with(facts)))
				return path + " changed";
		}
		for (auto it = after.lower_bound(below); it != after.end() && it->first.starts_with(below); ++it)
			if (!before.count(it->first) && !logs.count(it->first))
				return it->first + " appeared";
	}
	return "";
}

} // namespace

Json::Value parse_json(const std::string &text)
{
	Json::CharReaderBuilder b;
	std::unique_ptr<Json::CharReader> r(b.newCharReader());
	Json::Value v;
	std::string err;
	// check_handler_row() catches this exception type to treat unreadable output as a bad answer,
	// so the type matters there.
	if (!r->parse(text.data(), text.data() + text.size(), &v, &err))
		throw std::invalid_argument("bad JSON in a test: " + err + ": " + text);
	return v;
}

namespace {

testkit::RunResult run_row(testkit::Sandbox &sb, const HandlerRow &row, const Json::Value &params)
{
	std::vector<std::string> argv = {WEBAPI_RUN, "--plugin", row.module};
	if (row.demo)
		argv.push_back("--demo");
	argv.insert(argv.end(), {row.api, std::to_string(row.version), row.method, compact(params)});
	return sb.run(argv);
}

} // namespace

std::string answer_line(testkit::Sandbox &sb, const HandlerRow &row, const Json::Value &params)
{
	const auto r = run_row(sb, row, params);
	if (r.status != 0) {
		ADD_FAILURE() << row.api << " " << row.method << ": webapi-run ended with status " << r.status << " " << r.err;
		return "";
	}
	return r.out;
}

std::string request_line(testkit::Sandbox &sb, const std::string &api, int version, const std::string &method,
			 const std::string &params, const std::vector<std::string> &options)
{
	std::vector<std::string> argv = {WEBAPI_RUN, "--plugin", BACKUPAPI_SO};
	argv.insert(argv.end(), options.begin(), options.end());
	argv.insert(argv.end(), {api, std::to_string(version), method, params});
	const auto r = sb.run(argv);
	// The failure does not stop the function: unlike answer_line(), it still returns whatever was
	// printed.
	EXPECT_EQ(r.status, 0) << api << " " << method << ": " << r.err;
	return r.out;
}

// Meant for whole-line comparison, hence the sorted keys, the missing spaces and the newline.
std::string error_line(int code)
{
	return "{\"error\":{\"code\":" + std::to_string(code) + "},\"success\":false}\n";
}

void PrintTo(const HandlerRow &row, std::ostream *os)
{
	*os << row.api << " " << row.version << " " << row.method;
}

std::string row_test_name(const ::testing::TestParamInfo<HandlerRow> &info)
{
	const HandlerRow &row = info.param;
	std::string api = row.api;
	if (const std::string family = "VEXO.Backup."; api.starts_with(family))
		api.erase(0, family.size());
	std::string name = api + "_v" + std::to_string(row.version) + "_" + row.method;
	if (row.parts > 1)
		name += "_part" + std::to_string(row.part + 1) + "of" + std::to_string(row.parts);
	// The cast matters because isalnum is undefined for negative char values.
	for (char &c : name)
		if (!std::isalnum(static_cast<unsigned char>(c)))
			c = '_';
	return name;
}

// A good request of {"task_id":5} with task_id required gives 10 variants: 1 Missing, 6 WrongKind
// (all kinds but the whole number) and 3 Oversized numbers. The text variants drop out because
// with_text() finds no text to replace.
std::vector<HandlerVariant> handler_variants(const HandlerRow &row)
{
	std::vector<HandlerVariant> out;
	for (const std::string &name : row.required) {
		Json::Value p = row.good;
		p.removeMember(name);
		out.push_back({Bad::Missing, "without " + name, p});
	}
	const std::vector<std::string> names = row.good.getMemberNames();
	for (const std::string &name : names)
		for (const Json::Value &k : kinds())
			if (!same_kind(k, row.good[name])) {
				Json::Value p = row.good;
				p[name] = k;
				out.push_back({Bad::WrongKind, name + " = " + compact(k), p});
			}
	for (const std::string &name : names) {
		Json::Value p;
		if (with_text(row.good, name, std::string(64 * 1024, 'a'), p))
			out.push_back({Bad::Oversized, name + " of 64 KiB", p});
		// These go past 32 bits either way, and 1e300 past 64 bits as well.
		if (row.good[name].isIntegral() && !row.good[name].isBool())
			for (const Json::Value &n : {Json::Value(Json::Int64((1LL << 40) + 1)),
						     Json::Value(Json::Int64(-(1LL << 40) - 1)), Json::Value(1e300)}) {
				p = row.good;
				p[name] = n;
				out.push_back({Bad::Oversized, name + " = " + compact(n), p});
			}
	}
	// The explicit length keeps the NUL, which would otherwise end the literal after "x".
	for (const std::string &name : row.path_parts)
		for (const std::string &text : {std::string("../x"), std::string("a/b"), std::string(".."),
						std::string("x\0y", 3)}) {
			Json::Value p;
			if (with_text(row.good, name, text, p))
				out.push_back({Bad::PathName, name + " = " + compact(Json::Value(text)), p});
		}
	for (const std::string &name : names)
		for (const char *text : {"$(touch /tmp/p)", "`touch /tmp/p`", "x;id|y&"}) {
			Json::Value p;
			if (with_text(row.good, name, text, p))
				out.push_back({Bad::Shell, name + " = " + text, p});
		}
	for (const std::string &name : names) {
		Json::Value p;
		if (with_text(row.good, name, "x'; DROP TABLE t;--", p))
			out.push_back({Bad::Sql, name + " = x'; DROP TABLE t;--", p});
	}
	return out;
}

std::vector<HandlerRow> in_parts(const std::vector<HandlerRow> &rows)
{
	// Under the sanitizers on a busy machine a variant can take seconds.
	constexpr size_t kVariantsPerTest = 24;
	std::vector<HandlerRow> out;
	for (const HandlerRow &row : rows) {
		const size_t variants = handler_variants(row).size();
		// Rounds up: 24 variants make 1 part, 25 make 2 and 49 make 3. A row without variants
		// still gets one part, so its test exists.
		const int parts = static_cast<int>(std::max<size_t>(1, (variants + kVariantsPerTest - 1) / kVariantsPerTest));
		for (int part = 0; part < parts; part++) {
			HandlerRow p = row;
			p.part = part;
			p.parts = parts;
			out.push_back(std::move(p));
		}
	}
	return out;
}

std::vector<std::string> check_handler_row(testkit::Sandbox &sb, const HandlerRow &row,
					   const std::function<void(testkit::Sandbox &)> &lay)
{
	std::vector<std::string> faults;
	// A variant that leaves the root as the fixture's lay left it needs no lay before the next
	// one: laying again would give the same root. That holds for a lay that gives the same root
	// when run twice; any other lays before every variant. The journals only grow, and no lay
	// lays them.
	Tree laid, now;
	bool laid_once = false, lay_each = false;
	std::error_code ec;
	fs::remove(sb.host(kMark), ec);
	const std::vector<HandlerVariant> variants = handler_variants(row);
	for (size_t i = 0; i < variants.size(); i++) {
		// Parts take turns: of 3 parts, part 1 runs variants 1, 4, 7 and so on, so each variant
		// falls in exactly one part.
		if (static_cast<int>(i % static_cast<size_t>(row.parts)) != row.part)
			continue;
		const HandlerVariant &v = variants[i];
		if (lay && (!laid_once || lay_each || now != laid)) {
			lay(sb);
			// The first time, lay runs twice and the two trees are compared. If they differ, lay
			// does not repeat itself, and an unchanged root no longer excuses skipping it.
			if (!laid_once) {
				laid_once = true;
				const Tree once = tree(sb.root());
				lay(sb);
				laid = tree(sb.root());
				lay_each = once != laid;
			} else {
				laid = tree(sb.root());
			}
			now = laid;
		} else if (!lay && !laid_once) {
			// With no lay nothing is restored, so each variant is compared with the root the one
			// before it left.
			laid_once = true;
			now = tree(sb.root());
		}
		const Tree before = now;
		const auto r = run_row(sb, row, v.params);
		const std::string where = v.what + ": ";
		// The marker is removed before the next snapshot, so one variant's marker is not blamed on
		// the next.
		if (sb.exists(kMark)) {
			faults.push_back(where + "/tmp/p was made");
			fs::remove(sb.host(kMark), ec);
		}
		// Taken before the early exits below, so the next variant starts from a true picture even
		// when this run failed.
		now = tree(sb.root());
		if (r.status != 0) {
			faults.push_back(where + "webapi-run ended with status " + std::to_string(r.status) + " " + r.err);
			continue;
		}
		Json::Value answer;
		try {
			answer = parse_json(r.out);
		} catch (const std::invalid_argument &) {
		}
		// The only newline must be the last character. Empty output needs its own test, since
		// size() - 1 then wraps round to the value find() gives for no match.
		if (!answer.isObject() || r.out.empty() || r.out.find('\n') != r.out.size() - 1 ||
		    (answer.isMember("no_answer") && !row.may_stay_silent)) {
			faults.push_back(where + "no single answer line: " + r.out);
			continue;
		}
		// An answer without "success" reads as null, hence false, and counts as a refusal.
		const bool refused = !answer["success"].asBool();
		const auto named = row.codes.find(v.bad);
		if (named != row.codes.end()) {
			const Json::Value code = answer["error"]["code"];
			if (!refused || !code.isInt() || code.asInt() != named->second)
				faults.push_back(where + "answered " + r.out.substr(0, r.out.size() - 1) + ", not error " +
						 std::to_string(named->second));
		}
		if (refused)
			if (const std::string what = changed(before, now, row.logs); !what.empty())
				faults.push_back(where + "refused, but " + what);
	}
	return faults;
}

} // namespace vexo::test::backupapi
