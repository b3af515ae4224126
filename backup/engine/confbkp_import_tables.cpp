// What the import driver runs on. The services whose restore opens ports, in the order the
// ports are collected: "ftp", "webdav", "webservice", "netbkp".
#include "import_int.hpp"
#include "vexobackup/confbkp_netservice.h"

namespace vexo::confbkp {

const PortReader kPortReaders[] = {
	{"ftp", "VEXOConfbkpFTPPortGet", VEXOConfbkpFTPPortGet},
	{"webdav", "VEXOConfbkpWebDAVPortGet", VEXOConfbkpWebDAVPortGet},
	{"webservice", "VEXOConfbkpWebServicePortGet", VEXOConfbkpWebServicePortGet},
	{"netbkp", "VEXOConfbkpNetBkpPortGet", VEXOConfbkpNetBkpPortGet},
	{nullptr, nullptr, nullptr},
};

const ImportTables kImportTables = {grgConfbkpRoutine, kPortReaders, nullptr};

} // namespace vexo::confbkp
