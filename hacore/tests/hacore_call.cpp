// Calls the cluster core library inside an appliance root for the tests: one function per run,
// named by the first argument; prints "rc=<result>" and, where the function has outputs, lines
// "<name>=<value>".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>
#include <unistd.h>

#include "vexohacore/ha_conf.h"
#include "vexohacore/ha_crm.h"
#include "vexohacore/ha_file_lock.h"
#include "vexohacore/ha_log.h"
#include "vexohacore/ha_msg.h"
#include "vexohacore/ha_node.h"
#include "vexohacore/ha_sync.h"

namespace {

// A comma-separated list ("" for none).
std::vector<std::string> split(const char *s)
{
	// Empty items between commas are kept: "a,,b" gives three strings and "a," gives two, the last
	// one empty. Only an empty argument gives an empty list.
	std::vector<std::string> out;
	std::string cur;
	for (const char *p = s; *p; ++p) {
		if (*p == ',') {
			out.push_back(cur);
			cur.clear();
		} else {
			cur += *p;
		}
	}
	if (*s)
		out.push_back(cur);
	return out;
}

int num(const char *s)
{
	// Base 0 takes the prefix into account: "0x10" is 16 and "010" is 8. Text that is no number
	// gives 0. The pointer must not be null, so a case has to pass every number its function
	// reads.
	return static_cast<int>(std::strtol(s, nullptr, 0));
}

void rc(int r)
{
	// The test fixture looks this line up by the name "rc", so each function's branch prints it
	// once.
	std::printf("rc=%d\n", r);
}

// A buffer of size bytes, printed up to its terminator or its end (terminated=0 then).
void print_buf(const char *name, const char *buf, size_t size)
{
	// Both the length search and the print stop at size, so a buffer that was left without a
	// terminator is not read past its end.
	const size_t len = ::strnlen(buf, size);
	std::printf("%s=%.*s\nterminated=%d\n", name, static_cast<int>(len), buf, len < size ? 1 : 0);
}

} // namespace

