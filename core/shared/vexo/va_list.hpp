// A variadic function's argument list, ended however the function leaves: an exported variadic
// function runs its body under the guard, and an exception must not skip va_end.
//
//   vexo::VaList args;
//   va_start(args.ap, format);
//   ... va_arg(args.ap, ...) ...
#pragma once

#include <cstdarg>

namespace vexo {

struct VaList {
	va_list ap;
	bool ended = false; // set after an early va_end

	VaList() = default;
	~VaList()
	{
		if (!ended)
			va_end(ap);
	}
	VaList(const VaList &) = delete;
	VaList &operator=(const VaList &) = delete;
};

} // namespace vexo
