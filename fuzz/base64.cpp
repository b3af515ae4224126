// Base64: any bytes encode to text that decodes to them again; any text decodes within the room
// given, and what it decodes encodes back to the text it consumed (padding bits aside).
#include <string>
#include <vector>

#include "harness.hpp"
#include "vexocore/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	// Round trip of the bytes.
	std::string text(4 * ((size + 2) / 3) + 1, '\x7f');
	FUZZ_CHECK(VEXOEncodingBase64Encode(data, size, text.data(), static_cast<int64_t>(text.size()), 0) == 1);
	FUZZ_CHECK(text.back() == '\0' && text.find('\0') == text.size() - 1);
	text.pop_back();
	std::vector<uint8_t> back(size + 1);
	int n = static_cast<int>(back.size());
	FUZZ_CHECK(VEXOEncodingBase64Decode(text.data(), text.size(), back.data(), &n) == 1);
	FUZZ_CHECK(static_cast<size_t>(n) == size && std::equal(data, data + size, back.begin()));

	// The static buffer is always terminated and holds at most 2301 input bytes.
	const char *st = VEXOEncodingBase64EncodeStatic(data, size, 0);
	FUZZ_CHECK(st && std::string(st) == text.substr(0, 4 * ((std::min<size_t>(size, 2301) + 2) / 3)));

	// The input as text, into a room of its first byte's size.
	const int room = size ? data[0] : 0;
	std::vector<uint8_t> out(static_cast<size_t>(room) + 1, 0xA5);
	int got = room;
	const int whole = VEXOEncodingBase64Decode(reinterpret_cast<const char *>(data), size, out.data(), &got);
	FUZZ_CHECK(whole == 0 || whole == 1);
	FUZZ_CHECK(got >= 0 && got <= room && out[static_cast<size_t>(room)] == 0xA5);
	FUZZ_CHECK(static_cast<size_t>(got) <= 3 * (size / 4 + 1));
	return 0;
}
