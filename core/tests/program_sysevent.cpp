// Init-system events: the argument vectors "/sbin/initctl" gets, in an appliance root where it
// is a fake program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/sandbox.hpp"
#include "vexocore/error.h"
#include "vexocore/szhash.h"
#include "vexocore/sysevent.h"

namespace vexo::test::core {

namespace {

using Args = std::vector<std::string>;

// The keys of a hash built from pairs, in slot order.
Args slot_order(const Args &pairs)
{
	VLIBSZHASH *pHash = VLIBCSzHashAlloc(0);
	for (auto &p : pairs)
		VLIBCSzHashSetValue(&pHash, p.substr(0, p.find('=')).c_str(), p.substr(p.find('=') + 1).c_str());
	VLIBSZLIST *pList = VLIBCSzListAlloc(0);
	VLIBCSzHashEnumKey(pHash, &pList);
	Args keys;
	for (int i = 0; i < pList->nItem; i++)
		keys.emplace_back(VLIBCSzListGet(pList, i));
	VLIBCSzListFree(pList);
	VLIBCSzHashFree(pHash);
	return keys;
}

TEST(SyseventEmit, RunsInitctlWithTheEventAndItsPairs)
{
	const std::string longValue(5000, 'v');
	// Keys whose slot order is not their order of insertion.
	const Args service = {"SERVICE_NAME=smbd", "SERVICE_ACTION=start", "A=1"};
	const Args order = slot_order(service);
	ASSERT_NE(order, (Args{"SERVICE_NAME", "SERVICE_ACTION", "A"}));
	Args serviceArgs = {"emit", "vexo.service.action"};
	for (auto &k : order)
		for (auto &p : service)
			if (p.rfind(k + "=", 0) == 0)
				serviceArgs.push_back(p);

	const struct {
		const char *name;
		Args call; // helper arguments after "emit"
		Args want;
	} cases[] = {
		{"no pairs, not waiting", {"net-up", "0"}, {"emit", "--no-wait", "net-up"}},
		{"one pair, waiting", {"net-up", "1", "IFACE=eth0"}, {"emit", "net-up", "IFACE=eth0"}},
		{"slot order", {"vexo.service.action", "1", service[0], service[1], service[2]}, serviceArgs},
		{"outside text is one argument", {"net-up", "0", "IFACE=$(touch /tmp/pwned); eth0"},
		 {"emit", "--no-wait", "net-up", "IFACE=$(touch /tmp/pwned); eth0"}},
		{"a pair is cut to 4091 characters", {"x", "1", "KEY=" + longValue},
		 {"emit", "x", "KEY=" + longValue.substr(0, 4087)}},
	};
	for (auto &c : cases) {
		testkit::Sandbox sb;
		auto &initctl = sb.fake("/sbin/initctl");
		Args argv = {CALL_HELPER, "emit"};
		argv.insert(argv.end(), c.call.begin(), c.call.end());
		auto r = sb.run(argv);
		EXPECT_EQ(r.out, "emit=0\n") << c.name << r.err;
		auto calls = initctl.calls();
		ASSERT_EQ(calls.size(), 1u) << c.name;
		EXPECT_EQ(calls[0].argv, c.want) << c.name;
		EXPECT_FALSE(sb.exists("/tmp/pwned")) << c.name;
	}
}

TEST(SyseventEmit, WaitsForInitctlAndIgnoresItsStatus)
{
	testkit::Sandbox sb;
	sb.fake("/sbin/initctl").script("sleep 0.3; : > /tmp/ended; exit 3\n");
	sb.env("H", CALL_HELPER);
	// Even with "--no-wait" the call returns only once initctl has ended.
	auto r = sb.run({"/bin/sh", "-c", "$H emit net-up 0 && test -e /tmp/ended && echo ended"});
	EXPECT_EQ(r.out, "emit=0\nended\n") << r.err;
}

TEST(SyseventEmit, NeedsAnEvent)
{
	VLIBCErrSet(0);
	EXPECT_EQ(VEXOSyseventEmit(nullptr, nullptr, 1), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

} // namespace

} // namespace vexo::test::core
