// The Base64 alphabet, shared by the encoder and the decoder.
#pragma once

namespace vexo::base64 {

inline constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
inline constexpr char kPad = '=';

// The 6-bit value of c, or -1 for a character outside the alphabet.
int value(char c);

// The static buffer of the Static encoder.
inline constexpr int kStaticSize = 3072;

} // namespace vexo::base64
