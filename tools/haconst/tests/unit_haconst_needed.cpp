// The program goes with both system libraries: the core, whose banner it prints, and the
// cluster core, although it takes only constants from its header.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

TEST(HaconstLinking, NeedsTheCoreAndTheClusterCoreLibraries)
{
	const std::string cmd = std::string("readelf -d '") + HACONST_FILE + "'";
	std::FILE *p = ::popen(cmd.c_str(), "r");
	ASSERT_NE(p, nullptr);
	std::set<std::string> needed;
	char line[512];
	while (std::fgets(line, sizeof line, p)) {
		const std::string l = line;
		const size_t open = l.find("(NEEDED)") != std::string::npos ? l.find('[') : std::string::npos;
		if (open != std::string::npos)
			needed.insert(l.substr(open + 1, l.find(']') - open - 1));
	}
	ASSERT_EQ(::pclose(p), 0);
	EXPECT_TRUE(needed.count("libvexocore.so")) << "libvexocore.so not needed";
	EXPECT_TRUE(needed.count("libvexohacore.so")) << "libvexohacore.so not needed";
}

} // namespace
