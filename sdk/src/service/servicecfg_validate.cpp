/*
 * Checks a configuration file against the VEXO_SERVICE_CFG_KEY table and leaves the result as text
 * in a print buffer. The path goes in first, then the first problem met; after a pass the buffer
 * holds just the path prefix.
 */
#include <cerrno>
#include <memory>
#include <new>
#include <unistd.h>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"

namespace {

using vexo::svc::CfgKey;

// Appends to pb, so the path prefix and the reason form one line; a failed append is thrown as out
// of memory.
void say(printbuf *pb, const char *fmt, const char *arg)
{
	if (sprintbuf(pb, fmt, arg) < 0)
		throw std::bad_alloc();
}

// The first schema row the object breaks, with its reason in pb; null when it passes.
const CfgKey *first_fault(json_object *root, printbuf *pb)
{
	// A row with a null key ends the table.
	for (const CfgKey *row = vexo::svc::VEXO_SERVICE_CFG_KEY; row->key; ++row) {
		json_object *holder = root;
		// A row with inside set describes a member of that nested object, so the lookup moves one
		// level down; otherwise root itself is the holder.
		if (row->inside) {
			holder = nullptr;
			// A root that is not an object leaves holder null, so the nested object is treated as
			// absent.
			if (json_object_is_type(root, json_type_object))
				json_object_object_get_ex(root, row->inside, &holder);
			if (!holder) {
				if (row->optional)
					continue;
				say(pb, "required object [%s] is not exist", row->inside);
				return row;
			}
			if (!json_object_is_type(holder, json_type_object)) {
				say(pb, "[%s] is not a json type object", row->inside);
				return row;
			}
		}
		json_object *value = nullptr;
		// The type is tested before the lookup because root may be an array or a scalar here.
		if (!json_object_is_type(holder, json_type_object) || !json_object_object_get_ex(holder, row->key, &value)) {
			if (row->optional)
				continue;
			// An object member is named as the holder it is to the rows after it.
			say(pb, row->type == json_type_object ? "required object [%s] is not exist" : "required key [%s] not exist",
			    row->key);
			return row;
		}
		if (!json_object_is_type(value, row->type)) {
			say(pb, row->type == json_type_object ? "[%s] is not a json type object" : "[%s] json type is not correct",
			    row->key);
			return row;
		}
		// Arrays alone must be non-empty; an empty string or object passes.
		if (row->type == json_type_array && json_object_array_length(value) == 0) {
			say(pb, "[%s] json array is empty", row->key);
			return row;
		}
	}
	return nullptr;
}

} // namespace

extern "C" int VLIBServicecfgValidate(const char *szPath, printbuf *pBuf)
{
	return vexo::guard(-1, [&] {
		// Frees just a buffer created here, never the caller's, and is declared outside the branch
		// so that pBuf stays valid to the end.
		std::unique_ptr<printbuf, void (*)(printbuf *)> own(nullptr, printbuf_free);
		if (!pBuf) {
			own.reset(printbuf_new());
			if (!own)
				throw std::bad_alloc();
			pBuf = own.get();
		}
		printbuf_reset(pBuf);
		if (!szPath) {
			say(pBuf, "%s Bad Parameters.", "VLIBServicecfgValidate");
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		say(pBuf, "%s: ", szPath);
		if (::access(szPath, R_OK) != 0) {
			// errno is read before say, whose formatting could change it.
			const bool missing = errno == ENOENT;
			say(pBuf, "%s", missing ? "not found config file." : "not accessable config file.");
			VERR(missing ? VLIBC_ERR_NO_FILE : VLIBC_ERR_PROCESS);
			return -1;
		}
		vexo::svc::Json root = vexo::svc::parse_file(szPath);
		if (!root) {
			say(pBuf, "%s", "is not a json format file.");
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		// first_fault has already written the reason, so just the error code is left to set.
		if (first_fault(root.get(), pBuf)) {
			VERR(VLIBC_ERR_MALFORMED);
			return -1;
		}
		return 0;
	});
}
