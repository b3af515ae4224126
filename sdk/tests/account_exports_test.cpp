// The shared library exports every account, group and name-service function by name.
#include <gtest/gtest.h>

#include <dlfcn.h>

namespace {

// The names are looked up as strings at run time, so a function that is renamed or no longer
// exported still compiles here and shows up only as a failed lookup.
TEST(AccountExports, EveryNameResolves)
{
	// RTLD_NOW binds the library's undefined functions at load, so an unresolved one fails here
	// with dlerror's text instead of at a later call.
	void *lib = ::dlopen(VEXOSDK_SO, RTLD_NOW | RTLD_LOCAL);
	// This has to stop the test: on Linux a null handle equals RTLD_DEFAULT, and dlsym would
	// search the symbols already loaded.
	ASSERT_NE(nullptr, lib) << ::dlerror();
	// EXPECT carries on after a miss, so one run reports all the missing names.
	for (const char *name : {
		     "VEXOLDAPNssSet", "VEXOWinNssSwitch", "VEXOLDAPNssSwitch", "VEXOLDAPIsBinded",
		     "VEXOGetAuthType", "VEXOUserGet", "VEXOUserGetByUID", "VEXOUserFree", "VEXOUserGetFromDb",
		     "VEXOUserGetFromNss", "VEXOUserGetByUIDFromDb", "VEXOUserShadowGet", "VEXOUserAlloc",
		     "VEXOUserUnpackPasswd", "VEXOUserUnpackShadow", "VEXOUserUnpackSmbpasswd", "VEXOUserDbOpen",
		     "VEXOUserSecretDbOpen", "VEXOUserDbClose", "VEXOUserSecretDbClose", "VEXOUserDbOpenFromFiles",
		     "VEXOUserSecretDbOpenFromFiles", "VEXOUserDbGet", "VEXOUserDbCheckExist", "VEXOUserDbBuild",
		     "VEXOUserSecretDbBuild", "VEXODbBuildFromConf", "VEXOUserInsertShadow", "VEXOUserDbClearPassword",
		     "VEXOUserDbRebuild", "VEXOUserSecretDbRebuild", "VEXOUserDbCheckAndRebuild",
		     "VEXOUserSecretDbCheckAndRebuild", "VEXOUserDbHealthCheck", "VEXOUserDbSyncTimeCompare",
		     "VEXOUserDbSyncTimeSet", "VEXOUserSecretDbSyncTimeSet", "VEXOFileReplace", "VEXOGroupDbOpen",
		     "VEXOGroupDbOpenFromFiles", "VEXOGroupDbClose", "VEXOGroupDbRebuild", "VEXOGroupDbCheckAndRebuild",
		     "VEXOGroupDbBuild", "VEXOGroupDbSyncTimeSet", "VEXOGroupDbCheckExist", "VEXOGroupExtraAdminGet",
		     "VEXOGroupExtraAdminSet", "VLIBServiceTypeReload"})
		EXPECT_NE(nullptr, ::dlsym(lib, name)) << name;
	::dlclose(lib);
}

} // namespace
