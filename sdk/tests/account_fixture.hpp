// Account files of an appliance root for the user and group index tests, and readers of the
// index files they produce.
#pragma once

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <utime.h>

#include "testkit/tempdir.hpp"
#include "vexocore/bdb.h"

namespace vexo::test::sdk {

// Local accounts in the files, domain and directory accounts from extrausers.
inline void lay_accounts()
{
	using testkit::write_file;
	for (const char *d : {"/usr/vexo", "/usr/vexo/etc", "/usr/vexo/etc/private"})
		::mkdir(d, 0755);
	write_file("/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n"
				  "ftp:x:21:21:FTP user:/var/ftp:/bin/false\n"
				  "Alice:x:1026:100:Alice ;,A;;:/var/services/homes/Alice:/bin/sh\n"
				  "bob:x:1027:100::/var/services/homes/bob:/bin/sh\n"
				  "broken:x::100::/:/bin/sh\n"
				  "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n");
	write_file("/etc/shadow", "root:$6$root:19000:0:99999:7:::\n"
				  "Alice:$6$alice:19000:0:99999:7::20500:\n"
				  "bob:$6$bob:19000:99999:99999:7:::\n",
		   0600);
	write_file("/etc/vexouser.conf", "#$_@UID__INDEX@_$1500$\n"
					 "Alice:1026:alice@example.com\n");
	write_file("/var/lib/extrausers/passwd", "CORP\\dave:x:200001:200000:Dave:/home/dave:/bin/sh\n"
						 "erin@dir:x:300001:300000:Erin:/home/erin:/bin/sh\n");
	write_file("/var/lib/extrausers/shadow", "CORP\\dave:$6$dave:19000:5:90:7:::\n", 0600);
	write_file("/var/lib/extrausers/group", "CORP\\users:x:200000:\n");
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
