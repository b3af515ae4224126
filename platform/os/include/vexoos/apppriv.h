/*
 * The application privilege library and the account privileges of the operating system.
 *
 * A rule says that a user (by uid), a group (by gid) or everybody (the default rules, id 0)
 * may use an application from the allowed client addresses and not from the denied ones
 * ("0.0.0.0" stands for every address). Rules are kept in "/var/lib/vexoos/app_privilege",
 * one per type, id and application.
 *
 * The account privileges are the older form: a user's own application list
 * ("/var/lib/vexoos/user_privilege", "name<TAB>app,app" lines), the list every user gets by
 * default ("/var/lib/vexoos/user_privilege_default", one application per line) and the
 * applications of an old privilege word, one bit each: 0x1 "VEXO.Foliarium", 0x2
 * "VEXO.Lumarium", 0x4 "VEXO.Audio", 0x8 "VEXO.Download", 0x10 "VEXO.Surveillance".
 */
#ifndef VEXOOS_APPPRIV_H
#define VEXOOS_APPPRIV_H

#include <stdint.h>

#include "vexocore/szlist.h"
#include "vexoos/list.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum {
	RULE_TYPE_USER = 0,
	RULE_TYPE_GROUP = 1,
	RULE_TYPE_DEFAULT = 2,
} RULE_TYPE;

/* Account kinds, a bit each. */
typedef enum {
	AUTH_TYPE_LOCAL = 1,
	AUTH_TYPE_DOMAIN = 2,
	AUTH_TYPE_LDAP = 8,
} AUTH_TYPE;

typedef struct _tag_VLIBAPPPRIV_RULE {
	RULE_TYPE type;
	uint32_t id;          /* uid, gid or 0 */
	char *szApp;          /* owned; NULL until set */
	VLIBSZLIST *pAllow;   /* allowed addresses */
	VLIBSZLIST *pDeny;    /* denied addresses */
} VLIBAPPPRIV_RULE;

/* A rule with empty lists, or NULL (0x0200). Free with VLIBAppPrivRuleFree. */
VLIBAPPPRIV_RULE *VLIBAppPrivRuleAlloc(void);
void VLIBAppPrivRuleFree(VLIBAPPPRIV_RULE *pRule);
/* An empty list of rules (each appended rule copied), or NULL. Free with VLIBCDListFree. */
VLIBCDLIST *VLIBAppPrivDListAlloc(void);
/* Appends every rule of the system, in stored order. 0 or -1. */
int VLIBAppPrivRuleList(VLIBCDLIST *pList);
/* Appends the default rules. 0 or -1. */
int VLIBAppPrivRuleDefaultGet(VLIBCDLIST *pList);
/* Stores the rules of the list, each replacing a stored rule of the same type, id and
 * application. 0, or -1 (0x0D00 for a rule without application or with a control character). */
int VLIBAppPrivRuleSet(VLIBCDLIST *pList);
/* Deletes the stored rules of the same type, id and application as those of the list. 0 or -1. */
int VLIBAppPrivRuleDel(VLIBCDLIST *pList);
/* Deletes every rule of the user or group of the name. 0, or -1 (0x1D00, 0x1800: no such). */
int VLIBAppPrivUserDel(const char *szName);
int VLIBAppPrivGroupDel(const char *szName);

/* 1 when the user has an own application list, else 0. */
int VLIBUserPrivilegeExist(const char *szName);
/* The user's own list, the default list, or the list of an old word, as a new list (free with
 * VLIBCSzListFree); NULL (0x2000 none, 0x0200, 0x0D00). */
VLIBSZLIST *VLIBUserPrivilegeGet(const char *szName);
VLIBSZLIST *VLIBUserPrivilegeGetDefault(void);
VLIBSZLIST *VLIBUserPrivilegeConvertOld(int word);

#ifdef __cplusplus
}
#endif

#endif
