// The service control engine: walks of the required-service graph, resource checks, and the
// actions with their events and log lines.
#include "service/service_internal.h"

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "vexo/error_state.hpp"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/proc.h"
#include "vexocore/sysevent.h"
#include "vexocore/szhash.h"
#include "vexosdk/log.h"

namespace vexo::svc {

// After construction p_ is not null, which callees such as VLIBServiceEnum require of the list
// behind addr().
List::List() : p_(VLIBCSzListAlloc(0))
{
	if (!p_)
		throw std::bad_alloc();
}

void push(VLIBSZLIST **ppList, const char *s)
{
	if (vexo::across([&] { return VLIBCSzListPush(ppList, s); }) < 0)
		throw std::bad_alloc();
}

void replace(VLIBSZLIST **ppList, const VLIBSZLIST *from)
{
	// Copied before the list is emptied, so the items survive even when from is *ppList itself.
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
	// A constructor has no result to return, so a failed listing is kept in failed_ and reported
	// by the first visit.
	explicit Walk(bool reverse) : reverse_(reverse)
	{
		if (reverse_ && VLIBServiceEnum(all_.addr()) != 0)
			failed_ = true;
	}

	// Walks depth first: a neighbour is appended only after its own visit, and the starting
	// service is not appended by its own. If a requires b and b requires c, the forward walk from
	// a gives c, b, and the reverse walk from c gives a, b.
	int visit(const char *service, VLIBSZLIST **ppOut)
	{
		if (failed_)
			return -1;
		// A service met again while still on the stack closes a loop. If a requires b and b
		// requires a, the second visit to a fails with a, b on the stack.
		if (stack_.has(service)) {
			VERR(VEXO_SERVICE_ERR_LOOP);
			return -1;
		}
		push(stack_, service);
		if (reverse_) {
			for (int i = 0; i < all_.size(); ++i) {
				const char *other = all_[i];
				// Listed entries are not visited again, so a service reached along two paths is
				// added once.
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
		// Popped only on success. The failing returns above leave the chain on the stack, where
		// traverse picks it up to report a loop.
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
			// Stored only after a successful read, so a failed one is not remembered as an empty
			// list.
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

} // namespace

int traverse(const char *service, bool reverse, VLIBSZLIST **ppOut)
{
	Walk walk(reverse);
	if (walk.visit(service, ppOut) == 0)
		return 0;
	// visit returns -1 for a loop and for a failed read alike, and the error code tells them
	// apart. After a failed read *ppOut keeps what was gathered so far.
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
		// A new list for each kind, because the check below must be told the kind of the items it
		// is given.
		List items;
		for (int i = 0; i < set->nItem; ++i)
			if (VLIBServicecfgConfigInfoGet(set->pszItem[i], kind, items.addr()) != 0)
				return -1;
		for (int i = 0; i < items.size(); ++i) {
			// Any answer but 1 counts as not ready, a failed check included.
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
	const vexo::KeepError keep;
	std::unique_ptr<VLIBSZHASH, decltype(&VLIBCSzHashFree)> pairs(VLIBCSzHashAlloc(0), VLIBCSzHashFree);
	if (!pairs)
		throw std::bad_alloc();
	// The setter takes the address of the pointer and may change it, so ownership is given up for
	// the two calls. Whatever h holds afterwards goes back into pairs before the throw, and so is
	// freed on either path.
	VLIBSZHASH *h = pairs.release();
	const bool filled = VLIBCSzHashSetValue(&h, "SERVICE_NAME", service) >= 0 &&
			    VLIBCSzHashSetValue(&h, "SERVICE_ACTION", word) >= 0;
	pairs.reset(h);
	if (!filled)
		throw std::bad_alloc();
	// A failed emit is only logged, as the action itself is already done.
	if (vexo::across([&] { return VEXOSyseventEmit("vexo.service.action", pairs.get(), 1); }) != 0)
		VLOG(LOG_ERR, "Failed to emit service action event for [%s]", service);
}

void log_event(const char *service, unsigned code)
{
	const vexo::KeepError keep;
	char name[256] = "";
	if (VLIBServicecfgStringValueGet(service, "service_name", name, sizeof name) == 1)
		VEXOLogSet1(VEXO_LOG_TYPE_SYSTEM, VEXO_LOG_LEVEL_INFO, code, name, "", "", "");
}

// The comparison is exact and minds case. A missing key gives 0, or 1 with unlessNo; "Yes" also
// gives 0, or 1 with unlessNo, since it is neither "yes" nor "no".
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

// The status filter runs after the walk, not during it, so a service without a bit of mask still
// leads to the services that require it.
bool dependents(const char *service, int mask, List &order)
{
	return traverse(service, true, order.addr()) == 0 && VLIBServiceStatusSelect(order.get(), mask, nullptr) == 0;
}

// The run key goes first because the job reference count includes only enabled services: one being
// stopped must no longer count as a user of its own jobs. A failure leaves the earlier entries
// changed.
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
	// Only a success is announced to the init system, while the system log gets an event for
	// either outcome.
	emit_action(service, word);
	VLOG_AS(LOG_INFO, file, line, "vexoservice: [%s] %s.", service, done);
	log_event(service, VEXO_SERVICE_EVENT_STOP_OK);
	return 0;
}

int act_alone(const char *service, int action, const char *word, const char *file, int line)
{
	// Needs no initial value, as status_in assigns it on every call.
	bool ok;
	if (status_in(service, VEXO_SERVICE_STATUS_DISABLED | VEXO_SERVICE_STATUS_PAUSED, ok)) {
		// The restart's line has always ended in " ..."; the reload's has not.
		VLOG_AS(LOG_INFO, file, line, "vexoservice: [%s] is not enabled, skip %s action%s", service, word,
			action == VEXO_SERVICE_ACTION_RESTART ? " ..." : "");
		return 0;
	}
	// status_in gives false both for a service that is neither disabled nor paused and for a
	// status it could not read, so ok is tested before anything is run.
	if (!ok || VLIBServiceInitJobAction(service, action) != 0) {
		VLOG_AS(LOG_ERR, file, line, "vexoservice: failed to %s [%s]. " VERR_FMT, word, service, VERR_ARGS);
		return -1;
	}
	emit_action(service, word);
	VLOG_AS(LOG_INFO, file, line, "vexoservice: finish %s [%s].", word, service);
	return 0;
}

// Works in two stages: hooks run inside the loop, while the jobs of services without a hook gather
// in jobs for one call at the end. A failure is noted in failed and the loop goes on, so one bad
// service does not hold back the rest, but the result is still -1.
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
		// The order matters: status_in fills in ok before the right side reads it. Both cases skip
		// the service, but only an unreadable status counts as a failure.
		if (status_in(service, VEXO_SERVICE_STATUS_DISABLED | VEXO_SERVICE_STATUS_PAUSED, ok) || !ok) {
			failed = failed || !ok;
			continue;
		}
		VLOG(LOG_INFO, "vexoservice: service [%s] %s", service, word);
		char hook[256] = "";
		// Below 0 is an error and 1 means a hook was found; any other answer leads to the upstart
		// jobs.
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
	// The list is empty when no service reached the job branch, for example when each one had a
	// hook, and then there is no job set to act on.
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
