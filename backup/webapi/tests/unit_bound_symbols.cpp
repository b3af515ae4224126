// The module opened as the web API host opens it, with every reference resolved at once, in a
// process that holds our libraries and the platform's: each name the module leaves undefined and
// one of those libraries defines is defined by exactly that one, the names it binds from us come
// from the library that owns them, and none of the module's own exports hides one of ours.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bound_names.hpp"

namespace vexo::test::backupapi {

namespace {

// Our libraries and the platform's, by file name; the emulator's preloads are neither.
const std::set<std::string> kOurs = {"libvexocore.so", "libvexosdk.so", "libvexoscheduler.so",
				     "libvexohacore.so"};
const std::set<std::string> kPlatform = {"libvexoos.so", "libwebapi.so", "libkyrtask.so", "libvexobackup.so"};

std::string base_name(const std::string &path)
{
	const auto slash = path.rfind('/');
	return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The dynamic symbols of a file as nm lists them: defined ones, or undefined strong ones.
std::set<std::string> dynamic_names(const std::string &path, bool defined)
{
	const std::string cmd = "nm -D " + std::string(defined ? "--defined-only" : "--undefined-only") +
				" '" + path + "'";
	std::set<std::string> names;
	std::FILE *p = ::popen(cmd.c_str(), "r");
	if (!p)
		return names;
	char line[1024];
	while (std::fgets(line, sizeof line, p)) {
		char a[64], b[64], c[900];
		std::string type, name;
		if (std::sscanf(line, "%63s %63s %899s", a, b, c) == 3) {
			type = b;
			name = c;
		} else if (std::sscanf(line, "%63s %899s", a, c) == 2) {
			type = a;
			name = c;
		} else {
			continue;
		}
		if (!defined && type != "U")
			continue; // weak references may stay unresolved
		if (defined && (type == "A" || type == "U"))
			continue;
		const auto at = name.find('@');
		names.insert(at == std::string::npos ? name : name.substr(0, at));
	}
	::pclose(p);
	return names;
}

int collect(dl_phdr_info *info, size_t, void *data)
{
	if (info->dlpi_name && *info->dlpi_name)
		static_cast<std::vector<std::string> *>(data)->push_back(info->dlpi_name);
	return 0;
}

TEST(BoundSymbols, ModuleOpensAtOnceAndEachReferenceHasOneOwner)
{
	void *lib = ::dlopen(BACKUPAPI_SO, RTLD_NOW | RTLD_LOCAL);
	ASSERT_NE(lib, nullptr) << ::dlerror();
	std::vector<std::string> loaded;
	::dl_iterate_phdr(collect, &loaded);

	// The defined names of every loaded library of ours or of the platform.
	std::map<std::string, std::set<std::string>> defines;
	for (const std::string &path : loaded) {
		const std::string name = base_name(path);
		if (kOurs.count(name) || kPlatform.count(name))
			defines[name] = dynamic_names(path, true);
	}
	for (const char *needed : {"libvexocore.so", "libvexosdk.so", "libwebapi.so"})
		EXPECT_EQ(defines.count(needed), 1u) << needed << " is not loaded with the module";

	std::map<std::string, std::string> bound;
	for (const BoundName &b : bound_names())
		bound[b.name] = std::string("lib") + b.library + ".so";

	const std::set<std::string> undefined = dynamic_names(BACKUPAPI_SO, false);
	ASSERT_FALSE(undefined.empty());
	std::map<std::string, int> per_library;
	for (const std::string &sym : undefined) {
		std::vector<std::string> owners;
		for (const auto &[name, names] : defines)
			if (names.count(sym))
				owners.push_back(name);
		EXPECT_LE(owners.size(), 1u) << sym << " is defined by more than one of our libraries";
		const auto b = bound.find(sym);
		if (b != bound.end()) {
			ASSERT_EQ(owners.size(), 1u) << sym << " is bound but none of our libraries defines it";
			EXPECT_EQ(owners[0], b->second) << sym;
		}
		if (!owners.empty())
			++per_library[owners[0]];
	}
	for (const auto &[name, n] : per_library)
		std::printf("%s resolves %d of the module's references\n", name.c_str(), n);

	// No export of the module shadows a name of ours or of the platform.
	for (const std::string &sym : dynamic_names(BACKUPAPI_SO, true))
		for (const auto &[name, names] : defines)
			EXPECT_EQ(names.count(sym), 0u) << sym << " is exported by the module and by " << name;
	::dlclose(lib);
}

} // namespace

} // namespace vexo::test::backupapi
