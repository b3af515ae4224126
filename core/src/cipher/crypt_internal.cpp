/*
 * Derives the stored-password tables through rotor::build; after false, which is logged, t must
 * not be used.
 */
#include "crypt_internal.h"
#include "vexocore/diag.h"

namespace vexo::crypt {

bool VEXOBufCryptTableInit(rotor::Tables &t)
{
	if (rotor::build(rotor::kStoredPasswords, t))
		return true;
	VLOG_FUNC(LOG_ERR, "crypt() gave no key seed");
	return false;
}

} // namespace vexo::crypt
