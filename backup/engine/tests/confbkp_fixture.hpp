// What the engine's sandboxed tests share: the real sqlite3 tool on a database, the lists the
// functions take, and a backup folder with a fresh database.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <sys/mount.h>
#include <vector>

#include "testkit/accounts.hpp"
#include "testkit/run.hpp"
#include "testkit/syslog_capture.hpp"
#include "testkit/syslog_sink.hpp"
#include "testkit/tempdir.hpp"
#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_sql.h"
#include "vexocore/szlist.h"

namespace vexo::test::backup {

// What the sqlite3 tool prints for sql on the database (rows as "a|b").
inline std::string sqlite3_tool(const std::string &db, const std::string &sql)
{
	const auto r = testkit::run_program({"sqlite3", db, sql});
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out;
}

// One member of a tar archive made by hand, for archives that tar itself would not write.
struct TarMember {
	std::string name;
	char type = '0'; // '0' file, '5' folder, '1' hard link, '2' symbolic link
	std::string data;
	unsigned mode = 0644;
	unsigned uid = 0;
	std::string link;
	unsigned long long size = ~0ULL; // the header's size when not data's (data then padded with zeros)
};

inline TarMember tar_file(const std::string &name, const std::string &data, unsigned mode = 0644, unsigned uid = 0)
{
	TarMember m;
	m.name = name;
	m.data = data;
	m.mode = mode;
	m.uid = uid;
	return m;
}
inline TarMember tar_folder(const std::string &name, unsigned mode = 0700, unsigned uid = 0)
{
	TarMember m = tar_file(name, "", mode, uid);
	m.type = '5';
	return m;
}
// A member of zeros whose size is given.
inline TarMember tar_zeros(const std::string &name, unsigned long long size)
{
	TarMember m = tar_file(name, "");
	m.size = size;
	return m;
}
inline TarMember tar_link(const std::string &name, char type, const std::string &target)
{
	TarMember m = tar_file(name, "");
	m.type = type;
	m.link = target;
	return m;
}

// The gzip-compressed tar archive of the members, written to path.
inline void write_tar_gz(const std::string &path, const std::vector<TarMember> &members)
{
	std::string raw;
	for (const TarMember &m : members) {
		char h[512] = {};
		const unsigned long long size = m.size == ~0ULL ? m.data.size() : m.size;
		std::snprintf(h, 100, "%s", m.name.c_str());
		std::snprintf(h + 100, 8, "%07o", m.mode);
		std::snprintf(h + 108, 8, "%07o", m.uid);
		std::snprintf(h + 116, 8, "%07o", m.uid);
		std::snprintf(h + 124, 12, "%011llo", size);
		std::snprintf(h + 136, 12, "%011o", 1700000000u);
		h[156] = m.type;
		std::snprintf(h + 157, 100, "%s", m.link.c_str());
		std::memcpy(h + 257, "ustar  ", 8);
		std::memset(h + 148, ' ', 8);
		unsigned sum = 0;
		for (unsigned char c : h)
			sum += c;
		std::snprintf(h + 148, 8, "%06o", sum);
		raw.append(h, sizeof h);
		std::string data = m.data;
		data.resize((size + 511) / 512 * 512, '\0');
		raw += data;
	}
	raw.append(1024, '\0');
	const auto r = testkit::run_program({"gzip", "-c"}, raw);
	ASSERT_EQ(r.status, 0) << r.err;
	testkit::write_file(path, r.out);
}

// A list the caller frees with VLIBCSzListFree.
inline VLIBSZLIST *list_of(std::initializer_list<const char *> items)
{
	VLIBSZLIST *list = VLIBCSzListAlloc(512);
	for (const char *s : items)
		VLIBCSzListPush(&list, s);
	return list;
}

inline std::string joined(const VLIBSZLIST *list)
{
	std::string out;
	for (int i = 0; list && i < list->nItem; i++)
		out += (i ? "," : "") + std::string(VLIBCSzListGet(list, i));
	return out;
}

// The texts of the system events a sink received so far (at least n), without their user part.
inline std::vector<std::string> event_texts_of(testkit::SyslogSink &sink, std::size_t n)
{
	std::vector<std::string> out;
	for (const std::string &t : sink.texts(n)) {
		const std::size_t at = t.find(":\t");
		out.push_back(at == std::string::npos ? t : t.substr(at + 2));
	}
	return out;
}

// The line of a colon-separated file that starts with "name:"; "" when none.
inline std::string line_of(const char *file, const std::string &name)
{
	const std::string text = testkit::read_file(file);
	for (std::size_t at = 0; at < text.size();) {
		const std::size_t end = text.find('\n', at);
		const std::string line = text.substr(at, end - at);
		if (line.rfind(name + ":", 0) == 0)
			return line;
		at = end == std::string::npos ? text.size() : end + 1;
	}
	return "";
}

// A tmpfs of that size mounted at mnt and listed in the volume table as an internal volume of
// that device and state.
inline void mount_volume(const std::string &mnt, const std::string &device = "tmpfs", const std::string &size = "4m",
			 const std::string &state = "normal")
{
	std::filesystem::create_directories("/run/vexostorage");
	const char *table = "/run/vexostorage/volumetab";
	const std::string before = testkit::exists(table) ? testkit::read_file(table) : "";
	testkit::write_file(table, before + device + " " + mnt + " " + state + " none loc-internal cnr-internal\n");
	std::filesystem::create_directories(mnt);
	ASSERT_EQ(::mount("tmpfs", mnt.c_str(), "tmpfs", 0, ("size=" + size).c_str()), 0) << mnt;
}

inline const char kNt[] = "0123456789ABCDEF0123456789ABCDEF";
inline const char kLm[] = "FEDCBA9876543210FEDCBA9876543210";
inline const char kX[] = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";

struct Account {
	std::string name;
	unsigned uid;
	std::string hash = "$6$salt$hash";
	std::string mail = "";
	bool withSmb = true;
	std::string lm = kLm; // the LAN Manager hash of its smbpasswd line
};

// The account files of an appliance with these accounts and groups ("name:gid:members").
inline void lay_accounts(const std::vector<Account> &users, const std::vector<std::string> &groups,
			 const std::string &desc = "")
{
	testkit::Accounts files;
	for (const Account &a : users)
		files.user({.name = a.name, .uid = a.uid, .gecos = a.name + " desc", .hash = a.hash, .mail = a.mail,
			    .lm = a.withSmb ? a.lm : "", .nt = a.withSmb ? kNt : ""});
	for (const std::string &g : groups) {
		const auto c1 = g.find(':');
		files.raw(testkit::AccountFile::Group, g.substr(0, c1) + ":x:" + g.substr(c1 + 1) + "\n");
	}
	files.raw(testkit::AccountFile::GroupDesc, desc)
		.all_local()
		.lay();
}

// "/tmp/bkp/ConfigBkp" with an empty backup database in it.
class BackupFolder : public ::testing::Test {
protected:
	const std::string dir = "/tmp/bkp/ConfigBkp";
	const std::string db = dir + "/" + VEXO_CONFBKP_DB_NAME;
	void SetUp() override
	{
		ASSERT_EQ(::mkdir("/tmp/bkp", 0755), 0);
		ASSERT_EQ(DbCreate(db.c_str()), 0);
	}
	VEXO_CONFBKP *open() { return VEXOConfbkpOpen(dir.c_str(), db.c_str()); }
	static void close(VEXO_CONFBKP *ctx)
	{
		EXPECT_EQ(VEXOConfbkpClose(ctx), 0);
		std::free(ctx);
	}
};

// A backup folder opened as a context, with the system log and the system event log of the
// root captured and the folders of the event texts, the stand-ins' journal and the defaults made;
// a fixture lays its texts and settings after this SetUp.
class OpenFolder : public BackupFolder {
protected:
	testkit::SyslogCapture log{"/dev/log"};
	testkit::SyslogSink events{"/var/run/syslog"};
	VEXO_CONFBKP *ctx = nullptr;

	void SetUp() override
	{
		BackupFolder::SetUp();
		for (const char *d : {"/usr/vexo/vexosdk/texts/enu", "/var/lib/vexoos", "/etc.defaults"})
			std::filesystem::create_directories(d);
		ctx = open();
		ASSERT_NE(ctx, nullptr);
	}
	void TearDown() override { close(ctx); }
	std::vector<std::string> event_texts(std::size_t n = 0) { return event_texts_of(events, n); }
};

} // namespace vexo::test::backup
