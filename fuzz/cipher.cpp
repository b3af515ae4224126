// The password cipher: scrambling twice gives the bytes back; a text's stored form gives the text
// back; any stored form decodes within the room its size asks for.
#include <cstring>
#include <string>
#include <vector>

#include "harness.hpp"
#include "vexocore/cipher.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > 1 << 16)
		return 0;
	const int cb = static_cast<int>(size);
	std::vector<uint8_t> once(size + 1), twice(size + 1);
	int n1 = cb + 1, n2 = cb + 1;
	FUZZ_CHECK(VEXOBufEncrypt(data, cb, once.data(), &n1) == 0 && n1 == cb);
	FUZZ_CHECK(VEXOBufDecrypt(once.data(), cb, twice.data(), &n2) == 0 && n2 == cb);
	FUZZ_CHECK(std::equal(data, data + size, twice.begin()));
	int shortRoom = cb - 1;
	if (cb > 0)
		FUZZ_CHECK(VEXOBufCrypt(data, cb, once.data(), &shortRoom) == -1);

	// The text up to its first NUL, stored and given back.
	const std::string plain(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
	std::string stored(4 * ((plain.size() + 2) / 3) + 1, '\0');
	FUZZ_CHECK(VLIBCryptSzEncrypt(plain.c_str(), stored.data(), static_cast<int>(stored.size())) == stored.data());
	stored.resize(std::strlen(stored.c_str()));
	std::string back(3 * ((stored.size() + 3) / 4) + 1, '\x7f');
	FUZZ_CHECK(VLIBCryptSzDecrypt(stored.c_str(), back.data(), static_cast<int>(back.size())) == back.data());
	FUZZ_CHECK(std::string(back.c_str()) == plain);

	// Any text as a stored form, in exactly the room asked for.
	std::vector<char> room(3 * ((plain.size() + 3) / 4) + 1 + 1, '\x7f');
	room.back() = '\x5a';
	if (VLIBCryptSzDecrypt(plain.c_str(), room.data(), static_cast<int>(room.size() - 1)))
		FUZZ_CHECK(std::memchr(room.data(), '\0', room.size() - 1) != nullptr);
	FUZZ_CHECK(room.back() == '\x5a');
	return 0;
}
