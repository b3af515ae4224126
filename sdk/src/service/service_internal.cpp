#include "service/service_internal.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/proc.h"
#include "vexocore/sysevent.h"
#include "vexocore/szhash.h"
#include "vexosdk/log.h"

namespace vexo::svc {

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

const CfgInfoKey *info_row(int bit)
{
	for (const CfgInfoKey *row = VEXO_SERVICE_CFG_INFO_KEY; row->name; ++row)
		if (row->bit == bit)
			return row;
	return nullptr;
}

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

void add(json_object *obj, const char *key, json_object *value)
{
	if (json_object_object_add(obj, key, value) != 0) {
		json_object_put(value);
		throw std::bad_alloc();
	}
}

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
	out.reset(json_tokener_parse_ex(tok.get(), text.c_str(), static_cast<int>(text.size()) + 1));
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

Json parse_file(const std::string &path)
{
	std::string text;
	if (!vexo::read_file(path.c_str(), text))
		return nullptr;
	return parse(text);
}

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

json_object *member(json_object *obj, const char *name)
{
	json_object *value = nullptr;
	if (!obj || !json_object_is_type(obj, json_type_object) || !json_object_object_get_ex(obj, name, &value))
		return nullptr;
	return value;
}

std::string override_path(const char *job)
{
	std::string path;
	if (!vexo::append_format(path, "/etc/init/%s.override", job))
		throw std::bad_alloc();
	return path;
}

bool initctl_done(int status, const std::string &line, std::initializer_list<const char *> refusals)
{
	if (status == 0)
		return true;
	if (status < 0)
		return false;
	for (const char *r : refusals)
		if (line.rfind(r, 0) == 0)
			return true;
	return false;
}

int drive_job(const char *job, int actOnGoal, const char *verb, int doneState, std::initializer_list<const char *> refusals)
{
	for (int waits = 0;; ++waits) {
		int goal, state;
		if (VLIBServicectlStatus(job, &goal, &state) != 0)
			return -1;
		if (goal == actOnGoal) {
			std::string line;
			const int status = initctl(verb, job, true, line);
			return initctl_done(status, line, refusals) ? 0 : -1;
		}
		if (state == doneState)
			return 0;
		if (waits == kStatePolls)
			return 1;
		::sleep(1);
	}
}

int initctl(const char *verb, const char *job, bool joinStderr, std::string &line)
{
	line.clear();
	// The command line is bounded: a name whose escaped form does not fit is refused rather
	// than cut short, which would run initctl on another job.
	char escaped[512];
	char cmd[512];
	if (VLIBCProcArgEscape(job, escaped, sizeof escaped) != 0) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	const int n = std::snprintf(cmd, sizeof cmd, joinStderr ? "%s %s %s 2>&1" : "%s %s %s 2>/dev/null",
				    "/sbin/initctl", verb, escaped);
	if (n < 0 || static_cast<size_t>(n) >= sizeof cmd) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	FILE *fp = ::popen(cmd, "re");
	if (!fp && errno == ENOMEM)
		throw std::bad_alloc();
	if (!fp) {
		VERR(VLIBC_ERR_OPEN);
		return -1;
	}
	char buf[1024];
	if (std::fgets(buf, sizeof buf, fp)) {
		line = buf;
		if (!line.empty() && line.back() == '\n')
			line.pop_back();
	}
	// Drain the rest so that the program never blocks on a full pipe.
	while (std::fgets(buf, sizeof buf, fp))
		;
	const int status = ::pclose(fp);
	if (status == -1 || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

List::List() : p_(VLIBCSzListAlloc(0))
{
	if (!p_)
		throw std::bad_alloc();
}

int jobs_in_global(const char *key, const VLIBSZLIST *jobs, VLIBSZLIST **ppOut)
{
	if (!jobs || jobs->nItem == 0)
		return 0;
	List global;
	if (VLIBServicecfgGlobalConfGet(key, nullptr, global.addr()) != 0)
		return -1;
	int count = 0;
	for (int i = 0; i < global.size(); ++i) {
		if (VLIBCSzListFind(jobs, global[i]) < 0)
			continue;
		if (VLIBCSzListPush(ppOut, global[i]) < 0)
			return -1;
		++count;
	}
	return count;
}

void global_jobs_in(const char *key, const VLIBSZLIST *jobs, List &out)
{
	if (jobs_in_global(key, jobs, out.addr()) < 0) {
		if (VLIBCErrGet() == VLIBC_ERR_NO_MEMORY)
			throw std::bad_alloc();
		VLIBCSzListRemoveAll(out.get());
	}
}

bool each_job(const List &jobs, int (*op)(const char *, int), const char *what, bool stopOnError)
{
	bool ok = true;
	for (int i = 0; i < jobs.size(); ++i) {
		if (op(jobs[i], VEXO_INIT_JOB_UPSTART) == 0)
			continue;
		VLOG_ERR("Failed to %s job [%s]" VERR_FMT, what, jobs[i], VERR_ARGS);
		ok = false;
		if (stopOnError)
			break;
	}
	return ok;
}

int each_job_then_restart(const List &jobs, int (*op)(const char *, int), const char *what, const List &brandNew,
			  bool stopOnError)
{
	bool ok = each_job(jobs, op, what, stopOnError);
	if (!ok && stopOnError)
		return -1;
	ok = each_job(brandNew, VLIBServicectlJobRestartByType, "restart", stopOnError) && ok;
	return ok ? 0 : -1;
}

int by_type(const char *job, int kind, int (*sysv)(const char *), const char *file, int line,
	    const std::function<int()> &upstart)
{
	if (kind == VEXO_INIT_JOB_SYSV)
		return sysv(job);
	if (kind != VEXO_INIT_JOB_UPSTART) {
		VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, file, line);
		return -1;
	}
	return upstart();
}

std::string sysv_path(const char *name)
{
	std::string path;
	if (!vexo::append_format(path, "%s/%s.sh", "/usr/vexo/etc/rc.sysv", name))
		throw std::bad_alloc();
	return path;
}

int sysv(const char *name, const char *verb)
{
	const std::string path = sysv_path(name);
	if (vexo::across([&] { return VLIBCExec(path.c_str(), verb, nullptr, nullptr, nullptr); }) != 0) {
		VERR(VEXO_INIT_ERR_SYSV);
		return -1;
	}
	return 0;
}

// ---- the service control engine ----

void push(VLIBSZLIST **ppList, const char *s)
{
	if (vexo::across([&] { return VLIBCSzListPush(ppList, s); }) < 0)
		throw std::bad_alloc();
}

void replace(VLIBSZLIST **ppList, const VLIBSZLIST *from)
{
	std::vector<std::string> items(from->pszItem, from->pszItem + from->nItem);
	VLIBCSzListRemoveAll(*ppList);
	for (auto &item : items)
		push(ppList, item.c_str());
}

bool refused(const char *service, const char *file, int line)
{
	if (service && std::strcmp(service, "system") != 0)
		return false;
	VLIBCErrSetEx(VLIBC_ERR_BAD_PARAM, file, line);
	return true;
}

namespace {

// One walk: the services being visited, and for the reverse walk every service, listed once.
class Walk {
public:
	explicit Walk(bool reverse) : reverse_(reverse)
	{
		if (reverse_ && VLIBServiceEnum(all_.addr()) != 0)
			failed_ = true;
	}

	int visit(const char *service, VLIBSZLIST **ppOut)
	{
		if (failed_)
			return -1;
		if (stack_.has(service)) {
			VERR(VEXO_SERVICE_ERR_LOOP);
			return -1;
		}
		push(stack_, service);
		if (reverse_) {
			for (int i = 0; i < all_.size(); ++i) {
				const char *other = all_[i];
				if (VLIBCSzListFind(*ppOut, other) >= 0)
					continue;
				const List *required = required_of(other);
				if (!required)
					return -1;
				if (!required->has(service))
					continue;
				if (visit(other, ppOut) < 0)
					return -1;
				push(ppOut, other);
			}
		} else {
			List required;
			if (VLIBServicecfgConfigInfoGet(service, VEXO_SERVICE_INFO_REQUIRED, required.addr()) != 0)
				return -1;
			for (int i = 0; i < required.size(); ++i) {
				if (VLIBCSzListFind(*ppOut, required[i]) >= 0)
					continue;
				if (visit(required[i], ppOut) < 0)
					return -1;
				push(ppOut, required[i]);
			}
		}
		VLIBCSzListPop(stack_.get());
		return 0;
	}

	const List &stack() const { return stack_; }

private:
	// The required list of a service, read once per walk (the walk of one service reads every
	// other's list for each service it reaches); null when it cannot be read.
	const List *required_of(const char *service)
	{
		auto it = required_.find(service);
		if (it == required_.end()) {
			auto list = std::make_unique<List>();
			if (VLIBServicecfgConfigInfoGet(service, VEXO_SERVICE_INFO_REQUIRED, list->addr()) != 0)
				return nullptr;
			it = required_.emplace(service, std::move(list)).first;
		}
		return it->second.get();
	}

	bool reverse_;
	bool failed_ = false;
	List stack_;
	List all_;
	std::map<std::string, std::unique_ptr<List>> required_;
};

// The error state of the caller, put back when the scope ends. The state keeps the file name
// by pointer (the source files' names are static), so the pointer is what is kept.
class KeepError {
public:
	KeepError() : code_(VLIBCErrGet()), file_(VLIBCErrorGetFile()), line_(VLIBCErrorGetLine()) {}
	~KeepError() { VLIBCErrSetEx(code_, file_, line_); }
	KeepError(const KeepError &) = delete;
	KeepError &operator=(const KeepError &) = delete;

private:
	int code_;
	const char *file_;
	int line_;
};

} // namespace

int traverse(const char *service, bool reverse, VLIBSZLIST **ppOut)
{
	Walk walk(reverse);
	if (walk.visit(service, ppOut) == 0)
		return 0;
	if (VLIBCErrGet() == VEXO_SERVICE_ERR_LOOP)
		replace(ppOut, walk.stack().get());
	return -1;
}

int resources_ready(const VLIBSZLIST *set, int mask, VLIBSZLIST **ppOut)
{
	int ready = 1;
	for (int kind : {VEXO_SERVICE_INFO_VOLUME, VEXO_SERVICE_INFO_SHARE, VEXO_SERVICE_INFO_CUSTOM}) {
		if (!(mask & kind))
			continue;
		List items;
		for (int i = 0; i < set->nItem; ++i)
			if (VLIBServicecfgConfigInfoGet(set->pszItem[i], kind, items.addr()) != 0)
				return -1;
		for (int i = 0; i < items.size(); ++i) {
			if (VLIBServiceResourceCheck(kind, items[i]) == 1)
				continue;
			if (!ppOut)
				return 0;
			ready = 0;
			if (VLIBCSzListFind(*ppOut, items[i]) < 0)
				push(ppOut, items[i]);
		}
	}
	return ready;
}

bool run_hook(const char *hook, const char *arg)
{
	return vexo::across([&] { return VLIBCExec(hook, arg, nullptr, nullptr, nullptr); }) == 0;
}

void emit_action(const char *service, const char *word)
{
	KeepError keep;
	std::unique_ptr<VLIBSZHASH, decltype(&VLIBCSzHashFree)> pairs(VLIBCSzHashAlloc(0), VLIBCSzHashFree);
	if (!pairs)
		throw std::bad_alloc();
	VLIBSZHASH *h = pairs.release();
	const bool filled = VLIBCSzHashSetValue(&h, "SERVICE_NAME", service) >= 0 &&
			    VLIBCSzHashSetValue(&h, "SERVICE_ACTION", word) >= 0;
	pairs.reset(h);
	if (!filled)
		throw std::bad_alloc();
	if (vexo::across([&] { return VEXOSyseventEmit("vexo.service.action", pairs.get(), 1); }) != 0)
		VLOG(LOG_ERR, "Failed to emit service action event for [%s]", service);
}

void log_event(const char *service, unsigned code)
{
	KeepError keep;
	char name[256] = "";
	if (VLIBServicecfgStringValueGet(service, "service_name", name, sizeof name) == 1)
		VEXOLogSet1(VEXO_LOG_TYPE_SYSTEM, VEXO_LOG_LEVEL_INFO, code, name, "", "", "");
}

int type_key(const char *service, const char *key, bool unlessNo)
{
	char value[32] = "";
	const bool found = VLIBServicecfgStringValueGet(service, key, value, sizeof value) == 1;
	if (unlessNo)
		return found && std::strcmp(value, "no") == 0 ? 0 : 1;
	return found && std::strcmp(value, "yes") == 0 ? 1 : 0;
}

bool status_in(const char *service, int mask, bool &ok)
{
	int status = 0;
	ok = VLIBServiceStatusGet(service, &status) == 0;
	return ok && (status & mask);
}

bool dependents(const char *service, int mask, List &order)
{
	return traverse(service, true, order.addr()) == 0 && VLIBServiceStatusSelect(order.get(), mask, nullptr) == 0;
}

bool set_and_act(const List &order, int runKey, int action)
{
	for (int i = 0; i < order.size(); ++i)
		if (VLIBServicecfgRunKeySet(order[i], runKey) != 0 || VLIBServiceInitJobAction(order[i], action) != 0)
			return false;
	return true;
}

int stopped(const char *service, bool ok, const char *word, const char *done, const char *file, int line)
{
	if (!ok) {
		VLOG_AS(LOG_ERR, file, line, "vexoservice: [%s] %s failed " VERR_FMT, service, word, VERR_ARGS);
		log_event(service, VEXO_SERVICE_EVENT_STOP_FAIL);
		return -1;
	}
	emit_action(service, word);
	VLOG_AS(LOG_INFO, file, line, "vexoservice: [%s] %s.", service, done);
	log_event(service, VEXO_SERVICE_EVENT_STOP_OK);
	return 0;
}

int act_alone(const char *service, int action, const char *word, const char *file, int line)
{
	bool ok;
	if (status_in(service, VEXO_SERVICE_STATUS_DISABLED | VEXO_SERVICE_STATUS_PAUSED, ok)) {
		// The restart's line has always ended in " ..."; the reload's has not.
		VLOG_AS(LOG_INFO, file, line, "vexoservice: [%s] is not enabled, skip %s action%s", service, word,
			action == VEXO_SERVICE_ACTION_RESTART ? " ..." : "");
		return 0;
	}
	if (!ok || VLIBServiceInitJobAction(service, action) != 0) {
		VLOG_AS(LOG_ERR, file, line, "vexoservice: failed to %s [%s]. " VERR_FMT, word, service, VERR_ARGS);
		return -1;
	}
	emit_action(service, word);
	VLOG_AS(LOG_INFO, file, line, "vexoservice: finish %s [%s].", word, service);
	return 0;
}

int type_action(int mask, bool restart)
{
	const char *word = restart ? "restart" : "reload";
	List services, jobs;
	if (VLIBServiceListByType(mask, services.addr()) < 0)
		return -1;
	bool failed = false;
	for (int i = 0; i < services.size(); ++i) {
		const char *service = services[i];
		bool ok;
		if (status_in(service, VEXO_SERVICE_STATUS_DISABLED | VEXO_SERVICE_STATUS_PAUSED, ok) || !ok) {
			failed = failed || !ok;
			continue;
		}
		VLOG(LOG_INFO, "vexoservice: service [%s] %s", service, word);
		char hook[256] = "";
		const int r = VLIBServicecfgActionHookGet(service, restart ? VEXO_SERVICE_ACTION_RESTART : VEXO_SERVICE_ACTION_RELOAD,
							  hook, sizeof hook);
		if (r < 0) {
			VLOG(LOG_ERR, "Failed to get action hook for service [%s]" VERR_FMT, service, VERR_ARGS);
			failed = true;
		} else if (r == 1) {
			if (!run_hook(hook, word)) {
				VERR(VLIBC_ERR_EXEC);
				VLOG(LOG_ERR, "Failed to restart/reload service [%s]" VERR_FMT, service, VERR_ARGS);
				failed = true;
			}
		} else if (VLIBServicecfgConfigInfoGet(service, VEXO_SERVICE_INFO_UPSTART, jobs.addr()) != 0) {
			VLOG(LOG_ERR, "Failed to get service [%s] upstart job" VERR_FMT, service, VERR_ARGS);
			failed = true;
		}
	}
	if (jobs.size() > 0) {
		const int r = restart ? VLIBServicectlJobSetRestart(jobs.get(), 0) : VLIBServicectlJobSetReload(jobs.get(), 0);
		if (r != 0) {
			if (restart)
				VLOG(LOG_ERR, "Failed to restart service. " VERR_FMT, VERR_ARGS);
			else
				VLOG(LOG_ERR, "Failed to reload service. " VERR_FMT, VERR_ARGS);
			failed = true;
		}
	}
	return failed ? -1 : 0;
}

} // namespace vexo::svc
