// The 32-bit CRC of the Ethernet polynomial (reflected 0xEDB88320, register starting at all
// ones, complemented at the end), the checksum "cksum -o 3" prints. Works on the raw register
// so that runs of zero bytes (holes of sparse files) are added in logarithmic time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace testkit::crc32 {

constexpr uint32_t kPoly = 0xEDB88320u;
constexpr uint32_t kStart = 0xFFFFFFFFu;

inline const std::array<uint32_t, 256> &table()
{
	static const std::array<uint32_t, 256> t = [] {
		std::array<uint32_t, 256> a{};
		for (uint32_t i = 0; i < 256; i++) {
			uint32_t c = i;
			for (int k = 0; k < 8; k++)
				c = c & 1 ? (c >> 1) ^ kPoly : c >> 1;
			a[i] = c;
		}
		return a;
	}();
	return t;
}

// The register after the bytes.
inline uint32_t update(uint32_t reg, const void *data, size_t len)
{
	const auto &t = table();
	const auto *p = static_cast<const unsigned char *>(data);
	for (size_t i = 0; i < len; i++)
		reg = t[(reg ^ p[i]) & 0xFF] ^ (reg >> 8);
	return reg;
}

namespace detail {

// The linear map of the register given as its 32 columns, applied to vec.
inline uint32_t times(const uint32_t *mat, uint32_t vec)
{
	uint32_t sum = 0;
	for (; vec; vec >>= 1, mat++)
		if (vec & 1)
			sum ^= *mat;
	return sum;
}

inline void square(uint32_t *sq, const uint32_t *mat)
{
	for (int n = 0; n < 32; n++)
		sq[n] = times(mat, mat[n]);
}

} // namespace detail

// The register after len zero bytes: the one-bit step squared up to the powers of two of len.
inline uint32_t zeros(uint32_t reg, uint64_t len)
{
	uint32_t odd[32], even[32];
	odd[0] = kPoly; // one zero bit
	for (int n = 1; n < 32; n++)
		odd[n] = 1u << (n - 1);
	detail::square(even, odd); // two bits
	detail::square(odd, even); // four bits
	while (len) {
		detail::square(even, odd); // one byte, then two, four... bytes
		if (len & 1)
			reg = detail::times(even, reg);
		len >>= 1;
		if (!len)
			break;
		detail::square(odd, even);
		if (len & 1)
			reg = detail::times(odd, reg);
		len >>= 1;
	}
	return reg;
}

inline uint32_t finish(uint32_t reg) { return reg ^ 0xFFFFFFFFu; }

// The checksum of a whole text.
inline uint32_t of(std::string_view s) { return finish(update(kStart, s.data(), s.size())); }

} // namespace testkit::crc32
