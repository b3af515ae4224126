// Account files of an appliance root for the user and group index tests, and readers of the
// index files they produce.
#pragma once

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <utime.h>

#include "testkit/accounts.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/bdb.h"

namespace vexo::test::sdk {

// Local accounts in the files (one without a uid), domain and directory accounts from
// extrausers; a test adds its own lines before it lays them.
inline testkit::Accounts index_accounts()
{
	using testkit::AccountFile;
	testkit::Accounts a;
	a.passwd("root", 0, 0, "root", "/root")
		.passwd("ftp", 21, 21, "FTP user", "/var/ftp", "/bin/false")
		.passwd("Alice", 1026, 100, "Alice ;,A;;", "/var/services/homes/Alice")
		.passwd("bob", 1027, 100, "", "/var/services/homes/bob")
		.raw(AccountFile::Passwd, "broken:x::100::/:/bin/sh\n")
		.passwd("nobody", 65534, 65534, "nobody", "/nonexistent", "/usr/sbin/nologin")
		.shadow("root", "$6$root")
		.shadow("Alice", "$6$alice", "19000:0:99999:7::20500:")
		.shadow("bob", "$6$bob", "19000:99999:99999:7:::")
		.uid_index(1500)
		.raw(AccountFile::VexoUser, "Alice:1026:alice@example.com\n")
		.raw(AccountFile::ExtraPasswd, "CORP\\dave:x:200001:200000:Dave:/home/dave:/bin/sh\n"
					       "erin@dir:x:300001:300000:Erin:/home/erin:/bin/sh\n")
		.raw(AccountFile::ExtraShadow, "CORP\\dave:$6$dave:19000:5:90:7:::\n")
		.raw(AccountFile::ExtraGroup, "CORP\\users:x:200000:\n");
	return a;
}

// Lays them (by default the accounts above alone) with the folder of the private account files.
inline void lay_accounts(const testkit::Accounts &accounts = index_accounts())
{
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc", "/usr/vexo/etc/private"})
		::mkdir(d, 0755);
	accounts.lay();
}

// The stored value of a key (with its NUL) of an index file, or "<missing>".
inline std::string value_of(const std::string &file, const std::string &key)
{
	VLIBBDB *db = VLIBCBdbOpen(file.c_str(), O_RDONLY, 0);
	if (!db)
		return "<no file>";
	void *v = nullptr;
	int cb = 0;
	std::string out = "<missing>";
	if (VLIBCBdbGet(db, key.data(), static_cast<int>(key.size()), &v, &cb) == 0)
		out.assign(static_cast<char *>(v), static_cast<size_t>(cb));
	VLIBCBdbFree(v);
	VLIBCBdbClose(db);
	return out;
}

// A key with its NUL, as the index stores it.
inline std::string k(const std::string &text)
{
	return std::string(text.c_str(), text.size() + 1);
}

// A 4-byte id record in machine byte order.
inline std::string u32(uint32_t v)
{
	return std::string(reinterpret_cast<const char *>(&v), 4);
}

inline void touch_later(const std::string &path, int seconds = 10)
{
	struct stat st;
	::stat(path.c_str(), &st);
	struct utimbuf t{st.st_atime, st.st_mtime + seconds};
	::utime(path.c_str(), &t);
}

inline long long size_of(const std::string &path)
{
	struct stat st;
	return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

} // namespace vexo::test::sdk
