// The service configuration files: the key tables, the three layers of a service's JSON file and
// the json-c helpers the servicecfg functions share.
#include "service/service_internal.h"

#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"

namespace vexo::svc {

// Each row gives a key name, the object it sits in or null for the top level, its JSON type and a
// flag. A row with a null name closes the table.
const CfgKey VEXO_SERVICE_CFG_KEY[] = {
	{"service_name", nullptr, json_type_string, true},
	{"ip_sensitive", nullptr, json_type_string, true},
	{"mtu_sensitive", nullptr, json_type_string, true},
	{"hostname_sensitive", nullptr, json_type_string, true},
	{"user_controllable", nullptr, json_type_string, true},
	{"support_one_click_enable", nullptr, json_type_string, true},
	{"auto_start", nullptr, json_type_string, false},
	{"volume", "required_resource", json_type_array, true},
	{"share", "required_resource", json_type_array, true},
	{"custom", "required_resource", json_type_array, true},
	{"init_job_map", nullptr, json_type_object, false},
	{"upstart", "init_job_map", json_type_array, false},
	{"sysv", "init_job_map", json_type_array, true},
	{"required_vexoservice", nullptr, json_type_array, true},
	{"conflict_vexoservice", nullptr, json_type_array, true},
	{"firewall_section_map", nullptr, json_type_array, true},
	{"status_hook", nullptr, json_type_string, true},
	{"start_hook", nullptr, json_type_string, true},
	{"stop_hook", nullptr, json_type_string, true},
	{"restart_hook", nullptr, json_type_string, true},
	{"reload_hook", nullptr, json_type_string, true},
	{"display_name", nullptr, json_type_string, true},
	{"skip_bootup_check", nullptr, json_type_string, true},
	{"request_service", nullptr, json_type_array, true},
	{nullptr, nullptr, json_type_null, false},
};

// Maps an info bit to the member holding its list and to the layer that
// VLIBServicecfgConfigInfoSet writes. Custom alone goes to the runtime layer, and it sits at the
// top level rather than under required_resource. The row without a name ends the search in
// info_row.
const CfgInfoKey VEXO_SERVICE_CFG_INFO_KEY[] = {
	{VEXO_SERVICE_INFO_VOLUME, "volume", "required_resource", VEXO_SERVICE_CFG_OVERRIDE},
	{VEXO_SERVICE_INFO_SHARE, "share", "required_resource", VEXO_SERVICE_CFG_OVERRIDE},
	{VEXO_SERVICE_INFO_CUSTOM, "custom", nullptr, VEXO_SERVICE_CFG_RUNTIME},
	{VEXO_SERVICE_INFO_UPSTART, "upstart", "init_job_map", VEXO_SERVICE_CFG_OVERRIDE},
	{VEXO_SERVICE_INFO_SYSV, "sysv", "init_job_map", VEXO_SERVICE_CFG_OVERRIDE},
	{VEXO_SERVICE_INFO_REQUIRED, "required_vexoservice", nullptr, VEXO_SERVICE_CFG_OVERRIDE},
	{VEXO_SERVICE_INFO_CONFLICT, "conflict_vexoservice", nullptr, VEXO_SERVICE_CFG_OVERRIDE},
	{VEXO_SERVICE_INFO_FIREWALL, "firewall_section_map", nullptr, VEXO_SERVICE_CFG_OVERRIDE},
	{VEXO_SERVICE_INFO_REQUEST, "request_service", nullptr, VEXO_SERVICE_CFG_OVERRIDE},
	{0, nullptr, nullptr, 0},
};

// Compares for equality, so a mask that combines several bits finds no row.
const CfgInfoKey *info_row(int bit)
{
	for (const CfgInfoKey *row = VEXO_SERVICE_CFG_INFO_KEY; row->name; ++row)
		if (row->bit == bit)
			return row;
	return nullptr;
}

// The kind indexes the formats: kind 2 with service foo gives /run/vexoservice/service/foo.cfg. An
// unknown kind gives an empty string, while a failed format throws.
std::string cfg_path(int kind, const char *service)
{
	static const char *const kFormats[] = {"/usr/vexo/etc/vexoservice.d/%s.cfg",
					      "/usr/vexo/etc/vexoservice.override/%s.cfg",
					      "/run/vexoservice/service/%s.cfg"};
	if (kind < 0 || kind > 2)
		return std::string();
	std::string path;
	if (!vexo::append_format(path, kFormats[kind], service))
		throw std::bad_alloc();
	return path;
}

// Turns a null from a json-c constructor into bad_alloc, so callers need no check of their own.
json_object *must(json_object *o)
{
	if (!o)
		throw std::bad_alloc();
	return o;
}

Json new_object()
{
	return Json(must(json_object_new_object()));
}

// Takes over value either way: obj owns it on success, and on failure it is released before the
// throw.
void add(json_object *obj, const char *key, json_object *value)
{
	if (json_object_object_add(obj, key, value) != 0) {
		json_object_put(value);
		throw std::bad_alloc();
	}
}

// Follows the same ownership rule as add.
void push(json_object *arr, json_object *value)
{
	if (json_object_array_add(arr, value) != 0) {
		json_object_put(value);
		throw std::bad_alloc();
	}
}

namespace {

// One parse; false when the tokener could not even be made.
bool parse_once(const std::string &text, Json &out, bool &syntaxOk)
{
	std::unique_ptr<json_tokener, void (*)(json_tokener *)> tok(json_tokener_new(), json_tokener_free);
	if (!tok)
		return false;
	// The length includes the terminating zero, which lets the tokener finish a bare number such
	// as 12 instead of waiting for more digits.
	out.reset(json_tokener_parse_ex(tok.get(), text.c_str(), static_cast<int>(text.size()) + 1));
	// A literal null parses without error but gives a null object, so it counts as not ok.
	syntaxOk = json_tokener_get_error(tok.get()) == json_tokener_success && out;
	return true;
}

} // namespace

Json parse(const std::string &text)
{
	Json obj;
	bool ok = false;
	if (!parse_once(text, obj, ok))
		throw std::bad_alloc();
	if (ok)
		return obj;
	// The tokener reports a failed allocation as a syntax fault: text that parses on a second
	// try was valid, and the first failure was the memory's.
	Json again;
	bool okAgain = false;
	if (!parse_once(text, again, okAgain) || okAgain)
		throw std::bad_alloc();
	return nullptr;
}

// Null covers both an unreadable file and invalid text.
Json parse_file(const std::string &path)
{
	std::string text;
	if (!vexo::read_file(path.c_str(), text))
		return nullptr;
	return parse(text);
}

// The default layer must exist, be an object and pass validation, or null is returned. For the
// other layers a missing or unparsable file gives an empty object, so a first write has something
// to fill.
Json load_layer(const char *service, int kind)
{
	const std::string path = cfg_path(kind, service);
	struct stat st;
	const bool present = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
	if (kind == VEXO_SERVICE_CFG_DEFAULT && !present) {
		VLOG_ERR("service config for service [%s] is not exist", service);
		VERR(VLIBC_ERR_NO_FILE);
		return nullptr;
	}
	Json obj = present ? parse_file(path) : nullptr;
	// Valid JSON of another type, such as an array, fails this load; outside the default layer the
	// file is also deleted.
	if (obj && !json_object_is_type(obj.get(), json_type_object)) {
		if (kind == VEXO_SERVICE_CFG_DEFAULT) {
			VLOG_ERR("Incorrect object format on service [%s]", service);
		} else {
			VLOG_ERR("Incorrect object format on service [%s] type [%d] config, remove file [%s]", service,
				 kind, path.c_str());
			::unlink(path.c_str());
		}
		VERR(VLIBC_ERR_MALFORMED);
		return nullptr;
	}
	// Runs before the empty-object fallback, so a default file that did not parse still has to
	// face the validator.
	if (kind == VEXO_SERVICE_CFG_DEFAULT && VLIBServicecfgValidate(path.c_str(), nullptr) != 0) {
		VLOG_ERR("Failed to validate service file [%s]", path.c_str());
		return nullptr;
	}
	if (!obj) {
		obj.reset(json_object_new_object());
		if (!obj) {
			VLOG_ERR("Failed to create json object for service [%s]", service);
			throw std::bad_alloc();
		}
	}
	return obj;
}

// Skips items that are not strings and strings already listed: with a in the list, [a, 5, b] adds
// only b. A null or non-array counts as empty, not as an error.
int append_strings(json_object *arr, VLIBSZLIST **ppList)
{
	if (!arr || !json_object_is_type(arr, json_type_array))
		return 0;
	const size_t n = json_object_array_length(arr);
	for (size_t i = 0; i < n; ++i) {
		json_object *item = json_object_array_get_idx(arr, i);
		if (!json_object_is_type(item, json_type_string))
			continue;
		const char *s = json_object_get_string(item);
		if (VLIBCSzListFind(*ppList, s) < 0 && VLIBCSzListPush(ppList, s) < 0)
			return -1;
	}
	return 0;
}

// The result is borrowed from obj and must not be released by the caller. Null stands for a
// missing name, a JSON null or an obj that is no object.
json_object *member(json_object *obj, const char *name)
{
	json_object *value = nullptr;
	if (!obj || !json_object_is_type(obj, json_type_object) || !json_object_object_get_ex(obj, name, &value))
		return nullptr;
	return value;
}

} // namespace vexo::svc
