// The program goes with both system libraries: the core, whose banner it prints, and the
// cluster core, although it takes only constants from its header.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "testkit/run.hpp"

namespace vexo::test::tools {

namespace {

TEST(HaconstLinking, NeedsTheCoreAndTheClusterCoreLibraries)
{
	const testkit::RunResult r = testkit::run_program({"readelf", "-d", HACONST_FILE});
	ASSERT_EQ(r.status, 0) << r.err;
	std::set<std::string> needed;
	for (size_t at = 0; at < r.out.size();) {
		size_t eol = r.out.find('\n', at);
		if (eol == std::string::npos)
			eol = r.out.size();
		const std::string l = r.out.substr(at, eol - at);
		at = eol + 1;
		const size_t open = l.find("(NEEDED)") != std::string::npos ? l.find('[') : std::string::npos;
		if (open != std::string::npos)
			needed.insert(l.substr(open + 1, l.find(']') - open - 1));
	}
	EXPECT_TRUE(needed.count("libvexocore.so")) << "libvexocore.so not needed";
	EXPECT_TRUE(needed.count("libvexohacore.so")) << "libvexohacore.so not needed";
}

} // namespace

} // namespace vexo::test::tools