// The exit status tells only whether the function name was known: 0 even when the library call
// fails, since its result travels in the "rc" line. 2 means a missing or unknown name.
int main(int argc, char **argv)
{
	if (argc < 2)
		return 2;
	const std::string f = argv[1];
	// Counts from 1 after the function name: for "get 5 0 16", arg(1) is "5" and arg(3) is "16".
	// An argument that was not given is null, which is how the optional ones are detected.
	auto arg = [&](int i) -> const char * { return i + 1 < argc ? argv[i + 1] : nullptr; };
	// A lone "-" stands for a null pointer, so a case can test null input; an empty argument stays
	// an empty string.
	auto str = [&](int i) -> const char * {
		const char *a = arg(i);
		return a && std::strcmp(a, "-") == 0 ? nullptr : a;
	};

	if (f == "lock") { // lock TYPE TIMEOUT [again]: takes it (twice with "again"), prints the row
		int r = HAFileLock(num(arg(1)), num(arg(2)));
		// With "again" the second result replaces the first, so "rc" shows what taking a lock
		// already held by this process returns.
		if (arg(3))
			r = HAFileLock(num(arg(1)), num(arg(2)));
		rc(r);
		const int row = HAFindLockType(static_cast<HA_FILE_LOCK_TYPE>(num(arg(1))));
		// A negative row means the type is not in the table, which must then not be indexed.
		if (row >= 0)
			std::printf("held=%d\n", rgshalckList[row].fp != nullptr);
		if (arg(3) && row >= 0) // still exclusive for another process?
			std::printf("unlock=%d\n", HAFileUnlock(num(arg(1))));
		return 0;
	}
	if (f == "unlock") {
		rc(HAFileUnlock(num(arg(1))));
		return 0;
	}
	if (f == "find") {
		rc(HAFindLockType(static_cast<HA_FILE_LOCK_TYPE>(num(arg(1)))));
		return 0;
	}
	if (f == "get") { // get ITEM N SIZE
		const int size = num(arg(3));
		// The filler is not zero, so a terminator found later was written by the call. For size 16
		// the buffer has 24 bytes, and only the first 16 are printed. A size of 0 or less passes a
		// null buffer instead and prints no value.
		std::string buf(static_cast<size_t>(size > 0 ? size : 1) + 8, '\x7f');
		rc(VEXOHAGetConf(num(arg(1)), num(arg(2)), size > 0 ? buf.data() : nullptr, size));
		if (size > 0)
			print_buf("val", buf.data(), static_cast<size_t>(size));
		return 0;
	}
	if (f == "set") { // set ITEM N VALUE|-
		rc(VEXOHASetConf(num(arg(1)), num(arg(2)), str(3)));
		return 0;
	}
	if (f == "struct") { // reads the record, prints some fields, writes it back with "write"
		HA_CONF_STRUCT c;
		std::memset(&c, 0, sizeof c);
		// Set before the read, so that the "mtu" line shows whether the read leaves this field
		// alone.
		std::strcpy(c.szDrbdMtuOrigin, "kept");
		rc(HAConfStructGet(&c));
		std::printf("host0=%s\nha_mac=%s\nha_if3=%s\nmac1_11=%s\nlan_num=%s\nmtu=%s\n", c.szHost0, c.szHaMac,
			    c.szHaIf[3], c.szMac1[11], c.szLanNum, c.szDrbdMtuOrigin);
		if (arg(1) && std::strcmp(arg(1), "write") == 0) {
			std::memset(c.szHaSn, 'S', sizeof c.szHaSn);   // not written
			std::memset(c.szModel0, 'M', sizeof c.szModel0); // a field filled to its end
			std::printf("set=%d\n", HAConfStructSet(&c));
		}
		return 0;
	}
	if (f == "reset") {
		rc(VEXOHAResetConf());
		return 0;
	}
	if (f == "cleanremote") {
		rc(VEXOHACleanConfRemote());
		return 0;
	}
	if (f == "nodeconf") {
		rc(VEXOHANodeTypeToConfType(num(arg(1))));
		return 0;
	}
	if (f == "gendrbd") {
		rc(VEXOHAGenDrbdIP());
		return 0;
	}
	if (f == "byif") { // byif KIND IFNAME
		// Starts empty, so a call that writes nothing prints an empty value.
		char buf[32] = "";
		rc(VEXOHAGetConfByIF(num(arg(1)), str(2), buf, sizeof buf));
		std::printf("val=%s\n", buf);
		return 0;
	}
	if (f == "ifconf") { // ifconf IFNAME
		char ip[20] = "", mask[20] = "";
		// -1 shows in the output when the call does not set the flag.
		int enabled = -1;
		rc(HAGetIFConfInfo(str(1), ip, sizeof ip, mask, sizeof mask, &enabled));
		std::printf("ip=%s\nmask=%s\nenabled=%d\n", ip, mask, enabled);
		return 0;
	}
	if (f == "setif") { // setif IFNAME IP MASK ENABLE
		rc(HASetIFConfInfo(str(1), str(2), str(3), num(arg(4))));
		return 0;
	}
	if (f == "netinfo") {
		HA_NETINFO rows[12];
		// The row count is also the result. A negative one, for failure, skips the loop, so unset
		// rows are not printed.
		const int n = HAGetHANetinfo(rows, 12);
		rc(n);
		for (int i = 0; i < n; i++)
			std::printf("row%d=%s %s %s %d\n", i, rows[i].szIf, rows[i].szIp, rows[i].szNetmask, rows[i].reserved);
		return 0;
	}
	if (f == "localhost") {
		char buf[64] = "";
		rc(GetLocalHostname(buf));
		// The same name is overloaded: with a buffer it is the C function, without one the C++
		// form that returns a string. Printing both lets a case compare them.
		std::printf("name=%s\nstring=%s\n", buf, GetLocalHostname().c_str());
		return 0;
	}
	if (f == "lnxhost") {
		// The "x" shows whether a failing call cleared the buffer or left it as it was.
		char buf[64] = "x";
		rc(HAVEXOLnxGetHostname(buf));
		std::printf("name=%s\n", buf);
		return 0;
	}
	if (f == "running") {
		rc(HAIsRunning());
		return 0;
	}
	if (f == "active") {
		rc(HAIsActive());
		return 0;
	}
	if (f == "coropace") {
		rc(HAIsRunningCoroPace());
		return 0;
	}
	if (f == "status") {
		// The word is made from this same result, so number and text cannot come from two
		// different cluster states.
		const int s = HANodeStatusGet(num(arg(1)));
		rc(s);
		std::printf("word=%s\n", HANodeStatusStr(s));
		return 0;
	}
	if (f == "hastatus") {
		rc(HAStatusGet());
		return 0;
	}
	if (f == "role") {
		rc(HANodeRoleTypeGet(num(arg(1))));
		return 0;
	}
	if (f == "noresource") {
		rc(HANodeNoResourceRun());
		return 0;
	}
	if (f == "relatedif") { // relatedif IFNAME|-
		char ip[20] = "", mask[20] = "";
		rc(HAGetRelatedIFInfo(str(1), ip, sizeof ip, mask, sizeof mask));
		std::printf("ip=%s\nmask=%s\n", ip, mask);
		return 0;
	}
	if (f == "binding") { // binding [SET]
		// With a value it only sets the progress; without one it reads it, and -1 remains if the
		// call stores nothing.
		if (arg(1)) {
			rc(BindingProgressSet(num(arg(1))));
			return 0;
		}
		int p = -1;
		rc(BindingProgressGet(&p));
		std::printf("progress=%d\n", p);
		return 0;
	}
	if (f == "isbinding") {
		rc(HAIsBinding());
		return 0;
	}
	if (f == "expand") {
		rc(HASpaceExpandResizePre(str(1)));
		return 0;
	}
	if (f == "fakeset") {
		rc(HANoSpaceFakeDRBDRoleSet(num(arg(1))));
		return 0;
	}
	if (f == "fakeget") {
		rc(HANoSpaceFakeDRBDRoleGet());
		return 0;
	}
	if (f == "fakeclear") {
		rc(HANoSpaceFakeDRBDRoleClear());
		return 0;
	}
	if (f == "envpath") {
		rc(HAEnvPathInit());
		// The change is made to this process's environment, so it has to be printed here, before
		// the process ends.
		std::printf("PATH=%s\nOCF_ROOT=%s\n", std::getenv("PATH"), std::getenv("OCF_ROOT"));
		return 0;
	}
	if (f == "present") { // present ITEM FMT
		rc(IsCrmItemPresent(str(1), str(2)));
		return 0;
	}
	if (f == "runningat") { // runningat HOST|- RESOURCE
		rc(HACrmIsResourceRunningAt(str(1), str(2)));
		return 0;
	}
	if (f == "ipunmanaged") {
		rc(HACrmIsIPUnmanaged());
		return 0;
	}
	if (f == "unmanage") {
		rc(HACrmUnmanageIP());
		return 0;
	}
	if (f == "manage") {
		rc(HACrmManageIP());
		return 0;
	}
	if (f == "restartip") {
		rc(HACrmRestartIP());
		return 0;
	}
	if (f == "configured") { // configured RESOURCE|-
		rc(HACrmIsResourceConfigured(str(1)));
		return 0;
	}
	{ // NAME NODETYPE: the node-type calls of the resource-manager control
		// Functions that take one int share this table, so a new one needs only a row. A name
		// found in neither table falls through to the tests below.
		static const std::map<std::string, int (*)(int)> by_node = {
			{"failedop", HACrmHasFailedOp}, {"nodeexist", HACrmIsNodeExist}, {"online", HACrmOnline},
			{"standby", HACrmStandby}, {"confreset", HACrmConfReset}, {"confinit", HACrmConfInit},
			{"hasconstraint", HACrmHasConstraint}, {"rmconstraint", HACrmRemoveConstraint}};
		const auto it = by_node.find(f);
		if (it != by_node.end()) {
			rc(it->second(num(arg(1))));
			return 0;
		}
		// The same for functions without arguments.
		static const std::map<std::string, int (*)(void)> plain = {
			{"drbdunmanaged", HACrmIsDrbdUnmanaged}, {"unmanagedrbd", HACrmUnmanageDrbd},
			{"managedrbd", HACrmManageDrbd}, {"cleanstate", HACrmCleanState}, {"waitdone", HAWaitCrmDone},
			{"rmremote", HACrmRemoveRemote}};
		const auto p = plain.find(f);
		if (p != plain.end()) {
			rc(p->second());
			return 0;
		}
	}
	if (f == "constraint") { // constraint ADD NODETYPE RULE
		rc(HACrmSetConstraint(num(arg(1)), num(arg(2)), num(arg(3))));
		return 0;
	}
	if (f == "syncevents" || f == "syncabandoned") {
		std::vector<LsyncdEvent> events(1); // kept: the reply is appended
		// The old event makes appending visible: with two events in the reply the count is 3 and
		// event0 is still "old".
		events[0].name = "old";
		rc(f == "syncevents" ? HASystemSyncGetEvents(events) : HASystemSyncGetAbondonedEvents(events));
		std::printf("count=%zu\n", events.size());
		for (size_t i = 0; i < events.size(); i++)
			std::printf("event%zu=%s|%s\n", i, events[i].name.c_str(), events[i].value.c_str());
		return 0;
	}
	if (f == "syncstatus") {
		LsyncdStatus st;
		rc(HASystemSyncGetStatus(st));
		// One line per flag, with the flag's own name in the key, so a case can look it up
		// whatever the order.
		for (auto &[name, on] : st.status)
			std::printf("flag.%s=%d\n", name.c_str(), on ? 1 : 0);
		std::printf("errors=%zu\n", st.errors.size());
		for (size_t i = 0; i < st.errors.size(); i++)
			std::printf("error%zu=%s\n", i, st.errors[i].c_str());
		return 0;
	}
	if (f == "synccheck") {
		rc(HASystemSyncCheckConsistency());
		return 0;
	}
	if (f == "syncpw") { // syncpw PASSWORD
		// Read as an unsigned decimal and not through num: the password can be as large as
		// 4294967295, which an int cannot hold, and a leading zero does not turn it octal.
		rc(HASystemSyncGenPWFile(static_cast<unsigned>(std::strtoul(arg(1), nullptr, 10))));
		return 0;
	}
	if (f == "send") { // send TEXT LEN [PATH]
		// The length is passed as given and not measured, so a case can send a length that differs
		// from the text's. Without PATH the last argument is null.
		rc(SendAisMsg(arg(1), static_cast<unsigned>(num(arg(2))), arg(3)));
		return 0;
	}
	if (f == "rmfirst") { // rmfirst PATH SIZE: the buffer starts as "keep"
		// SIZE is what the call is told, while the real buffer is 64 bytes, so SIZE must not
		// exceed 64. If the call leaves the buffer alone, the output is "line=keep".
		std::string buf(64, '\0');
		std::memcpy(buf.data(), "keep", 4);
		rc(FileRemoveFirstLine(str(1), buf.data(), num(arg(2))));
		std::printf("line=%s\n", buf.c_str());
		return 0;
	}
	if (f == "gateway" || f == "setgateway" || f == "arp") { // NAME VALUE|-
		rc(f == "gateway" ? HAChkAndSendGateway(str(1)) : f == "arp" ? HAArpIgnore(str(1)) : HASetDefaultGateway(str(1)));
		return 0;
	}
	if (f == "logwrite" || f == "logsend") { // NAME CLASS TYPE EVENT|- USER|-
		// Both functions have the same signature, so one call serves either name.
		auto fn = f == "logwrite" ? HALogMessageWrite : HALogMessageSend;
		rc(fn(num(arg(1)), num(arg(2)), str(3), str(4)));
		return 0;
	}
	if (f == "dbwrite") { // dbwrite HOST TYPE CLASS USER EVENT
		// Datetime is not among the arguments and stays empty. The other fields are cut to their
		// size and always terminated.
		HA_LOGMESSAGE m{};
		std::snprintf(m.HostName, sizeof m.HostName, "%s", arg(1));
		std::snprintf(m.LogType, sizeof m.LogType, "%s", arg(2));
		std::snprintf(m.LogClass, sizeof m.LogClass, "%s", arg(3));
		std::snprintf(m.User, sizeof m.User, "%s", arg(4));
		std::snprintf(m.Event, sizeof m.Event, "%s", arg(5));
		rc(HALogMessDBWrite(&m));
		return 0;
	}
	if (f == "logrecv") { // logrecv PATH|-
		rc(HAReceiveLogMessage(str(1)));
		return 0;
	}
	if (f == "logsendfile") { // logsendfile PATH|-
		rc(HASendLogMessage(str(1)));
		return 0;
	}
	if (f == "logclear") {
		rc(HALogMessageClearAll());
		return 0;
	}
	if (f == "logcount" || f == "logread") { // NAME HOSTS CLASSES [OFFSET LIMIT]: comma lists
		// The filter holds only pointers into hosts, names and classes, so these must stay alive
		// and unchanged until the call returns.
		const std::vector<std::string> hosts = split(arg(1));
		std::vector<char *> names;
		for (const auto &h : hosts)
			names.push_back(const_cast<char *>(h.c_str()));
		std::vector<int> classes;
		for (const auto &c : split(arg(2)))
			classes.push_back(num(c.c_str()));
		HA_LOGMESSAGE_FILTER flt{names.data(), static_cast<int>(names.size()), classes.data(),
					 static_cast<int>(classes.size())};
		// An unlikely start value, so that a count the call did not store stands out.
		int count = -7;
		if (f == "logcount") {
			rc(HAReadLogTotalCount(&flt, &count));
			std::printf("count=%d\n", count);
			return 0;
		}
		// A non-null start value makes it visible whether the call sets the pointer itself, even
		// when there are no rows: "null" is 1 only if the call stored a null.
		HA_LOGMESSAGE *rows = reinterpret_cast<HA_LOGMESSAGE *>(&count); // must be replaced
		rc(HALogMessageRead(&flt, &rows, &count, num(arg(3)), num(arg(4))));
		std::printf("count=%d\nnull=%d\n", count, rows == nullptr);
		for (int i = 0; rows && i < count; i++)
			std::printf("row%d=%s|%s|%s|%s|%s|%s\n", i, rows[i].HostName, rows[i].LogType, rows[i].LogClass,
				    rows[i].User, rows[i].Event, rows[i].Datetime);
		// The start value points at a local variable and must not reach free. Otherwise the rows
		// belong to the caller, and freeing null does nothing.
		if (rows != reinterpret_cast<HA_LOGMESSAGE *>(&count))
			std::free(rows);
		return 0;
	}
	// The message goes to stderr, which the fixture shows when the exit status is not 0, so a
	// misspelt name in a case fails with its reason.
	std::fprintf(stderr, "hacore_call: unknown function %s\n", f.c_str());
	return 2;
}
