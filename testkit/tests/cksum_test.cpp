// The stand-in of "cksum -o 3" against known values and against gzip's CRC of the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "testkit/crc32.hpp"
#include "testkit/sandbox.hpp"
#include "testkit/tempdir.hpp"

namespace vexo::test::kit {

namespace {

// What a command prints, and its exit status.
std::string output(const std::string &cmd, int *status = nullptr)
{
	std::string out;
	FILE *p = ::popen(cmd.c_str(), "r");
	char buf[4096];
	size_t n;
	while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
		out.append(buf, n);
	const int rc = ::pclose(p);
	if (status)
		*status = WEXITSTATUS(rc);
	return out;
}

const std::string kTool = testkit::cksum_program();

TEST(CksumStandIn, PrintsTheCrcAndLength)
{
	testkit::TempDir t;
	testkit::write_file(t / "check", "123456789");
	testkit::write_file(t / "empty", "");
	EXPECT_EQ(output(kTool + " -o 3 " + t / "check" + " " + t / "empty"),
		  "3421780262 9 " + t / "check" + "\n0 0 " + t / "empty" + "\n");
	EXPECT_EQ(output("printf 123456789 | " + kTool + " -o 3"), "3421780262 9\n");

	int status = 0;
	EXPECT_EQ(output(kTool + " -o 3 " + t / "missing" + " 2>/dev/null", &status), "");
	EXPECT_EQ(status, 1);
	EXPECT_EQ(output(kTool + " " + t / "check" + " 2>/dev/null", &status), "");
	EXPECT_EQ(status, 1); // only the algorithm of "-o 3"
}

TEST(CksumStandIn, AgreesWithGzipOnDenseAndSparseFiles)
{
	testkit::TempDir t;
	std::string data;
	for (unsigned i = 0; i < 300000; i++)
		data += static_cast<char>((i * 7919u) >> 3);
	testkit::write_file(t / "dense", data);
	// The same bytes with a hole of 1 MiB + 3 in front, in a sparse file and written out.
	const off_t hole = (1 << 20) + 3;
	int fd = ::open((t / "sparse").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	ASSERT_EQ(::pwrite(fd, data.data(), data.size(), hole), static_cast<ssize_t>(data.size()));
	::close(fd);
	testkit::write_file(t / "filled", std::string(static_cast<size_t>(hole), '\0') + data);

	for (const char *name : {"dense", "sparse", "filled"}) {
		const std::string path = t / name;
		// gzip's trailer: the CRC, then the length, little-endian 32-bit words.
		const std::string gz = output("gzip -c " + path + " | tail -c 8 | od -An -tu4 | tr -s ' ' ' '");
		const std::string mine = output(kTool + " -o 3 " + path);
		const std::string crc = gz.substr(1, gz.find(' ', 1) - 1);
		EXPECT_EQ(mine.substr(0, mine.find(' ')), crc) << name;
	}
	const uint32_t reg = testkit::crc32::update(testkit::crc32::zeros(testkit::crc32::kStart, hole), data.data(),
						    data.size());
	EXPECT_EQ(output(kTool + " -o 3 " + t / "sparse"),
		  std::to_string(testkit::crc32::finish(reg)) + " " + std::to_string(hole + data.size()) + " " +
			  t / "sparse" + "\n");
}

} // namespace

} // namespace vexo::test::kit
