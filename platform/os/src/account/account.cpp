/*
 * Reads, searches and rewrites the ":"-separated account files and turns their rows into user,
 * group and account records. A row is reached in two ways: through a Table that the caller loads,
 * scans from the top and may store back whole, or through find_row and find_row_by_id, which
 * answer from a process-wide index behind one mutex. That index follows the file's stamp, so a
 * changed file is read again at the next lookup. user_record joins a passwd row with its shadow
 * and vexouser rows through the index, while accounts_of loads fresh tables and merges local,
 * domain and LDAP accounts.
 */
#include "account/account.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <unordered_map>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/text.h"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"

namespace vexo::os::account {

namespace {

Fields split(const std::string &line)
{
	return vexo::os::split_fields(line, ':');
}

} // namespace

bool Table::load()
{
	rows.clear();
	std::string text;
	if (!vexo::read_file(path, text)) {
		if (errno == ENOENT)
			return true;
		VERR(VLIBC_ERR_READ);
		return false;
	}
	for (const std::string &line : vexo::split_lines(text)) {
		// Comments stay unsplit so that no search takes them for accounts: split,
		// "#bob:x:1026:100" would match find_id(2, 1026).
		if (line.empty() || line[0] == '#')
			rows.push_back({line});
		else
			rows.push_back(split(line));
	}
	return true;
}

bool Table::store() const
{
	// Taken before the rewrite, because an existing file keeps its owner, group and mode; the
	// table's own mode serves only a file that is new.
	struct stat st {};
	const bool exists = ::stat(path, &st) == 0;
	vexo::Rewrite out;
	bool ok = out.begin(path);
	for (const Fields &row : rows) {
		// The separator goes between fields only, so {"a", ""} becomes "a:" and a one-field
		// comment row comes back unchanged. After the first failed write, ok stops all later ones.
		for (std::size_t i = 0; ok && i < row.size(); i++)
			ok = out.write(row[i]) && (i + 1 == row.size() || out.write(":"));
		ok = ok && out.write("\n");
	}
	if (ok && out.commit(exists ? st.st_uid : ::geteuid(), exists ? st.st_gid : ::getegid(),
			     exists ? st.st_mode : mode))
		return true;
	VERR(out.error());
	return false;
}

int Table::find(const std::string &name) const
{
	for (std::size_t i = 0; i < rows.size(); i++)
		if (rows[i].size() > 1 && ::strcasecmp(rows[i][0].c_str(), name.c_str()) == 0)
			return static_cast<int>(i);
	return -1;
}

namespace {

// A file as last split, with its rows by lower-case name and, once asked for, by the ids of a
// field. Kept while the file's stamp stays the same.
struct Indexed {
	bool valid = false;
	bool settled = false; // last changed before the tick of its read
	vexo::os::FileStamp stamp;
	Table table{nullptr, 0, {}};
	std::unordered_map<std::string, std::size_t> by_name;
	// The outer key is the field's number, such as 2 for the uid of a passwd row; the inner map
	// leads from an id to an index into table.rows.
	std::map<int, std::unordered_map<uint32_t, std::size_t>> by_id;
};

std::string lower(std::string s)
{
	for (char &c : s)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return s;
}

// Guards the map of files and everything in its entries, including the id maps that lookups add.
std::mutex g_indexed_lock;

// The index of path, brought up to the file. Call with g_indexed_lock held. Null on a read
// error (0x0A00).
Indexed *indexed(const char *path)
{
	static auto *files = new std::map<std::string, Indexed>; // kept to the end of the process
	// The stamp is taken before the file is read: a file replaced in between shows a stamp
	// other than the one kept, and is read again on the next call. A file changed within the
	// clock tick of the read could change again in that tick under the same stamp, so it is not
	// trusted and read again (the file times come from the same coarse clock).
	timespec now{};
	::clock_gettime(CLOCK_REALTIME_COARSE, &now);
	struct stat st {};
	const bool exists = ::stat(path, &st) == 0;
	if (!exists && errno != ENOENT) {
		VERR(VLIBC_ERR_READ);
		return nullptr;
	}
	Indexed &f = (*files)[path];
	// A missing file is cached too: its empty index holds for as long as the file stays absent.
	if (f.valid && f.settled && (exists ? f.stamp.same(st) : !f.stamp.exists))
		return &f;
	f = Indexed{};
	if (exists)
		f.stamp.remember(st);
	f.settled = !exists || f.stamp.settled(now);
	f.table = Table{path, 0, {}};
	if (!f.table.load())
		return nullptr;
	for (std::size_t i = 0; i < f.table.rows.size(); i++)
		if (f.table.rows[i].size() > 1)
			f.by_name.emplace(lower(f.table.rows[i][0]), i); // the first row of a name stays
	// Set last, so an entry whose load failed stays invalid and the next call reads the file again
	// instead of answering from an empty index.
	f.valid = true;
	return &f;
}

} // namespace

int find_row(const char *path, const std::string &name, Fields *out)
{
	// Held until the row is copied out, since another thread's lookup may rebuild the entry and
	// replace its rows.
	const std::lock_guard<std::mutex> hold(g_indexed_lock);
	const Indexed *f = indexed(path);
	if (!f)
		return -1;
	const auto it = f->by_name.find(lower(name));
	if (it == f->by_name.end())
		return 0;
	*out = f->table.rows[it->second];
	return 1;
}

int find_row_by_id(const char *path, int field, uint32_t id, Fields *out)
{
	const std::lock_guard<std::mutex> hold(g_indexed_lock);
	Indexed *f = indexed(path);
	if (!f)
		return -1;
	// The id map of a field is built at the first lookup by that field and is dropped with the
	// whole entry when the file is read again.
	auto ids = f->by_id.find(field);
	if (ids == f->by_id.end()) {
		ids = f->by_id.emplace(field, std::unordered_map<uint32_t, std::size_t>{}).first;
		for (std::size_t i = 0; i < f->table.rows.size(); i++) {
			uint32_t v = 0;
			if (f->table.rows[i].size() > static_cast<std::size_t>(field) && parse_u32(f->table.rows[i][field], &v))
				ids->second.emplace(v, i); // the first row of an id stays
		}
	}
	const auto it = ids->second.find(id);
	if (it == ids->second.end())
		return 0;
	*out = f->table.rows[it->second];
	return 1;
}

int Table::find_id(int field, uint32_t id) const
{
	for (std::size_t i = 0; i < rows.size(); i++) {
		uint32_t v = 0;
		if (rows[i].size() > static_cast<std::size_t>(field) && parse_u32(rows[i][field], &v) && v == id)
			return static_cast<int>(i);
	}
	return -1;
}

bool parse_u32(const std::string &text, uint32_t *out)
{
	// strtoul would skip leading blanks and accept a sign, turning "-1" into a huge number, so the
	// first character must be a digit. On failure *out is left as it was.
	if (text.empty() || text[0] < '0' || text[0] > '9')
		return false;
	errno = 0;
	char *end = nullptr;
	const unsigned long v = std::strtoul(text.c_str(), &end, 10);
	if (errno || *end || v > 0xFFFFFFFFul)
		return false;
	*out = static_cast<uint32_t>(v);
	return true;
}

std::string setting(const char *key)
{
	std::string text;
	if (!vexo::read_file("/var/lib/vexoos/accounts", text))
		return "";
	const std::string want = std::string(key) + "=";
	std::size_t at = 0;
	while (at < text.size()) {
		std::size_t end = text.find('\n', at);
		if (end == std::string::npos)
			end = text.size();
		// Compared only at the start of a line and with the "=", so a key that is the tail or the
		// beginning of another key does not match. The first matching line wins.
		if (text.compare(at, want.size(), want) == 0)
			return text.substr(at + want.size(), end - at - want.size());
		at = end + 1;
	}
	return "";
}

bool in_ranges(const std::string &ranges, uint32_t id)
{
	std::size_t at = 0;
	while (at < ranges.size()) {
		std::size_t end = ranges.find(',', at);
		if (end == std::string::npos)
			end = ranges.size();
		const std::string item = ranges.substr(at, end - at);
		at = end + 1;
		const std::size_t dash = item.find('-');
		uint32_t lo = 0, hi = 0;
		// An item without a dash is a range of one id: "1024-2000,5000" holds 5000 but not 3000.
		// An item that does not parse is passed over.
		if (dash == std::string::npos ? parse_u32(item, &lo) && parse_u32(item, &hi)
					      : parse_u32(item.substr(0, dash), &lo) && parse_u32(item.substr(dash + 1), &hi))
			if (id >= lo && id <= hi)
				return true;
	}
	return false;
}

// ":" would end the field, and ";" is the escape character itself, so both are replaced: "a:b;c"
// becomes "a;,b;;c".
std::string encode_colon(const std::string &text)
{
	std::string out;
	for (const char c : text)
		out += c == ':' ? ";," : c == ';' ? ";;" : std::string(1, c);
	return out;
}

std::string decode_colon(const std::string &text)
{
	std::string out;
	for (std::size_t i = 0; i < text.size(); i++) {
		if (text[i] != ';') {
			out += text[i];
			continue;
		}
		// A ";" that starts no known pair ends the text: "ab;x" decodes to "ab".
		if (i + 1 >= text.size() || (text[i + 1] != ',' && text[i + 1] != ';'))
			break;
		out += text[++i] == ',' ? ':' : ';';
	}
	return out;
}

void drop_indexes()
{
	for (const char *f : {"/tmp/.db.user.name.5010", "/tmp/.db.user.uid.5010", "/tmp/.db.user.misc.5010",
			      "/tmp/.db.user.shadow.5010", "/tmp/.db.user.smb.5010", "/tmp/.db.group.name.5010",
			      "/tmp/.db.group.id.5010", "/tmp/.db.group.desc.5010"})
		::unlink(f);
}

int user_record(const Fields &pw, VEXOUSER **ppUser)
{
	if (pw.size() < 7) {
		VERR(VLIBC_ERR_MALFORMED);
		return -1;
	}
	uint32_t uid = 0, gid = 0;
	parse_u32(pw[2], &uid);
	parse_u32(pw[3], &gid);
	Fields sp, misc;
	const int inShadow = find_row(kShadow, pw[0], &sp);
	// A read error on the shadow file is carried into inMisc, so the one test below covers both
	// lookups; 0 only means that there is no row.
	const int inMisc = inShadow < 0 ? -1 : find_row(kVexoUser, pw[0], &misc);
	if (inMisc < 0)
		return -1;
	std::string hash, mail;
	long expire = -1;
	int disallow = 0;
	if (inShadow && sp.size() >= 8) {
		hash = sp[1];
		const long min = sp[3].empty() ? 0 : std::atol(sp[3].c_str());
		const long max = sp[4].empty() ? 99999 : std::atol(sp[4].c_str());
		// A minimum age that reaches the maximum marks the password as not changeable: 7 and 5
		// give 1, while two empty fields give 0 and 99999, hence 0.
		disallow = min >= max ? 1 : 0;
		expire = sp[7].empty() ? -1 : std::atol(sp[7].c_str());
	}
	if (inMisc && misc.size() >= 3)
		mail = misc[2];
	VEXOUSER *user = nullptr;
	if (VEXOUserAlloc(&user, pw[0].c_str(), hash.c_str(), uid, gid, decode_colon(pw[4]).c_str(), pw[5].c_str(),
			  pw[6].c_str(), static_cast<int>(expire), disallow, mail.c_str()) < 0)
		return -1;
	user->authType = VEXO_AUTH_LOCAL;
	// The old record goes only once the new one exists, so a failure leaves the caller's record in
	// place. *ppUser must therefore hold NULL or a valid record on entry.
	VEXOUserFree(*ppUser);
	*ppUser = user;
	return 0;
}

int group_record(const Fields &gr, VEXOGROUP **ppGroup)
{
	if (gr.size() < 4) {
		VERR(VLIBC_ERR_MALFORMED);
		return -1;
	}
	std::vector<std::string> members;
	for (std::size_t at = 0; at < gr[3].size();) {
		std::size_t end = gr[3].find(',', at);
		if (end == std::string::npos)
			end = gr[3].size();
		// Empty names are dropped: "a,,b" gives two members.
		if (end > at)
			members.push_back(gr[3].substr(at, end - at));
		at = end + 1;
	}
	// One block: the head, the member pointers, then the texts.
	std::size_t bytes = sizeof(VEXOGROUP) + (members.size() + 1) * sizeof(char *) + gr[0].size() + 1;
	for (const auto &m : members)
		bytes += m.size() + 1;
	// The zeroed block leaves the extra pointer after the last member NULL, which ends the list.
	auto *g = static_cast<VEXOGROUP *>(std::calloc(1, bytes));
	if (!g) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return -1;
	}
	g->rgszMember = reinterpret_cast<char **>(g + 1);
	char *text = reinterpret_cast<char *>(g->rgszMember + members.size() + 1);
	g->name = std::strcpy(text, gr[0].c_str());
	text += gr[0].size() + 1;
	for (std::size_t i = 0; i < members.size(); i++) {
		g->rgszMember[i] = std::strcpy(text, members[i].c_str());
		text += members[i].size() + 1;
	}
	parse_u32(gr[2], &g->gid);
	g->authType = 1;
	VEXOGroupFree(*ppGroup);
	*ppGroup = g;
	return 0;
}

