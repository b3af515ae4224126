/*
 * Removes from a set of backed-up users those whose uid already belongs to a local account. The
 * set is four parallel arrays under one count, so whatever drops an entry has to act on all four
 * at the same index.
 */
#include <cstdlib>
#include <cstring>

#include "user/account_int.hpp"
#include "vexo/guard.hpp"

extern "C" void VEXOConfbkpVEXOUserDestory(VEXOUSER *pUser)
{
	VEXOUserFree(pUser);
}

// Frees entry idx and closes the gap, keeping the order. With nAll 4 and idx 1, tail is 2: entries
// 2 and 3 move to 1 and 2, and nAll becomes 3. The stale pointer left in slot 3 lies past the
// count and must not be freed.
extern "C" int ConfBkpUserInfoPwdRemove(ConfBkpUserInfoPwd *pUsers, int idx)
{
	VCHECK_ARG(pUsers != nullptr, -1);
	VCHECK_ARG(pUsers->nAll > 0, -1);
	VCHECK_ARG(idx >= 0, -1);
	VCHECK_ARG(idx < pUsers->nAll, -1);
	VEXOConfbkpVEXOUserDestory(pUsers->rgpUser[idx]);
	std::free(pUsers->rgszPasswd[idx]);
	std::free(pUsers->rgszLMPW[idx]);
	std::free(pUsers->rgszNTPW[idx]);
	const std::size_t tail = static_cast<std::size_t>(pUsers->nAll - idx - 1);
	std::memmove(pUsers->rgpUser + idx, pUsers->rgpUser + idx + 1, tail * sizeof(VEXOUSER *));
	std::memmove(pUsers->rgszPasswd + idx, pUsers->rgszPasswd + idx + 1, tail * sizeof(char *));
	std::memmove(pUsers->rgszLMPW + idx, pUsers->rgszLMPW + idx + 1, tail * sizeof(char *));
	std::memmove(pUsers->rgszNTPW + idx, pUsers->rgszNTPW + idx + 1, tail * sizeof(char *));
	pUsers->nAll--;
	return 0;
}

// Copes with a set whose arrays were only partly allocated, and empties the struct so that
// destroying it again does nothing. The struct itself stays the caller's.
extern "C" void ConfBkpUserInfoPwdDestroy(ConfBkpUserInfoPwd *pUsers)
{
	if (!pUsers)
		return;
	for (int i = 0; i < pUsers->nAll; i++) {
		VEXOConfbkpVEXOUserDestory(pUsers->rgpUser ? pUsers->rgpUser[i] : nullptr);
		if (pUsers->rgszPasswd)
			std::free(pUsers->rgszPasswd[i]);
		if (pUsers->rgszLMPW)
			std::free(pUsers->rgszLMPW[i]);
		if (pUsers->rgszNTPW)
			std::free(pUsers->rgszNTPW[i]);
	}
	std::free(pUsers->rgpUser);
	std::free(pUsers->rgszPasswd);
	std::free(pUsers->rgszLMPW);
	std::free(pUsers->rgszNTPW);
	*pUsers = {};
}

extern "C" int VEXOConfbkpUserSkipById(ConfBkpUserInfoPwd *pUsers)
{
	VCHECK_ARG(((void *)0) != pUsers, -1);
	VCHECK_ARG(NULL != pUsers->rgpUser, -1);
	return vexo::guard(-1, [&] {
		VEXOUSER *local = nullptr;
		int result = 0;
		for (int i = 0; i < pUsers->nAll;) {
			const uint32_t uid = pUsers->rgpUser[i]->uid;
			const int rc = vexo::confbkp::account::local_user_by_uid(uid, &local);
			if (rc < 0) {
				CONFBKP_ERR("VEXOUserGetLocalByUID() with uid=[%u],vexoerr=" VERR_FMT, uid, VERR_ARGS);
				result = -1;
				break;
			}
			// After a removal the next entry has slid into slot i, so i advances only when the
			// entry stays.
			if (rc == 1 && ConfBkpUserInfoPwdRemove(pUsers, i) < 0) {
				result = -1;
				break;
			}
			if (rc == 0)
				i++;
		}
		VEXOUserFree(local);
		return result;
	});
}
