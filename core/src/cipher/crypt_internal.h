// The tables of the stored-password cipher.
#pragma once

#include "rotor/rotor_internal.h"

namespace vexo::crypt {

// Builds the cipher's rotor, inverse rotor and reflector. False (logged) when crypt() fails.
bool VEXOBufCryptTableInit(rotor::Tables &t);

} // namespace vexo::crypt
