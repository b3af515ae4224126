/*
 * First checks and body run under one guard; the process id taken beforehand keeps a fork that
 * returns through here from answering too.
 */
#include "handler.h"

#include <unistd.h>

#include "vexo/guard.hpp"

void WebApiEnter(const WebApiPolicy &policy, VEXO::APIRequest *request, VEXO::APIResponse *response, WebApiBody body,
		 const char *file, int line)
{
	const pid_t self = ::getpid();
	const bool survived = vexo::guard(
		false,
		[&] {
			if (WebApiFirstChecks(request, response, policy))
				body(request, response);
			return true;
		},
		file, line);
	if (!survived && ::getpid() == self)
		WebApiFail(response, policy.failure);
}
