// Storage report profiles, one JSON file each.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <json/reader.h>
#include <json/value.h>
#include <json/writer.h>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexoos/report.h"

namespace {

// A profile "daily" is stored as daily.json in this folder.
constexpr char kDir[] = "/var/lib/vexoos/report";
constexpr char kSuffix[] = ".json";

// A name the library would take as a file name of its folder.
bool good_name(const char *name)
{
	// The slash and ".." are refused because the name is joined into a path unchanged; this also
	// turns down a harmless "a..b".
	return name && *name && !std::strchr(name, '/') && !std::strstr(name, "..");
}

std::string path_of(const char *name)
{
	return std::string(kDir) + "/" + name + kSuffix;
}

} // namespace

extern "C" int VexoDarEnumProfile(VLIBSZLIST **ppList, int flags)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VexoDarEnumProfile", {std::to_string(flags)})) {
			VERR(code);
			return -1;
		}
		// The caller supplies an allocated list, and 1 is the single flags value accepted.
		VCHECK_PARAM(ppList && *ppList && flags == 1, -1);
		std::vector<std::string> names;
		if (DIR *dir = ::opendir(kDir)) {
			while (const dirent *e = ::readdir(dir)) {
				const std::string n = e->d_name;
				// For a name shorter than the suffix this wraps around, which is why the size test
				// below comes before cut is used. "daily.json" has 10 characters, so cut is 5 and
				// the name kept is "daily"; a bare ".json" is skipped.
				const std::size_t cut = n.size() - std::strlen(kSuffix);
				if (n.size() > std::strlen(kSuffix) && n.compare(cut, std::string::npos, kSuffix) == 0)
					names.push_back(n.substr(0, cut));
			}
			::closedir(dir);
		} else if (errno != ENOENT) {
			// Just a folder that does not exist counts as having no profiles; other failures to
			// open it are errors.
			VERR(VLIBC_ERR_OPEN);
			return -1;
		}
		// readdir() promises no order, so the names are sorted for a stable result.
		std::sort(names.begin(), names.end());
		for (const std::string &n : names)
			if (VLIBCSzListPush(ppList, n.c_str()) < 0)
				return -1;
		return static_cast<int>(names.size());
	});
}

extern "C" int VexoDarProfileToJson(const char *szProfile, char *szBuf, int cbBuf)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VexoDarProfileToJson", {vexo::os::arg(szProfile), std::to_string(cbBuf)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(good_name(szProfile) && szBuf && cbBuf > 0, -1);
		std::string text;
		if (!vexo::read_file(path_of(szProfile).c_str(), text)) {
			// errno still comes from the read here and tells a missing profile from an unreadable
			// one.
			VERR(errno == ENOENT ? VLIBC_ERR_NOT_FOUND : VLIBC_ERR_READ);
			return -1;
		}
		// The terminator needs a byte of its own: 20 characters of text require cbBuf of at least
		// 21. On failure the buffer is not touched.
		if (text.size() >= static_cast<std::size_t>(cbBuf)) {
			VERR(VLIBC_ERR_BUF_TOO_SMALL);
			return -1;
		}
		std::memcpy(szBuf, text.c_str(), text.size() + 1);
		return static_cast<int>(text.size());
	});
}

extern "C" int VexoDarProfileSaveByJson(const char *szProfile, const char *szJson)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VexoDarProfileSaveByJson", {vexo::os::arg(szProfile), vexo::os::arg(szJson)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(good_name(szProfile) && szJson, -1);
		Json::Value value;
		Json::CharReaderBuilder b;
		std::string errs;
		std::unique_ptr<Json::CharReader> reader(b.newCharReader());
		// The text must parse and be an object at the top level, so arrays and bare values never
		// reach the disk.
		if (!reader->parse(szJson, szJson + std::strlen(szJson), &value, &errs) || !value.isObject()) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		Json::StreamWriterBuilder w;
		// An empty indentation makes the writer put everything on one line, so the stored text can
		// differ from szJson in spacing though not in content.
		w["indentation"] = "";
		::mkdir(kDir, 0755);
		vexo::Rewrite out;
		if (!out.begin(path_of(szProfile).c_str()) || !out.write(Json::writeString(w, value)) ||
		    !out.commit(::getuid(), ::getgid(), 0644)) {
			VERR(out.error());
			return -1;
		}
		return 0;
	});
}
