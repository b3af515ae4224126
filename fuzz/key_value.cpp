// Key/value files: reading any file, and setting a key in it. A key that is set reads back with its
// value; every line of another key stays as it was, byte for byte; a refused change leaves the
// file alone.
#include <cstring>

#include "harness.hpp"
#include "settings_text.hpp"
#include "vexocore/error.h"
#include "vexocore/file.h"

namespace {

std::vector<std::string> without_key(const std::vector<std::string> &lines, const std::string &key)
{
	std::vector<std::string> out;
	for (auto &l : lines)
		if (!fuzz::is_key_line(l, key))
			out.push_back(l);
	return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	fuzz::Input in(data, size);
	const std::string key = in.field(), value = in.field();
	const std::string before(in.rest());
	const std::string path = fuzz::scratch() + "/settings";
	fuzz::put_file(path, before);

	char buf[4096];
	VLIBCFileGetKeyValue(path.c_str(), key.c_str(), buf, sizeof buf, 0);
	VLIBSZHASH *pairs = VLIBCSzHashAlloc(0);
	VLIBCFileGetPair(path.c_str(), &pairs);
	VLIBCSzHashFree(pairs);

	const int r = VLIBCFileSetKeyValue(path.c_str(), key.c_str(), value.c_str(), nullptr);
	const std::string after = fuzz::get_file(path);
	if (r != 1) {
		FUZZ_CHECK(r == -1);
		FUZZ_CHECK(after == before);
		// Only text that could not be read back is refused.
		FUZZ_CHECK(!(fuzz::plain_key(key) && value.find_first_of("\r\n") == std::string::npos));
		return 0;
	}
	FUZZ_CHECK(fuzz::plain_key(key));
	// A line with nothing after its "=" holds no value.
	const int n = VLIBCFileGetKeyValue(path.c_str(), key.c_str(), buf, sizeof buf, 0);
	FUZZ_CHECK(value.empty() ? n == 0 : n > 0 || (n == -1 && value.size() >= sizeof buf));
	if (n > 0 && fuzz::plain_value(value))
		FUZZ_CHECK(std::strcmp(buf, value.c_str()) == 0);
	// One line of the key is left; the others are the old ones, in their order.
	const auto old_lines = fuzz::lines_of(before), new_lines = fuzz::lines_of(after);
	FUZZ_CHECK(new_lines.size() - without_key(new_lines, key).size() == 1);
	FUZZ_CHECK(without_key(new_lines, key) == without_key(old_lines, key));
	return 0;
}
