/*
 * Turns a virtual path, whose first part is a share name, into a real path that the user may read.
 * The path is split and checked, the share looked up and its lists asked about the user, and only
 * then is the file system consulted. Failures go through fail(), which keeps the reason for
 * WfmLibGetErr(), and leave fullPath untouched.
 */
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "journal/journal.h"
#include "vexo/guard.hpp"
#include "vexo/path.hpp"
#include "vexoos/account.h"
#include "vexoos/wfm.hpp"
#include "vexosdk/share.h"
#include "wfm/wfm.h"

namespace {

// The parts of a virtual path between its "/"s (empty parts dropped); false for a "." or ".."
// part or a NUL anywhere.
bool split(const std::string &node, std::vector<std::string> &parts)
{
	const bool clean = vexo::each_path_part(node, [&](std::string_view part) {
		if (part == "." || part == "..")
			return false;
		if (!part.empty())
			parts.emplace_back(part);
		return true;
	});
	// A path of slashes alone has no share name and is refused too.
	return clean && !parts.empty();
}

bool in_group(const std::string &group, const std::string &user)
{
	VEXOGROUP *g = nullptr;
	bool found = false;
	if (VEXOGroupGet(group.c_str(), &g) == 0 && g && g->rgszMember)
		for (char **m = g->rgszMember; *m && !found; ++m)
			found = strcasecmp(*m, user.c_str()) == 0;
	VEXOGroupFree(g);
	return found;
}

// Whether the comma-separated list names the user, or a group ("@name") that holds them.
bool listed(const char *list, const std::string &user)
{
	std::string_view rest = list ? list : "";
	while (!rest.empty()) {
		const std::size_t comma = rest.find(',');
		std::string item(rest.substr(0, comma));
		rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
		while (!item.empty() && item.front() == ' ')
			item.erase(0, 1);
		while (!item.empty() && item.back() == ' ')
			item.pop_back();
		if (item.empty())
			continue;
		if (item[0] == '@' ? in_group(item.substr(1), user) : strcasecmp(item.c_str(), user.c_str()) == 0)
			return true;
	}
	return false;
}

bool may_read(const VEXOSHARE &share, const std::string &user)
{
	// The deny list is asked first, so it also shuts out root and administrators.
	if (user.empty() || listed(share.denyList, user))
		return false;
	if (user == "root" || in_group("administrators", user))
		return true;
	return listed(share.rwList, user) || listed(share.roList, user);
}

} // namespace

int WfmFullPathGet(const std::string &node, std::string &fullPath, const std::string &user)
{
	return vexo::guard(-1, [&] {
		if (vexo::os::enter("WfmFullPathGet", {node, user}))
			return vexo::os::wfm::fail(WFM_ERR_IO);
		std::vector<std::string> parts;
		if (!split(node, parts))
			return vexo::os::wfm::fail(WFM_ERR_BAD_PATH);
		VEXOSHARE *share = nullptr;
		const bool found = VEXOShareGet(parts[0].c_str(), &share) == 0 && share;
		const bool readable = found && may_read(*share, user);
		std::string path = found ? share->path : "";
		VEXOShareFree(share);
		// A missing share and an unreadable one give the same error, so the caller can't tell them
		// apart.
		if (!readable || path.empty())
			return vexo::os::wfm::fail(WFM_ERR_NO_ACCESS);
		const std::string share_path = path;
		for (std::size_t i = 1; i < parts.size(); ++i)
			path += "/" + parts[i];
		// a link inside the share must not lead out of it
		char real[PATH_MAX], top[PATH_MAX];
		// Both paths are resolved, because the share's own path may contain links. A target that
		// doesn't exist fails here.
		if (!::realpath(path.c_str(), real) || !::realpath(share_path.c_str(), top))
			return vexo::os::wfm::fail(WFM_ERR_NOT_FOUND);
		const std::size_t n = std::strlen(top);
		// The prefix must end at a slash or at the end: with "/volume1/web" as top,
		// "/volume1/web2" is refused.
		if (std::strncmp(real, top, n) != 0 || (real[n] != '\0' && real[n] != '/'))
			return vexo::os::wfm::fail(WFM_ERR_NO_ACCESS);
		// The caller gets the path as built, with its links unresolved.
		fullPath = path;
		return 0;
	});
}
