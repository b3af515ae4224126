// Shared internals of the service configuration and init-job functions: the schema and
// config-info tables, layer loading, list helpers and the initctl runner (servicecfg_internal.cpp,
// servicectl_internal.cpp), and the control engine (service_internal.cpp).
#pragma once

#include <json-c/json.h>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "vexosdk/service.h"

namespace vexo::svc {

// A json-c reference owned by its holder.
struct JsonPut {
	void operator()(json_object *o) const { json_object_put(o); }
};
using Json = std::unique_ptr<json_object, JsonPut>;

// One row of the schema a default file must satisfy, in the order the validator walks them;
// the table ends with a row whose key is null.
struct CfgKey {
	const char *key;
	const char *inside; // holder member, or null for the root
	json_type type;
	bool optional;
};
extern const CfgKey VEXO_SERVICE_CFG_KEY[];

// One string list reachable by its key bit, and the file kind its writes go to.
struct CfgInfoKey {
	int bit;
	const char *name;
	const char *inside;
	int kind;
};
extern const CfgInfoKey VEXO_SERVICE_CFG_INFO_KEY[];

// The row of a key bit, or null.
const CfgInfoKey *info_row(int bit);

// The path of a kind's file ("" for another kind).
std::string cfg_path(int kind, const char *service);

// One layer, as VLIBServicecfgRootObjectGet reads it (null on failure, logged).
Json load_layer(const char *service, int kind);

// Appends each string element of arr that the list does not yet hold. 0, or -1.
int append_strings(json_object *arr, VLIBSZLIST **ppList);

// Member name of obj, or null when absent.
json_object *member(json_object *obj, const char *name);

// Runs "/sbin/initctl <verb> <escaped job>" (with "2>/dev/null" or "2>&1") through the shell
// and reads its first output line. The command must fit the 512-byte command buffer: a job name
// that does not fit fails with 0x0D00 and nothing runs. Returns the exit status (-1 when the
// command could not run: 0x0D00 or 0x0900, or it died), line "" when there was none.
int initctl(const char *verb, const char *job, bool joinStderr, std::string &line);

// Drives an upstart job to a goal: while its goal is the other one (actOnGoal), runs initctl
// verb once and ends with its answer (exit 0, or a first line beginning with one of refusals,
// which mean the goal is reached already, is success); once the job is at doneState it ends
// with success; otherwise it polls once a second, kStatePolls times. 0 done, -1 failed,
// 1 timed out (the caller logs it).
int drive_job(const char *job, int actOnGoal, const char *verb, int doneState, std::initializer_list<const char *> refusals);

// Exit 0 of an initctl command, or a refusal that means its target is reached already.
bool initctl_done(int status, const std::string &line, std::initializer_list<const char *> refusals);

// The path of a job's override file, "/etc/init/<job>.override".
std::string override_path(const char *job);

// json-c's allocating calls, with a failed allocation thrown as std::bad_alloc so that the
// exported function's guard reports it as the no-memory error.
json_object *must(json_object *o);
Json new_object();
void add(json_object *obj, const char *key, json_object *value); // takes value's reference
void push(json_object *arr, json_object *value);               // takes value's reference

// Parses text; null when it is no JSON (a failed allocation throws).
Json parse(const std::string &text);
// Reads and parses a file; null when it cannot be read or parsed.
Json parse_file(const std::string &path);

// A string list owned by its holder; addr() is the address the list functions take.
class List {
public:
	List();
	~List() { VLIBCSzListFree(p_); }
	List(const List &) = delete;
	List &operator=(const List &) = delete;
	VLIBSZLIST **addr() { return &p_; }
	VLIBSZLIST *get() const { return p_; }
	int size() const { return p_->nItem; }
	const char *operator[](int i) const { return p_->pszItem[i]; }
	bool has(const char *s) const { return VLIBCSzListFind(p_, s) >= 0; }

private:
	VLIBSZLIST *p_;
};

// The one-second polls of a job's state: "initctl status" read again after each wait.
constexpr int kStatePolls = 600;
constexpr int kReloadPolls = 10;

// Appends the jobs of the global list key that jobs holds, in the global list's order: how
// many, or -1 when the global setting cannot be read.
int jobs_in_global(const char *key, const VLIBSZLIST *jobs, VLIBSZLIST **ppOut);

// The jobs of a global list ("brand-new-start-stop-job", "hup-replace-by-restart-job") that
// the given list holds; an unreadable global setting counts as an empty list.
void global_jobs_in(const char *key, const VLIBSZLIST *jobs, List &out);

// Runs one dispatcher over each job, logging "Failed to <what> job [%s]" for a failure; with
// stopOnError the first failure ends the walk. False when any failed.
bool each_job(const List &jobs, int (*op)(const char *, int), const char *what, bool stopOnError);

// each_job over jobs, and then the brand-new jobs restarted the same way; with stopOnError a
// failure of the first walk skips the restarts. 0, or -1 when any failed.
int each_job_then_restart(const List &jobs, int (*op)(const char *, int), const char *what, const List &brandNew,
			  bool stopOnError);

// The dispatch of the by-type functions: a System V job runs sysv, an upstart job upstart;
// any other kind is refused with 0x0D00 recorded in the name of the caller's file and line.
int by_type(const char *job, int kind, int (*sysv)(const char *), const char *file, int line,
	    const std::function<int()> &upstart);

// "/usr/vexo/etc/rc.sysv/<name>.sh".
std::string sysv_path(const char *name);
// Runs the SysV script with the one argument verb: 0, or -1 with 0xD400 when it exits non-zero.
int sysv(const char *name, const char *verb);

// ---- the service control engine ----

// Appends s to the list; a failure (out of memory) throws std::bad_alloc.
void push(VLIBSZLIST **ppList, const char *s);
inline void push(List &list, const char *s)
{
	push(list.addr(), s);
}
// Empties the list and fills it with the items of from.
void replace(VLIBSZLIST **ppList, const VLIBSZLIST *from);

// NULL and the reserved name "system" are refused: true, with 0x0D00 recorded at file and line.
bool refused(const char *service, const char *file, int line);

// The required-service graph walked from service (reverse: the services that require it) into
// *ppOut, each once, the nearer ones after those they need. On a loop *ppOut holds the chain that
// closed it and 0xE900 is recorded. 0 or -1.
int traverse(const char *service, bool reverse, VLIBSZLIST **ppOut);

// The resources of the kinds in mask of every service of set: 1 all ready, 0 not (each item not
// ready appended once to *ppOut when given; without, the first ends the check), -1 error.
int resources_ready(const VLIBSZLIST *set, int mask, VLIBSZLIST **ppOut);

// Runs the hook program with its one argument: true when it exited with 0.
bool run_hook(const char *hook, const char *arg);

// The init-system event "vexo.service.action" of a done action, and the system-log event of a
// service that has a "service_name". Neither changes the caller's result or error state.
void emit_action(const char *service, const char *word);
void log_event(const char *service, unsigned code);

// A type key of the service read into a 32-byte buffer: whether it is "yes" (or, with
// unlessNo, anything but "no", a missing key included).
int type_key(const char *service, const char *key, bool unlessNo = false);

// The restart or reload of every enabled service of the types in mask: hooks one by one, the
// upstart jobs of the others as one job set. 0, or -1 when anything failed.
int type_action(int mask, bool restart);

// The services that require service (transitively, the deepest first) whose status has a bit of
// mask, into order. false on failure.
bool dependents(const char *service, int mask, List &order);
// For each entry in order: sets its run key, then carries out the action. false at the first
// failure.
bool set_and_act(const List &order, int runKey, int action);

// The end of a stop or pause (word, and done its past): "<word> failed" and the stop-failed
// event, or the action's init-system event, "<done>." and the stop event; from file and line of
// the caller. 0, or -1 when not ok.
int stopped(const char *service, bool ok, const char *word, const char *done, const char *file, int line);

// Restart or reload of one service alone, skipped while it is disabled or paused: the lines it
// logs, with the action word, come from file and line of the caller. 0 or -1.
int act_alone(const char *service, int action, const char *word, const char *file, int line);

// The status of the service is a bit of mask (false also when it cannot be read: see ok).
bool status_in(const char *service, int mask, bool &ok);

} // namespace vexo::svc
