/*
 * Backs the harnesses' file work with POSIX calls whose failed opens, reads and writes abort
 * through FUZZ_CHECK. The scratch folder is removed by an exit handler, which an abort skips, so
 * the files of a failing input stay on disk.
 */
#include "harness.hpp"

#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace fuzz {

const std::string &scratch()
{
	// Never destroyed, so that the removal at exit still has it.
	static const std::string *dir = [] {
		const char *base = std::getenv("VEXO_SCRATCH");
		if (!base || !*base)
			base = std::getenv("TMPDIR");
		auto *templ = new std::string(std::string(base && *base ? base : ".") + "/fuzz.XXXXXX");
		// mkdtemp replaces the X's in place, so templ then holds the real name.
		FUZZ_CHECK(::mkdtemp(templ->data()) != nullptr);
		std::atexit([] {
			std::error_code ec;
			std::filesystem::remove_all(scratch(), ec);
		});
		return templ;
	}();
	return *dir;
}

void put_file(const std::string &path, std::string_view content)
{
	int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
	FUZZ_CHECK(fd >= 0);
	FUZZ_CHECK(::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()));
	::close(fd);
}

std::string get_file(const std::string &path)
{
	int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
	FUZZ_CHECK(fd >= 0);
	std::string out;
	char buf[65536];
	ssize_t n;
	while ((n = ::read(fd, buf, sizeof buf)) > 0)
		out.append(buf, static_cast<size_t>(n));
	::close(fd);
	// read gives 0 at the end of the file and -1 on error.
	FUZZ_CHECK(n == 0);
	return out;
}

} // namespace fuzz
