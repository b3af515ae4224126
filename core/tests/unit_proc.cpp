// Process functions that need no fixed path: the shell escape and the liveness check.
#include <gtest/gtest.h>

#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "vexocore/error.h"
#include "vexocore/proc.h"

namespace vexo::test::core {

namespace {

TEST(ProcArgEscape, PutsABackslashBeforeEveryCharacter)
{
	const struct {
		const char *src;
		int cb;
		int want, code;
		const char *out;
	} cases[] = {
		{"a b", 7, 0, 0, "\\a\\ \\b"},
		{"a b", 6, -1, VLIBC_ERR_BUF_TOO_SMALL, "\\a\\ "}, // terminated where it stopped
		{"'$(x)\"", 13, 0, 0, "\\'\\$\\(\\x\\)\\\""},
		{"", 1, 0, 0, ""},
		{"x", 2, -1, VLIBC_ERR_BUF_TOO_SMALL, ""},
	};
	for (auto &k : cases) {
		SCOPED_TRACE(std::string(k.src) + " in " + std::to_string(k.cb));
		char buf[32];
		std::fill(std::begin(buf), std::end(buf), '#');
		VLIBCErrSet(0);
		EXPECT_EQ(VLIBCProcArgEscape(k.src, buf, k.cb), k.want);
		EXPECT_EQ(VLIBCErrGet(), k.code);
		EXPECT_STREQ(buf, k.out);
		EXPECT_EQ(buf[k.cb], '#'); // nothing past the buffer
	}
	char buf[4] = "##";
	EXPECT_EQ(VLIBCProcArgEscape("a", buf, 0), -1);
	EXPECT_EQ(buf[0], '#');
	EXPECT_EQ(VLIBCProcArgEscape(nullptr, buf, 4), -1);
	EXPECT_EQ(VLIBCErrGet(), VLIBC_ERR_BAD_PARAM);
}

TEST(ProcAlive, IsOneForALiveProcessOnly)
{
	EXPECT_EQ(VLIBCProcAlive(::getpid()), 1);
	const pid_t gone = ::fork();
	if (gone == 0)
		::_exit(0);
	::waitpid(gone, nullptr, 0);
	EXPECT_EQ(VLIBCProcAlive(gone), 0);
	// 0 and negative numbers name process groups, not a process.
	EXPECT_EQ(VLIBCProcAlive(0), 0);
	EXPECT_EQ(VLIBCProcAlive(-1), 0);
}

} // namespace

} // namespace vexo::test::core
