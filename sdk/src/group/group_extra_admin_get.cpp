/*
 * Reads a category's JSON file into as many as four id lists, each ended by a 0. Returns 1 when
 * read, -1 for a bad category, and 0 when there is no file, it is malformed or memory runs out.
 */
#include <cstddef>
#include <cstdlib>
#include <json-c/json.h>
#include <memory>
#include <sys/stat.h>

#include "group/group_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

extern "C" int VEXOGroupExtraAdminGet(const char *szCategory, uint32_t **ppLocalUid, uint32_t **ppLocalGid,
				      uint32_t **ppDirectoryUid, uint32_t **ppDirectoryGid)
{
	VCHECK_ARG(NULL != szCategory && '\0' != szCategory[0], -1);
	return vexo::guard(-1, [&] {
		const std::string path = vexo::group::extra_admin_path(szCategory);
		VCHECK_ARG(!path.empty(), -1);
		struct stat st;
		if (::stat(path.c_str(), &st) != 0)
			return 0;
		json_object *root = json_object_from_file(path.c_str());
		if (!root || !json_object_is_type(root, json_type_object)) {
			// json_object_put accepts null, so this covers a failed parse as well as a root of the
			// wrong type.
			json_object_put(root);
			VERR(VLIBC_ERR_MALFORMED);
			return 0;
		}
		std::unique_ptr<json_object, int (*)(json_object *)> owned(root, json_object_put);
		uint32_t **lists[] = {ppLocalUid, ppLocalGid, ppDirectoryUid, ppDirectoryGid};
		for (int i = 0; i < 4; i++) {
			if (!lists[i])
				continue;
			json_object *array = nullptr;
			size_t n = 0;
			if (json_object_object_get_ex(root, vexo::group::kExtraAdminLists[i], &array) &&
			    json_object_is_type(array, json_type_array))
				n = json_object_array_length(array);
			// Three ids take 16 bytes with the closing 0; an absent member gives just the 0. The
			// old block is resized, so *lists[i] must be null or come from malloc.
			auto *ids = static_cast<uint32_t *>(std::realloc(*lists[i], (n + 1) * sizeof(uint32_t)));
			if (!ids) {
				VERR(VLIBC_ERR_NO_MEMORY);
				return 0;
			}
			for (size_t j = 0; j < n; j++)
				ids[j] = static_cast<uint32_t>(json_object_get_int64(json_object_array_get_idx(array, j)));
			ids[n] = 0;
			*lists[i] = ids;
		}
		return 1;
	});
}
