// The rotor-and-reflector byte scrambler behind the stored-password cipher and the key/value
// database's stored values, and the one table of the fixed inputs its tables come from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vexo::rotor {

// The fixed inputs from which one scrambler's tables are derived.
struct Settings {
	const char *key;          // key text for crypt(); its DES form reads the first 8 characters
	const char *salt;         // two characters of crypt()'s salt alphabet
	std::uint32_t start;      // the accumulator's start value
	std::uint32_t multiplier; // the accumulator's multiplier
	std::uint32_t prime;      // the accumulator's modulus, below 65536 (its upper byte is used)
};

// Every stored password and every database value written by the system depends on these: a
// changed value makes all existing data unreadable.
extern const Settings kStoredPasswords; // VEXOBufCrypt
extern const Settings kDatabaseValues;  // the key/value database wrapper

struct Tables {
	std::uint8_t rotor[256];     // a permutation
	std::uint8_t inverse[256];   // its inverse
	std::uint8_t reflector[256]; // an involution without fixed points
};

// Derives the tables from s. False when crypt() gives no 13-character seed (or memory is short).
bool build(const Settings &s, Tables &t);

// Scrambles n bytes of in into out (out may be in). Scrambling twice gives the input back.
void scramble(const Tables &t, const void *in, std::size_t n, void *out);

// The same scrambler for long values: while the wrap count q stands still, the three lookups of
// a byte are one, through step[q][y] = inverse[reflector[rotor[y] + q] - q], so that a byte at
// byte count p becomes step[q][in + p] - p. A wrap's table (256 bytes) is derived the first
// time a value reaches that wrap; the tables are shared by threads and never change after.
class Folded {
public:
	explicit Folded(const Tables &t) : t_(t) {}
	Folded(const Folded &) = delete;
	Folded &operator=(const Folded &) = delete;

	// What scramble(t, in, n, out) gives.
	void scramble(const void *in, std::size_t n, void *out) const;

private:
	const std::uint8_t *wrap(unsigned q) const;

	const Tables &t_;
	mutable std::once_flag made_[256];
	mutable std::uint8_t step_[256][256];
};

} // namespace vexo::rotor
