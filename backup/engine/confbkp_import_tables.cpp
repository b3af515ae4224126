// What the import driver runs on. The services whose restore opens ports, in the order the
// ports are collected: "ftp", "webdav", "webservice", "netbkp"; each row lands with its
// service's reader.
#include "import_int.hpp"

namespace vexo::confbkp {

const PortReader kPortReaders[] = {
	{nullptr, nullptr, nullptr},
};

const ImportTables kImportTables = {grgConfbkpRoutine, kPortReaders, nullptr};

} // namespace vexo::confbkp
