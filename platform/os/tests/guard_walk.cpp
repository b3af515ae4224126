// No exception leaves the stand-ins through their C interface: every exported function has a
// row, and each sample call, with its first, second, ... allocation failing, returns its
// failure value with the no-memory error (or succeeds). The journal folder exists, so every
// call also journals.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "testkit/alloc_walk_tests.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexoos/file.h"
#include "vexoos/list.h"
#include "vexoos/service.h"
#include "vexoos/str.h"
#include "vexoos/volume.h"

namespace vexo::test::platform {

namespace {

using testkit::alloc_walk::Sample;

VLIBSZLIST *g_list;
VEXOMOUNTVOLINFO *g_volumes;
VLIBCDLIST *g_dlist;
VLIBCMRESULT *g_result;

void *copy_text(const void *item)
{
	return ::strdup(static_cast<const char *>(item));
}

void lay_fixture()
{
	if (g_list)
		return;
	::mkdir("/var/lib", 0755);
	::mkdir("/var/lib/vexoos", 0755);
	::mkdir("/var/lib/vexoos/service", 0755);
	::mkdir("/run/vexostorage", 0755);
	testkit::write_file("/run/vexostorage/volumetab", "/dev/md2 /volume1 normal none loc-internal cnr-internal\n");
	::mkdir("/volume1", 0755);
	testkit::write_file("/tmp/keys.conf", "min_length=\"8\"\nmixed_case=yes\n");
	g_list = VLIBCSzListAlloc(512);
	VLIBCSzListPush(&g_list, "amy");
	VLIBCSzListPush(&g_list, "bob");
	g_volumes = VEXOMountVolAllEnum(nullptr, 0xFF, 0);
	g_dlist = VLIBCDListAlloc(copy_text, std::free);
	VLIBCDListAppend(g_dlist, "first");
	g_result = VLIBCMResultAlloc();
	VLIBCMResultSet(g_result, "guest", 0);
	testkit::write_file("/var/lib/vexoos/service/3", "volume=\"/volume1\"\n");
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
		{"VEXOMountVolInfoSearch", [] {
			 const VEXOMOUNTVOL_CRITERIA c = {"/volume1", 0};
			 return VEXOMountVolInfoSearch(g_volumes, &c, nullptr) == -1;
		 }},
		{"VEXOMountVolInfoCount", [] { return VEXOMountVolInfoCount(g_volumes, 0) == -1; }},
		{"VEXOUnitTrans", [] { return VEXOUnitTrans(1048576, 1) < 0; }},
		{"VLIBCDListAlloc", [] { return VLIBCDListAlloc(copy_text, std::free) == nullptr; }},
		{"VLIBCDListAppend", [] { return VLIBCDListAppend(g_dlist, "rule") == -1; }},
		{"VLIBCDListForEach", [] { return VLIBCDListForEach(g_dlist, [](void *, void *) { return 0; }, nullptr) == -1; }},
		{"VLIBCDListFree", [] {
			 VLIBCDListFree(g_dlist);
			 return false;
		 }},
		{"VLIBCMResultAlloc", [] { return VLIBCMResultAlloc() == nullptr; }},
		{"VLIBCMResultSet", [] { return VLIBCMResultSet(g_result, "guest", 1) == -1; }},
		{"VLIBCMResultGet", [] {
			 int code = 0;
			 return VLIBCMResultGet(g_result, "guest", &code) == -1;
		 }},
		{"VLIBCMResultFree", [] {
			 VLIBCMResultFree(g_result);
			 return false;
		 }},
		{"VEXOServiceSettingGet", [] {
			 VEXO_SERVICE_SETTING s{};
			 return VEXOServiceSettingGet(3, &s) == -1;
		 }},
		{"VEXOServiceNewVolumeDecide", [] {
			 VEXO_SERVICE_SETTING s{};
			 char path[52];
			 return VEXOServiceNewVolumeDecide(&s, path, sizeof path) == -1;
		 }},
		{"VEXOServiceSet", [] { return VEXOServiceSet(3, "/volume1") == -1; }},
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
