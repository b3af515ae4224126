// What the import driver runs on. The services whose restore opens ports, in the order the
// ports are collected: "ftp", "webdav", "webservice", "netbkp".
#include "import_int.hpp"
#include "vexobackup/confbkp_netservice.h"
#include "vexobackup/confbkp_share.h"

namespace vexo::confbkp {

const PortReader kPortReaders[] = {
	{"ftp", "VEXOConfbkpFTPPortGet", VEXOConfbkpFTPPortGet},
	{"webdav", "VEXOConfbkpWebDAVPortGet", VEXOConfbkpWebDAVPortGet},
	{"webservice", "VEXOConfbkpWebServicePortGet", VEXOConfbkpWebServicePortGet},
	{"netbkp", "VEXOConfbkpNetBkpPortGet", VEXOConfbkpNetBkpPortGet},
	{nullptr, nullptr, nullptr},
};

namespace {

int share_import(VEXO_CONFBKP *pConfbkp, int all, VLIBSZLIST *pShareList)
{
	return VEXOConfbkpShareImport(pConfbkp, all, pShareList);
}

} // namespace

const ImportTables kImportTables = {grgConfbkpRoutine, kPortReaders, share_import};

} // namespace vexo::confbkp
