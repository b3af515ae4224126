// Fixtures of the service tests inside an appliance root: the default configuration folder and
// string lists that free themselves.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "disk_fixture.hpp"
#include "testkit/inside.hpp"
#include "testkit/initctl_fake.hpp"
#include "testkit/kemu.hpp"
#include "vexocore/szlist.h"

namespace vexo::test::sdk {

inline const std::string kDefaults = "/usr/vexo/etc/vexoservice.d/";

struct ServiceList {
	VLIBSZLIST *p = VLIBCSzListAlloc(0);
	ServiceList(std::initializer_list<const char *> items = {})
	{
		for (auto *s : items)
			VLIBCSzListPush(&p, s);
	}
	~ServiceList() { VLIBCSzListFree(p); }
	ServiceList(const ServiceList &) = delete;
	ServiceList &operator=(const ServiceList &) = delete;
	std::vector<std::string> items() const
	{
		std::vector<std::string> out;
		for (int i = 0; i < p->nItem; ++i)
			out.emplace_back(p->pszItem[i]);
		return out;
	}
};

// initctl at /sbin/initctl; events go whole to the file "emits" (the stand-in knows none). The
// event is emitted with "emit" in the program-name slot, which a script does not see: any first
// word but a job verb is an event. Pauses take no time.
inline void engine_init()
{
	testkit::fake_programs({{"initctl", "case $1 in status|start|stop|reload) ;; *) echo \"emit $*\" >> "
						    "/.testkit/initctl/emits; echo \"emit $1\" >> /.testkit/initctl/calls; exit 0;; esac\n" +
						    testkit::kInitctlScript}},
			       "/usr/sbin");
	::mkdir("/etc/init", 0755);
	::mkdir("/.testkit/initctl", 0755);
	testkit::kemu_configure("sleep virtual\n");
}

// A service: its default file with the run key and jobs given, each job laid at its status.
inline void lay_service(const std::string &name, const std::string &autoStart, const std::vector<std::string> &jobs, const std::string &more = "",
	     const std::string &jobStatus = "stop/waiting")
{
	std::string list;
	for (auto &j : jobs) {
		list += (list.empty() ? "\"" : ", \"") + j + "\"";
		if (!testkit::exists("/.testkit/initctl/jobs/" + j))
			testkit::initctl_job(j, jobStatus);
	}
	lay(kDefaults + name + ".cfg", "{\"auto_start\": \"" + autoStart + "\", \"init_job_map\": {\"upstart\": [" + list + "]}" +
					       (more.empty() ? "" : ", " + more) + "}");
}

} // namespace vexo::test::sdk
