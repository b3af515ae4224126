// The upgrade's version record: any text as its "VERSION" file. It is accepted only with every
// field a decimal number, a build number and a version of at least 1.0; the version is then
// major * 100 + minor % 100. A refused record says why with the upgrade record's or model's code.
#include <cstring>

#include "harness.hpp"
#include "exit_code.h"
#include "version.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	const std::string dir = fuzz::scratch();
	fuzz::put_file(dir + "/VERSION", std::string_view(reinterpret_cast<const char *>(data), size));
	UPDT_PATCH_VERSION v;
	int code = 0;
	const int r = UPDTGetPatchVersion(dir.c_str(), &v, &code);
	if (r != 0) {
		FUZZ_CHECK(r == -1 && (code == updt::kExitUpgradeRecord || code == updt::kExitUpgradeModel));
		return 0;
	}
	FUZZ_CHECK(size > 0 && strnlen(v.unique, sizeof v.unique) < sizeof v.unique);
	FUZZ_CHECK(v.buildnumber != 0 && v.version >= 100);
	FUZZ_CHECK(static_cast<int64_t>(v.version) == int64_t{v.majorversion} * 100 + v.minorversion % 100);
	return 0;
}
