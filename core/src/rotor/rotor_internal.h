// The rotor-and-reflector byte scrambler behind the stored-password cipher and the key/value
// database's stored values, and the one table of the fixed inputs its tables come from.
#pragma once

#include <cstddef>
#include <cstdint>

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

} // namespace vexo::rotor
