// Section files: reading any file's sections, and setting one key of a section. A value that is
// set reads back; what stands before the section's first header stays as it was, byte for byte;
// a refused change leaves the file alone.
#include <cstring>

#include "harness.hpp"
#include "settings_text.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	const std::string section = in.field(), key = in.field(), value = in.field();
	const std::string before(in.rest());
	const std::string path = fuzz::scratch() + "/sections";
	fuzz::put_file(path, before);

	VLIBSZLIST *names = VLIBCSzListAlloc(0);
	VLIBCFileEnumSection(path.c_str(), &names);
	VLIBCSzListFree(names);
	VLIBSZHASH *pairs = VLIBCSzHashAlloc(0);
	const int count = VLIBCFileGetSection(path.c_str(), section.c_str(), &pairs);
	VLIBCSzHashFree(pairs);
	char buf[4096];
	VLIBCFileGetSectionValue(path.c_str(), section.c_str(), key.c_str(), buf, sizeof buf);

	const int r = VLIBCFileSetSectionValue(path.c_str(), section.c_str(), key.c_str(), value.c_str(), "%s=%s\n");
	const std::string after = fuzz::get_file(path);
	if (r != 0) {
		FUZZ_CHECK(r == -1);
		FUZZ_CHECK(after == before);
		return 0;
	}
	FUZZ_CHECK(count > 0); // only a section with pairs is changed
	FUZZ_CHECK(fuzz::plain_key(key) && key[0] != '[');
	pairs = VLIBCSzHashAlloc(0);
	FUZZ_CHECK(VLIBCFileGetSection(path.c_str(), section.c_str(), &pairs) > 0);
	VLIBCSzHashFree(pairs);
	if (!value.empty() && fuzz::plain_value(value) && value.size() < sizeof buf) {
		FUZZ_CHECK(VLIBCFileGetSectionValue(path.c_str(), section.c_str(), key.c_str(), buf, sizeof buf) >= 0);
		FUZZ_CHECK(std::strcmp(buf, value.c_str()) == 0);
	}
	// The lines before the first header of the section are copied as they were.
	const auto old_lines = fuzz::lines_of(before), new_lines = fuzz::lines_of(after);
	size_t i = 0;
	while (i < old_lines.size() &&
	       VLIBCFileMatchSection(old_lines[i].c_str(), static_cast<int>(old_lines[i].size()), section.c_str()) != 1) {
		FUZZ_CHECK(i < new_lines.size() && new_lines[i] == old_lines[i]);
		i++;
	}
	return 0;
}
