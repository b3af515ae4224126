// The module as the framework loads it: exactly its entry, its table and its handlers are
// exported, the entry gives the table, every row names the right handler, and a row keeps its
// four-word layout (on the 32-bit target too).
#include <gtest/gtest.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <utility>

#include "api_rows.hpp"
#include "engine_exports.hpp"
#include "webapi/webapi.hpp"

namespace vexo::test::backupapi {

namespace {

const std::string kSignature = "(VEXO::APIRequest*, VEXO::APIResponse*)";

std::set<std::string> expected_exports()
{
	std::set<std::string> names = {"GetAPITable", "gTable"};
	for (const ApiRow &row : api_rows())
		names.insert(row.handler + kSignature);
	for (const EngineExport &e : engine_exports())
		if (e.landed)
			names.insert(e.name);
	return names;
}

std::string demangle(const char *name)
{
	int status = 0;
	std::unique_ptr<char, decltype(&std::free)> out(abi::__cxa_demangle(name, nullptr, nullptr, &status),
							&std::free);
	return status == 0 ? std::string(out.get()) : std::string(name);
}

class BackupApiModule : public ::testing::Test {
protected:
	void SetUp() override
	{
		lib_ = ::dlopen(BACKUPAPI_SO, RTLD_NOW | RTLD_LOCAL);
		ASSERT_NE(lib_, nullptr) << ::dlerror();
	}
	void TearDown() override
	{
		if (lib_)
			::dlclose(lib_);
	}
	void *lib_ = nullptr;
};

TEST(BackupApiRow, IsFourMachineWordsInOrder)
{
	EXPECT_EQ(sizeof(WEBAPI_ENTRY), 4 * sizeof(void *));
	EXPECT_EQ(offsetof(WEBAPI_ENTRY, szAPI), 0u);
	EXPECT_EQ(offsetof(WEBAPI_ENTRY, version), sizeof(void *));
	EXPECT_EQ(offsetof(WEBAPI_ENTRY, szMethod), 2 * sizeof(void *));
	EXPECT_EQ(offsetof(WEBAPI_ENTRY, handler), 3 * sizeof(void *));
	EXPECT_EQ(sizeof(WEBAPI_ENTRY::version), 4u);
}

TEST(BackupApiLibrary, DefinesExactlyItsEntryTableAndHandlers)
{
	const std::string cmd = std::string("nm -D -C --defined-only '") + BACKUPAPI_SO + "'";
	std::FILE *p = ::popen(cmd.c_str(), "r");
	ASSERT_NE(p, nullptr);
	// Weak definitions ("W", "V") are the compiler's copies of inline members, which an
	// unoptimised build emits: they are not part of what the module defines.
	std::set<std::string> defined, weak;
	char line[1024];
	while (std::fgets(line, sizeof line, p)) {
		char addr[64], type[8], name[900];
		if (std::sscanf(line, "%63s %7s %899[^\n]", addr, type, name) == 3)
			(std::strcmp(type, "W") == 0 || std::strcmp(type, "V") == 0 ? weak : defined).insert(name);
	}
	ASSERT_EQ(::pclose(p), 0);
	const std::set<std::string> expected = expected_exports();
	for (const std::string &name : expected)
		EXPECT_TRUE(defined.count(name) || weak.count(name)) << "not exported: " << name;
	for (const std::string &name : defined)
		EXPECT_TRUE(expected.count(name)) << "exported but not expected: " << name;
}

// The engine's C names resolve through dlsym; the names its callers bind that have not landed
// yet are not there.
TEST_F(BackupApiModule, FindsEveryEngineNameAndNoneThatHasNotLanded)
{
	for (const EngineExport &e : engine_exports()) {
		if (e.name.find_first_of(":*") != std::string::npos)
			continue; // a C++ name or a family: the symbol table check above covers it
		EXPECT_EQ(::dlsym(lib_, e.name.c_str()) != nullptr, e.landed) << e.name;
	}
}

TEST_F(BackupApiModule, NeedsTheLibrariesItBindsByName)
{
	link_map *map = nullptr;
	ASSERT_EQ(::dlinfo(lib_, RTLD_DI_LINKMAP, &map), 0);
	const char *strtab = nullptr;
	for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d)
		if (d->d_tag == DT_STRTAB) // relocated by the loader, or still relative where it is read only
			strtab = reinterpret_cast<const char *>(d->d_un.d_ptr < map->l_addr ? d->d_un.d_ptr + map->l_addr
											      : d->d_un.d_ptr);
	ASSERT_NE(strtab, nullptr);
	std::set<std::string> needed;
	for (const ElfW(Dyn) *d = map->l_ld; d->d_tag != DT_NULL; ++d)
		if (d->d_tag == DT_NEEDED)
			needed.insert(strtab + d->d_un.d_val);
	for (const char *lib : {"libvexocore.so", "libvexosdk.so", "libvexoos.so", "libwebapi.so"})
		EXPECT_EQ(needed.count(lib), 1u) << lib;
}

TEST_F(BackupApiModule, TheEntryGivesTheTableOnEveryCall)
{
	auto get_table = reinterpret_cast<WEBAPI_GET_TABLE>(::dlsym(lib_, "GetAPITable"));
	ASSERT_NE(get_table, nullptr);
	const void *table = ::dlsym(lib_, "gTable");
	ASSERT_NE(table, nullptr);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(static_cast<const void *>(get_table()), table);
}

TEST_F(BackupApiModule, EveryRowNamesItsApiVersionMethodAndHandler)
{
	const auto *rows = static_cast<const WEBAPI_ENTRY *>(::dlsym(lib_, "gTable"));
	ASSERT_NE(rows, nullptr);
	const auto &expected = api_rows();
	ASSERT_EQ(expected.size(), 77u);
	std::set<std::string> apis, handlers;
	std::set<std::pair<std::string, int>> versions;
	for (std::size_t i = 0; i < expected.size(); ++i) {
		const WEBAPI_ENTRY &row = rows[i];
		const ApiRow &want = expected[i];
		ASSERT_NE(row.szAPI, nullptr) << "row " << i + 1;
		ASSERT_NE(row.szMethod, nullptr) << "row " << i + 1;
		EXPECT_EQ(std::string(row.szAPI), "VEXO.Backup." + want.api) << "row " << i + 1;
		EXPECT_EQ(row.version, want.version) << "row " << i + 1;
		EXPECT_EQ(std::string(row.szMethod), want.method) << "row " << i + 1;
		Dl_info info = {};
		ASSERT_NE(::dladdr(reinterpret_cast<void *>(row.handler), &info), 0) << "row " << i + 1;
		ASSERT_NE(info.dli_sname, nullptr) << "row " << i + 1;
		EXPECT_EQ(demangle(info.dli_sname), want.handler + kSignature) << "row " << i + 1;
		// The handler is exported under that name and is this very function.
		EXPECT_EQ(::dlsym(lib_, info.dli_sname), reinterpret_cast<void *>(row.handler)) << "row " << i + 1;
		apis.insert(row.szAPI);
		versions.insert({row.szAPI, row.version});
		handlers.insert(want.handler);
	}
	const WEBAPI_ENTRY &end = rows[77];
	EXPECT_EQ(end.szAPI, nullptr);
	EXPECT_EQ(end.version, 0);
	EXPECT_EQ(end.szMethod, nullptr);
	EXPECT_EQ(end.handler, nullptr);
	EXPECT_EQ(apis.size(), 27u);
	EXPECT_EQ(versions.size(), 32u);
	EXPECT_EQ(handlers.size(), 76u);
	// Both "mysql_check" rows reach one handler; the two "list" versions of Config.Restore do not.
	EXPECT_EQ(rows[55].handler, rows[60].handler);
	EXPECT_NE(rows[67].handler, rows[68].handler);
}

} // namespace

} // namespace vexo::test::backupapi
