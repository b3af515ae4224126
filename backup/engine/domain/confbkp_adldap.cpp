// The row "workgroup_domain_ldap": the membership and the LDAP client together, restored in the
// order that keeps a domain and a directory from being bound at once.
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_domain.h"
#include "vexosdk/log.h"
#include "service_record.hpp"

namespace {

// Joins the two directory services into one row that is saved, restored and listed together. The
// export writes the membership and then the LDAP client. The import reads both flags from the
// backup, puts domain_step and ldap_step in an order that depends on them, and stops at the first
// negative result. Two further functions tell whether the restore of this row would bring a domain
// or an LDAP binding.
int domain_step(VEXO_CONFBKP *ctx)
{
	confbkp_message(3, "%s:%d CONFBKP_AD IMPORT!", VEXO_SRC_FILE, __LINE__);
	const int rc = VEXOConfbkpADImport(ctx);
	if (rc == 0)
		return 0;
	CONFBKP_ERR("Failed to VEXOConfbkpADImport!");
	// Passed on as a negative result, which keeps the following step from running on a backup
	// whose record could not be read.
	if (rc == -3)
		return -3;
	// A failed join or leave is written to the event log; the restore goes on.
	VEXOLogSet1(5, 3, rc == -2 ? 0x12100117 : 0x12100118, "", "", "", "");
	return 0;
}

// Returns 0 even after a failure, so it never stops the steps.
int ldap_step(VEXO_CONFBKP *ctx)
{
	confbkp_message(3, "%s:%d CONFBKP_LDAP IMPORT!", VEXO_SRC_FILE, __LINE__);
	if (VEXOConfbkpLDAPImport(ctx) != 0) {
		CONFBKP_ERR("Failed to VEXOConfbkpLDAPImport!");
		VEXOLogSet1(5, 3, 0x12100119, "", "", "", "");
	}
	return 0;
}

} // namespace

extern "C" int VEXOConfbkpAdLdapExport(VEXO_CONFBKP *pConfbkp)
{
	if (VEXOConfbkpADExport(pConfbkp) != 0) {
		CONFBKP_ERR("VEXOConfbkpADExport() failed");
		return -1;
	}
	if (VEXOConfbkpLDAPExport(pConfbkp) != 0) {
		CONFBKP_ERR("VEXOConfbkpLDAPExport() failed");
		return -1;
	}
	return 0;
}

// With domain 1 and LDAP 0 the LDAP step runs first, so the client's off state is applied before
// the join. With domain 0 and LDAP 1 the membership is settled first, then LDAP is bound.
extern "C" int VEXOConfbkpAdLdapImport(VEXO_CONFBKP *pConfbkp)
{
	return vexo::guard(-1, [&] {
		const int domain = CheckBkpWorkgroupOrDomain(pConfbkp);
		const int ldap = CheckBkpLdap(pConfbkp);
		int (*steps[2])(VEXO_CONFBKP *) = {nullptr, nullptr};
		if (domain == 1 && ldap == 0) {
			steps[0] = ldap_step;
			steps[1] = domain_step;
		} else if (domain == 0) {
			// An unreadable membership record also arrives here as 0; domain_step then gets -3 and
			// ends the import.
			steps[0] = domain_step;
			steps[1] = ldap_step;
		} else {
			// Reached when both flags are 1, or when a stored flag is neither 0 nor 1. No step has
			// run yet.
			CONFBKP_ERR("Wrong conf with doamin=[%d], ldap=[%d]", domain, ldap);
			return -1;
		}
		for (auto step : steps) {
			const int rc = step(pConfbkp);
			if (rc < 0)
				return rc;
		}
		return 0;
	});
}

extern "C" int ConfBkpIsRstDomain(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp)
		return 0;
	return ConfBkpIsRstService(pConfbkp, "workgroup_domain_ldap") == 1 && CheckBkpWorkgroupOrDomain(pConfbkp) == 1
		       ? 1
		       : 0;
}

extern "C" int ConfBkpIsRstLdap(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp)
		return 0;
	return ConfBkpIsRstService(pConfbkp, "workgroup_domain_ldap") == 1 && CheckBkpLdap(pConfbkp) == 1 ? 1 : 0;
}

namespace {

constexpr vexo::confbkp::ConfbkpService kDomainLdap = {
	.key = "workgroup_domain_ldap",
	.text = "confbackup:confbkp_domain_ldap",
	.rank = 70,
	.exportFn = VEXOConfbkpAdLdapExport,
	.importFn = VEXOConfbkpAdLdapImport,
	.logEvent = 0x1210012b,
	.tree = vexo::confbkp::TreeGroup::Directory,
	.list = VEXO::Backup::VEXOConfbkpAdLdapList,
	.support = {"supportdomain", "supportldap"},
};
CONFBKP_SERVICE(kDomainLdap);

} // namespace