bool accounts_of(bool groups, int mask, std::vector<Account> &out)
{
	out.clear();
	if (mask & 1) {
		Table table{groups ? kGroup : kPasswd, 0644, {}}, desc{kGroupDesc, 0644, {}};
		if (!table.load() || (groups && !desc.load()))
			return false;
		for (const Fields &row : table.rows) {
			uint32_t id = 0;
			if (row.size() < (groups ? 4u : 7u) || !parse_u32(row[2], &id))
				continue;
			std::string text;
			if (!groups) {
				text = decode_colon(row[4]);
			} else if (const int d = desc.find(row[0]); d >= 0 && desc.rows[std::size_t(d)].size() > 1) {
				text = decode_colon(desc.rows[std::size_t(d)][1]);
			}
			out.push_back({row[0], id, text, 1});
		}
	}
	// The bit selects the file and also becomes the account's auth value.
	for (const auto &[bit, kind] : {std::pair<int, const char *>{2, "domain"}, {8, "ldap"}}) {
		if (!(mask & bit))
			continue;
		const std::string path = std::string("/var/lib/vexoos/") + kind + (groups ? "_groups" : "_users");
		Table table{path.c_str(), 0644, {}};
		if (!table.load())
			return false;
		for (const Fields &row : table.rows) {
			uint32_t id = VLIB_ACCOUNT_ID_UNRESOLVED;
			// An empty id field keeps the account with the unresolved id, while a field that is no
			// number drops the row.
			if (row.size() < 3 || row[0].empty() || (!row[1].empty() && !parse_u32(row[1], &id)))
				continue;
			out.push_back({row[0], id, decode_colon(row[2]), bit});
		}
	}
	return true;
}

} // namespace vexo::os::account
