// Shared internals of the firewall family: the built-in service table and its port getters,
// and the services text of a rule.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "service_port/service_conf_internal.h"
#include "vexosdk/firewall.h"

namespace vexo::fw {

// Fills *ppList with the service's port texts: 0 with a list, 0 without one (the service is
// then left out), or -1.
using PortGetter = int (*)(VLIBSZLIST **ppList);

struct UiRef {
	const char *section;
	const char *key;
};

struct PortSpec {
	int used;
	int protocol;
	const char *ports; // fixed "p,p,..." or nullptr
	PortGetter getter; // or nullptr
};

// One built-in firewall service.
struct ServiceDesc {
	const char *id;
	const char *supportKey; // of "/etc.defaults/vexoinfo.conf", or nullptr
	int supportedDefault;
	int portForward;
	UiRef desc;
	UiRef title;
	PortSpec src;
	PortSpec dst;
};

// The built-in services, in table order, ended by a row whose id is null.
extern const ServiceDesc kServiceTable[];

using ServiceListPtr = std::unique_ptr<VEXO_FW_SERVICE, vexo::service::Releaser<VEXOFwServiceListFree>>;

// A services text "SYS:a,b:dest" taken apart. Plain texts (without "SYS:" or "RESERVED:") have
// no prefix and are not taken apart.
struct ServicesText {
	std::string prefix; // "SYS:", "RESERVED:" or empty
	std::vector<std::string> ids;
	std::string suffix; // ":dest", ":src" or empty
};
ServicesText split_services(const std::string &text);

// The services text with only the ids that name a service of the list; "" when none is left.
std::string filter_services(const std::string &text, VEXO_FW_SERVICE *services);

} // namespace vexo::fw
