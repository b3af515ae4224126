// Fixtures of the service tests inside an appliance root: the default configuration folder and
// string lists that free themselves.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

#include "disk_fixture.hpp"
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

} // namespace vexo::test::sdk
