// One record per service of the configuration backup, kept in the service's own source and
// registered there with CONFBKP_SERVICE. Everything that walks the services reads the records:
// the routine table grgConfbkpRoutine, the restore's import order and its port check, and the
// option tree. Adding a service is one source with its functions and its record.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_export.h"
#include "vexobackup/confbkp_util.h"
#include "vexobackup/restore_option.hpp"

namespace vexo::confbkp {

// Appends the ports that restoring the service would open. 0 or -1.
typedef int (*PORT_READER)(VEXO_CONFBKP *pConfbkp, CONFBKP_PORT **ppList);

// Restores the shared folders: all of the backup's (all non-zero) or those of the list. 0 or -1.
typedef int (*SHARE_IMPORT)(VEXO_CONFBKP *pConfbkp, int all, const VLIBSZLIST *pShareList);

// The place of a service in the option tree.
enum class TreeGroup {
	None,      // not shown: a restore adds it with the account services
	Accounts,  // the users, groups and shared folders
	Directory, // the one directory service node: the first of them the platform supports
	Data,      // "confbackup:confbkp_data_service"
	Other,     // "confbackup:confbkp_other"
};

struct ConfbkpService {
	const char *key;         // the service's key in backup and restore selections
	const char *text;        // its label in progress and in the option tree
	// Ranks order the services: the lower first, 0 for none. They step by 10 so that a new
	// service takes a place between two others without renumbering them.
	int rank = 0; // its row in grgConfbkpRoutine; the tree shows a group's services in this order
	CONFBKP_FUNC exportFn = nullptr;
	CONFBKP_FUNC importFn = nullptr; // null: the import driver restores it itself (shareImport)
	unsigned logEvent = 0;           // system log event when its import fails
	// Its step in the restore's import; 0: not imported there (the directory services, which
	// the restore's first step imports).
	int importRank = 0;
	// The shared folders' import, run with the restore's share list: in the step also when the
	// service is not selected but the list is not empty, and shown in the tree only when the
	// tree shows shares.
	SHARE_IMPORT shareImport = nullptr;
	TreeGroup tree = TreeGroup::None;
	VEXO::Backup::ServiceListFunc list = nullptr; // its summary in the tree; null: none
	// Platform support keys (VLIBCSupportGet) the service needs, all of them, in the tree and in
	// the import; unused ones null.
	std::array<const char *, 2> support{};
	// The ports its restore would open, checked before anything is stopped: read in portRank
	// order when the service is selected; portReaderName names it in its failure line.
	int portRank = 0;
	PORT_READER portReader = nullptr;
	const char *portReaderName = nullptr;
};

// Registers the record var (a constant ConfbkpService of the source). The registry is constant
// data gathered by the linker, complete before any code runs; the entry is kept even where
// nothing names it.
#define CONFBKP_SERVICE(var)                                                                          \
	[[gnu::used, gnu::retain, gnu::section("confbkp_services")]] const ::vexo::confbkp::ConfbkpService \
		*const var##_entry = &var

using Services = std::span<const ConfbkpService *const>;
using ServiceOrder = std::vector<const ConfbkpService *>;

// The registered services in the order of grgConfbkpRoutine.
Services services();

// Derived orders of a list of services (the registered ones, or a test's).
ServiceOrder import_order(Services all); // by importRank, those with one
ServiceOrder port_order(Services all);   // by portRank, those with a port reader
// The service of key, or null.
const ConfbkpService *service_find(Services all, const char *key);
// Whether the platform has every support key of the service.
bool service_supported(const ConfbkpService &service);
// The directory service the restore's first step imports and the tree shows: the first of the
// directory group the platform supports. Null when there is none.
const ConfbkpService *directory_service(Services all);

} // namespace vexo::confbkp
