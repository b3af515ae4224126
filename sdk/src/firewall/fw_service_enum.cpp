/*
 * Builds the list of firewall services from the built-in table and then from the service
 * configuration files. Each service is filled in completely before it is kept; one whose ports
 * can't be obtained is left out and the rest go on. Kept services are pushed at the head, so
 * configured ones stand before built-in ones. The return value is the number kept, and the caller
 * frees the list with VEXOFwServiceListFree.
 */
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "service_port/service_conf_internal.h"
#include "firewall_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"

namespace {

constexpr char kDefaults[] = "/etc.defaults/vexoinfo.conf";

VEXO_FW_SERVICE *new_service(const char *id)
{
	auto *svc = static_cast<VEXO_FW_SERVICE *>(std::calloc(1, sizeof(VEXO_FW_SERVICE)));
	if (!svc)
		throw std::bad_alloc();
	vexo::service::copy_field(svc->id, id);
	return svc;
}

// The ports of one direction of a built-in service; false leaves the service out.
bool table_ports(const vexo::fw::PortSpec &spec, VEXO_FW_SERVICE_PORTS &out, const char *dir, const char *id)
{
	out.protocol = spec.protocol;
	// Fixed ports win over a getter when a row has both.
	if (spec.ports) {
		if (VEXOFwServicePortsParse(spec.ports, &out.pList) != 0) {
			VLOG_ERR("Failed to parse %s ports in firewall services: %s", dir, id);
			return false;
		}
		return true;
	}
	if (!spec.getter) {
		VLOG_ERR("No specified %s ports in firewall services: %s", dir, id);
		return false;
	}
	if (spec.getter(&out.pList) < 0) {
		VLOG_ERR("Failed to enum %s ports in firewall services: %s", dir, id);
		return false;
	}
	// A getter that succeeds without ports leaves the service out too, but without a log line.
	return out.pList && out.pList->nItem > 0;
}

} // namespace

extern "C" int VEXOFwServiceEnum(VEXO_FW_SERVICE **ppList)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(ppList != nullptr, -1);
		vexo::fw::ServiceListPtr list;
		int count = 0;
		// Takes ownership of svc and puts it at the head. Table rows A, B followed by sections
		// read as C, D end up as D, C, B, A. VEXOFwServiceFind takes the first match, so a
		// configured service hides a built-in one with the same id, though both are counted.
		auto keep = [&](vexo::fw::ServiceListPtr &svc) {
			svc->next = list.release();
			list.reset(svc.release());
			count++;
		};
		for (const vexo::fw::ServiceDesc *row = vexo::fw::kServiceTable; row->id; ++row) {
			vexo::fw::ServiceListPtr svc(new_service(row->id));
			// With a support key the defaults file decides, by the value "yes"; supportedDefault
			// counts only for rows without a key.
			svc->supported = row->supportKey ? vexo::across([&] { return VLIBCFileCheckKeyValue(kDefaults, row->supportKey, "yes", 0); })
							 : row->supportedDefault;
			svc->portForward = row->portForward;
			vexo::service::copy_field(svc->titleSection, row->title.section);
			vexo::service::copy_field(svc->titleKey, row->title.key);
			vexo::service::copy_field(svc->descSection, row->desc.section);
			vexo::service::copy_field(svc->descKey, row->desc.key);
			// Leaving the loop body here frees the half-filled service along with any port list it
			// already has.
			if (row->src.used && !table_ports(row->src, svc->src, "src", row->id))
				continue;
			if (row->dst.used && !table_ports(row->dst, svc->dst, "dst", row->id))
				continue;
			keep(svc);
		}

		VEXO_SERVICE_CONF *raw = nullptr;
		VEXOServiceConfEnum(&raw, VEXO_SERVICE_CONF_LOC_SYSTEM | VEXO_SERVICE_CONF_LOC_LOCAL);
		std::unique_ptr<VEXO_SERVICE_CONF, decltype(&VEXOServiceConfFree)> confs(raw, VEXOServiceConfFree);
		// The files and their sections are held last read first; pushing them in reading order
		// keeps that order at the head of the result.
		std::vector<std::pair<const VEXO_SERVICE_CONF *, const VEXO_SERVICE_CONF_SECTION *>> read;
		for (const VEXO_SERVICE_CONF *conf = confs.get(); conf; conf = conf->next)
			for (const VEXO_SERVICE_CONF_SECTION *sec = conf->sections; sec; sec = sec->next)
				read.emplace_back(conf, sec);
		// Walks backwards because read starts with the section read last.
		for (auto it = read.rbegin(); it != read.rend(); ++it) {
			const VEXO_SERVICE_CONF *conf = it->first;
			const VEXO_SERVICE_CONF_SECTION *sec = it->second;
			vexo::fw::ServiceListPtr svc(new_service(sec->name));
			// Without a support key in its file, a configured service counts as supported.
			svc->supported = conf->supportKey[0] ? vexo::across([&] { return VLIBCFileCheckKeyValue(kDefaults, conf->supportKey, "yes", 0); }) : 1;
			svc->portForward = sec->portForward;
			vexo::service::copy_field(svc->titleSection, sec->titleSection);
			vexo::service::copy_field(svc->titleKey, sec->titleKey);
			vexo::service::copy_field(svc->title, sec->title);
			vexo::service::copy_field(svc->descSection, sec->descSection);
			vexo::service::copy_field(svc->descKey, sec->descKey);
			vexo::service::copy_field(svc->desc, sec->desc);
			// Source ports are optional, but a list that is present has to convert.
			if (sec->srcPorts && VEXOFwServicePortsFromList(sec->srcPorts, &svc->src) != 0) {
				VLOG_ERR("Failed to parse section [%s] src ports for firewall services, vexoerr=" VERR_FMT, sec->name,
					 VERR_ARGS);
				continue;
			}
			// Destination ports are required. When they are missing no call has failed, so an
			// error code is set for the log line to show.
			if (!sec->dstPorts || VEXOFwServicePortsFromList(sec->dstPorts, &svc->dst) != 0) {
				if (!sec->dstPorts)
					VERR(VLIBC_ERR_NOT_FOUND);
				VLOG_ERR("Failed to parse section [%s] dst ports for firewall services, vexoerr=" VERR_FMT, sec->name,
					 VERR_ARGS);
				continue;
			}
			keep(svc);
		}
		*ppList = list.release();
		return count;
	});
}
