/*
 * Stores a category's four id lists as JSON in a temporary file, then renames it over the target,
 * so a reader meets the old file or the new one but no half-written one. The file services are
 * then told to reload. Returns 0 or -1.
 */
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <json-c/json.h>
#include <memory>
#include <unistd.h>

#include "group/group_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexosdk/service.h"

extern "C" int VEXOGroupExtraAdminSet(const char *szCategory, const uint32_t *pLocalUid, const uint32_t *pLocalGid,
				      const uint32_t *pDirectoryUid, const uint32_t *pDirectoryGid)
{
	VCHECK_ARG(NULL != szCategory && '\0' != szCategory[0], -1);
	return vexo::guard(-1, [&] {
		const std::string path = vexo::group::extra_admin_path(szCategory);
		VCHECK_ARG(!path.empty(), -1);
		std::unique_ptr<json_object, int (*)(json_object *)> root(json_object_new_object(), json_object_put);
		if (!root) {
			VERR(VLIBC_ERR_NO_MEMORY);
			return -1;
		}
		const uint32_t *lists[] = {pLocalUid, pLocalGid, pDirectoryUid, pDirectoryGid};
		for (int i = 0; i < 4; i++) {
			json_object *array = json_object_new_array();
			if (!array) {
				VERR(VLIBC_ERR_NO_MEMORY);
				return -1;
			}
			// A 0 ends a list and null counts as empty: {1024, 100, 0} stores two ids, null stores
			// [].
			for (const uint32_t *id = lists[i]; id && *id; id++)
				json_object_array_add(array, json_object_new_int64(*id));
			json_object_object_del(root.get(), vexo::group::kExtraAdminLists[i]);
			// The root owns the array from here on, so freeing the root frees it too.
			json_object_object_add(root.get(), vexo::group::kExtraAdminLists[i], array);
		}
		char tmp[512];
		std::snprintf(tmp, sizeof tmp, "%s.%u", path.c_str(), static_cast<unsigned>(::getpid()));
		const char *text = json_object_to_json_string_ext(root.get(), JSON_C_TO_STRING_PLAIN);
		const int fd = ::open(tmp, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
		const size_t len = text ? std::strlen(text) : 0;
		// A short write counts as a failure, which keeps a cut-off file from being renamed into
		// place.
		const bool written = fd >= 0 && text && ::write(fd, text, len) == static_cast<ssize_t>(len);
		// close can report a late write error, so it is checked before the rename.
		if (fd >= 0 && ::close(fd) != 0 && written) {
			::unlink(tmp);
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		if (!written) {
			::unlink(tmp);
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
		if (std::rename(tmp, path.c_str()) != 0) {
			::unlink(tmp);
			VERR(VLIBC_ERR_RENAME);
			return -1;
		}
		// The file services read the lists when they load their settings.
		(void)VLIBServiceTypeReload(VLIB_SERVICE_TYPE_FILE_PROTOCOL);
		// A failed reload does not change the result, as the new file is already in place.
		return 0;
	});
}
