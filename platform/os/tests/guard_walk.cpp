// No exception leaves the stand-ins through their C interface: every exported function has a
// row, and each sample call, with its first, second, ... allocation failing, returns its
// failure value with the no-memory error (or succeeds). The journal folder exists, so every
// call also journals.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "testkit/alloc_walk_tests.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexoos/file.h"
#include "vexoos/str.h"
#include "vexoos/volume.h"

namespace vexo::test::platform {

namespace {

using testkit::alloc_walk::Sample;

VLIBSZLIST *g_list;

void lay_fixture()
{
	if (g_list)
		return;
	::mkdir("/var/lib", 0755);
	::mkdir("/var/lib/vexoos", 0755);
	::mkdir("/run/vexostorage", 0755);
	testkit::write_file("/run/vexostorage/volumetab", "/dev/md2 /volume1 normal none loc-internal cnr-internal\n");
	::mkdir("/volume1", 0755);
	testkit::write_file("/tmp/keys.conf", "min_length=\"8\"\nmixed_case=yes\n");
	g_list = VLIBCSzListAlloc(512);
	VLIBCSzListPush(&g_list, "amy");
	VLIBCSzListPush(&g_list, "bob");
}

std::vector<Sample> table()
{
	return {
		{"VLIBCStrJoin", [] {
			 char *out = nullptr;
			 return VLIBCStrJoin(g_list, ",", &out) == -1;
		 }},
		{"VEXOMountVolAllEnum", [] { return VEXOMountVolAllEnum(nullptr, VEXO_VOL_LOC_INTERNAL, 0) == nullptr; }},
		{"VEXOVolumeSupportLocGet", [] { return VEXOVolumeSupportLocGet() == -1; }},
		{"SzBase64EncodeBuffer", [] { return SzBase64EncodeBuffer("abc", 3) == nullptr; }},
		{"VEXOFileCopy", [] { return VEXOFileCopy("/run/vexostorage/volumetab", "/tmp/copy") == -1; }},
		{"VLIBCFileGetKeys", [] {
			 VLIBSZHASH *hash = nullptr;
			 return VLIBCFileGetKeys("/tmp/keys.conf", "=", &hash) == -1;
		 }},
		{"VEXOShareTmpPathGet", [] {
			 char buf[64];
			 return VEXOShareTmpPathGet("/volume1", buf, sizeof buf) == -1;
		 }},
	};
}

const testkit::alloc_walk::ErrorState kError{VLIBCErrGet, [] { VLIBCErrSet(0); }, VLIBC_ERR_NO_MEMORY};

TESTKIT_ALLOC_WALK_TESTS(OsGuard, VEXOOS_LIBRARY, table, lay_fixture, kError);

} // namespace

} // namespace vexo::test::platform
