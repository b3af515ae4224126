#include <crypt.h>
#include <cstring>
#include <memory>
#include <new>

#include "rotor_internal.h"
#include "vexocore/diag.h"

namespace vexo::rotor {

// The scramblers' fixed inputs, kept in this one place. They are part of the stored formats:
// the same values must serve every writer and reader, for as long as such data exists.
const Settings kStoredPasswords = {"Vx2#pWd9", "Vx", 20011, 6151, 65521};
const Settings kDatabaseValues = {"kV7$dbIx", "kv", 31337, 3079, 65519};

namespace {

constexpr int kSeedLen = 13; // the length of a DES crypt() result: salt and 11 characters
constexpr int kFree = -1;

} // namespace

bool build(const Settings &s, Tables &t)
{
	// crypt_r gives what crypt() gives, without crypt()'s static result. Its work area holds
	// the key schedule and is cleared before it is freed.
	struct Wipe {
		void operator()(crypt_data *d) const
		{
			explicit_bzero(d, sizeof(*d));
			delete d;
		}
	};
	std::unique_ptr<crypt_data, Wipe> data(new (std::nothrow) crypt_data());
	if (!data) {
		VERR(VLIBC_ERR_NO_MEMORY); // the one failure here that the error state can name
		return false;
	}
	const char *found = ::crypt_r(s.key, s.salt, data.get());
	if (found == nullptr || found[0] == '*' || std::strlen(found) != kSeedLen)
		return false;
	char seed[kSeedLen];
	std::memcpy(seed, found, kSeedLen);

	std::uint64_t acc = s.start % s.prime;
	for (int i = 0; i < kSeedLen; ++i)
		acc = (acc * s.multiplier + static_cast<unsigned char>(seed[i])) % s.prime;

	int partner[256];
	for (int i = 0; i < 256; ++i) {
		t.rotor[i] = static_cast<std::uint8_t>(i);
		partner[i] = kFree;
	}
	for (int pos = 255, n = 0; pos >= 0; --pos, ++n) {
		acc = (acc * s.multiplier + static_cast<unsigned char>(seed[n % kSeedLen])) % s.prime;
		int swap = static_cast<int>(acc % static_cast<unsigned>(pos + 1));
		std::uint8_t held = t.rotor[pos];
		t.rotor[pos] = t.rotor[swap];
		t.rotor[swap] = held;
		if (partner[pos] != kFree)
			continue;
		// An even number of positions is free here, pos among them, so another one exists.
		int u = static_cast<int>((acc >> 8) & 0xFF);
		while (u == pos || partner[u] != kFree)
			u = (u + 1) & 0xFF;
		partner[pos] = u;
		partner[u] = pos;
	}
	for (int i = 0; i < 256; ++i) {
		t.reflector[i] = static_cast<std::uint8_t>(partner[i]);
		t.inverse[t.rotor[i]] = static_cast<std::uint8_t>(i);
	}
	explicit_bzero(seed, sizeof(seed));
	return true;
}

void scramble(const Tables &t, const void *in, std::size_t n, void *out)
{
	const auto *src = static_cast<const std::uint8_t *>(in);
	auto *dst = static_cast<std::uint8_t *>(out);
	// p counts bytes, q counts the wraps of p; both modulo 256.
	unsigned p = 0, q = 0;
	for (std::size_t i = 0; i < n; ++i) {
		unsigned x = t.rotor[(src[i] + p) & 0xFF];
		x = t.reflector[(x + q) & 0xFF];
		x = t.inverse[(x - q) & 0xFF];
		dst[i] = static_cast<std::uint8_t>(x - p);
		if (++p == 256) {
			p = 0;
			q = (q + 1) & 0xFF;
		}
	}
}

const std::uint8_t *Folded::wrap(unsigned q) const
{
	std::call_once(made_[q], [&] {
		for (unsigned y = 0; y < 256; ++y) {
			const unsigned x = t_.reflector[(t_.rotor[y] + q) & 0xFF];
			step_[q][y] = t_.inverse[(x - q) & 0xFF];
		}
	});
	return step_[q];
}

void Folded::scramble(const void *in, std::size_t n, void *out) const
{
	const auto *src = static_cast<const std::uint8_t *>(in);
	auto *dst = static_cast<std::uint8_t *>(out);
	// One run of 256 bytes per wrap, the byte count p going from 0 to 255 in each.
	for (std::size_t i = 0, q = 0; i < n; q = (q + 1) & 0xFF) {
		const std::uint8_t *step = wrap(static_cast<unsigned>(q));
		const std::size_t end = n - i < 256 ? n : i + 256;
		// Unrolled: the bytes are independent, and the loop's own steps weigh as much as a byte's.
#pragma GCC unroll 8
		for (unsigned p = 0; i < end; ++i, ++p)
			dst[i] = static_cast<std::uint8_t>(step[(src[i] + p) & 0xFF] - p);
	}
}

} // namespace vexo::rotor
