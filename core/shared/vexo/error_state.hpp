// The error state of one moment, to be put back after work whose own failures must not replace
// what the caller is to read from it.
#pragma once

#include "vexocore/error.h"

namespace vexo {

// The state as it stood when this was made; restore() puts it back. The state keeps the file
// name by pointer (the source files' names are static), so the pointer is what is kept.
struct ErrorState {
	int code = VLIBCErrGet();
	const char *file = VLIBCErrorGetFile();
	int line = VLIBCErrorGetLine();
	void restore() const { VLIBCErrSetEx(code, file, line); }
};

// The state of the caller, put back when the scope ends.
class KeepError {
public:
	KeepError() = default;
	~KeepError() { saved_.restore(); }
	KeepError(const KeepError &) = delete;
	KeepError &operator=(const KeepError &) = delete;

private:
	ErrorState saved_;
};

} // namespace vexo
