// The other appliances found on the network, by host name and address, names sorted without
// case. This list logs at debug priority.
#include <memory>
#include <string>

#include <json/value.h>

#include "error.h"
#include "handlers.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexoos/hostdisc.h"

namespace {

constexpr int kInitialSize = 512;

// These deleters let each early return of the handler free the hash and the list without a call of
// its own.
struct HashFree {
	void operator()(VLIBSZHASH *h) const { VLIBCSzHashFree(h); }
};
struct ListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};

} // namespace

// Refreshes the host data, loads it into a hash from name to address, lists the hash's keys in
// sorted order and answers in the order of that list.
WEBAPI_DEFINE_HANDLER(HostServerEnum_v1, .refuses_demo = true, .failure = WEBAPI_ERR_SYSTEM)
{
	std::unique_ptr<VLIBSZHASH, HashFree> hash(VLIBCSzHashAlloc(kInitialSize));
	std::unique_ptr<VLIBSZLIST, ListFree> names(VLIBCSzListAlloc(kInitialSize));
	if (!hash || !names) {
		// nothing is answered: the framework's own answer stands
		VLOG(LOG_DEBUG, "out of memory");
		return;
	}
	// later inserts keep this order
	VLIBCSzListSortItems(names.get(), VLIBC_SZLIST_SORT_CASELESS);
	if (VEXOFHOSTDumpHost() < 0) {
		VLOG(LOG_DEBUG, "VEXOFHOSTDumpHost() failed!! vexoerr=[0x%04X]", VLIBCErrGet());
		response->SetError(WEBAPI_ERR_SYSTEM, Json::Value());
		return;
	}
	// The call takes the pointer's address and may replace it, so ownership is given up first and
	// whatever comes back is taken over again. That happens before the result is checked, so the
	// error return frees it too.
	VLIBSZHASH *h = hash.release();
	const int got = VEXOFHOSTGet2Hash(&h);
	hash.reset(h);
	if (got < 0) {
		VLOG(LOG_DEBUG, "VEXOFHOSTGet2Hash() failed!! vexoerr=[0x%04X]", VLIBCErrGet());
		response->SetError(WEBAPI_ERR_SYSTEM, Json::Value());
		return;
	}
	// The same handover as for the hash, for the list that receives the names.
	VLIBSZLIST *l = names.release();
	const int keys = VLIBCSzHashEnumKey(hash.get(), &l);
	names.reset(l);
	if (keys < 0) {
		VLOG(LOG_DEBUG, "VLIBCSzHashEnumKey() failed!! vexoerr=[0x%04X]", VLIBCErrGet());
		response->SetError(WEBAPI_ERR_SYSTEM, Json::Value());
		return;
	}
	Json::Value out;
	// Set before the loop, so that finding no hosts answers an empty array and not a missing key.
	out["host_list"] = Json::Value(Json::arrayValue);
	for (int i = 0; i < names->nItem; ++i) {
		const char *name = VLIBCSzListGet(names.get(), i);
		// The names are the hash's own keys; one without an address is still listed, with an empty
		// "ip".
		const char *ip = VLIBCSzHashGetValue(hash.get(), name);
		Json::Value host;
		host["host"] = name;
		host["ip"] = ip ? ip : "";
		out["host_list"].append(host);
	}
	response->SetSuccess(out);
}
