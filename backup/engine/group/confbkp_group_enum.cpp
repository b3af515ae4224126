/*
 * Requires an open database and a list the caller has allocated, then lets enum_names fill it with
 * the backed-up group names.
 */
#include "user/account_int.hpp"
#include "vexo/guard.hpp"

extern "C" int VEXOConfbkpGroupEnum(VEXO_CONFBKP *pConfbkp, VLIBSZLIST **ppList)
{
	if (!pConfbkp || !pConfbkp->pDb || !ppList || !*ppList) {
		CONFBKP_ERR("Paremeter error!");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		return vexo::confbkp::account::enum_names(pConfbkp, true, ppList, VEXO_SRC_FILE, __LINE__);
	});
}
