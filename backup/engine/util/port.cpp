/*
 * Appends a port with its own copy of the service name to the end of a linked list, so entries
 * keep the order of the calls and duplicates stay.
 */
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "util/util.hpp"

extern "C" int ConfbkpPortSet(CONFBKP_PORT **ppList, int port, const char *szService)
{
	VCHECK_ARG(ppList != nullptr && szService != nullptr, -1);
	auto *node = static_cast<CONFBKP_PORT *>(std::calloc(1, sizeof(CONFBKP_PORT)));
	if (!node || !(node->szService = ::strdup(szService))) {
		CONFBKP_ERR("calloc() failed, err=[%d/%m]", errno);
		VERR(VLIBC_ERR_NO_MEMORY);
		std::free(node);
		return -1;
	}
	node->port = port;
	CONFBKP_PORT **tail = ppList;
	while (*tail)
		tail = &(*tail)->next;
	*tail = node;
	return 0;
}
