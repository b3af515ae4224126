/*
 * Two small settings of the configuration backup, rows of confbkp_config_tb: the user home
 * folder service (row "homeservice", keys "Homeservice_*") and the password rules with the
 * forgotten-password option (row "passwdstrength", keys "Passwdstrength_*"). The queries clear
 * the record and read the backup; 0 or -1.
 */
#ifndef VEXOBACKUP_CONFBKP_CORESERVICE_H
#define VEXOBACKUP_CONFBKP_CORESERVICE_H

#include "vexobackup/confbkp.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _tag_CONFBKP_HOMESERVICE {
	int isEnableHomeService;  /* "Homeservice_isEnableHomeService" */
	int isIncludeDomainUser;  /* "Homeservice_isIncludeDomainUser" */
	int isIncludeLDAPUser;    /* "Homeservice_isIncludeLDAPUser" */
	int volumeID;             /* "Homeservice_volumeID" */
	int isEnableRecycleBin;   /* "Homeservice_isEnableRecycleBin" */
	char szVolumePath[4096];  /* "Homeservice_volumePath" */
} CONFBKP_HOMESERVICE;

typedef struct _tag_CONFBKP_PASSWDSTRENGTH {
	int isApplyPasswdRule;    /* "Passwdstrength_isApplyPasswdRule" */
	int isExcludeUsername;    /* "Passwdstrength_isExcludeUsername" */
	int isMixedCase;          /* "Passwdstrength_isMixedCase" */
	int isIncludeNumericChar; /* "Passwdstrength_isIncludeNumericChar" */
	int isIncludeSpecialChar; /* "Passwdstrength_isIncludeSpecialChar" */
	int isEnableMinLength;    /* "Passwdstrength_isEnableMinLength" */
	int minLength;            /* "Passwdstrength_minLength" */
	int isForgetPassword;     /* "Passwdstrength_isForgetPassword" */
} CONFBKP_PASSWDSTRENGTH;

int VEXOConfbkpHomeServiceQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_HOMESERVICE *pHome);
int VEXOConfbkpHomeServiceExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpHomeServiceImport(VEXO_CONFBKP *pConfbkp);

int VEXOConfbkpPasswdStrengthQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_PASSWDSTRENGTH *pRules);
int VEXOConfbkpPasswdStrengthExport(VEXO_CONFBKP *pConfbkp);
int VEXOConfbkpPasswdStrengthImport(VEXO_CONFBKP *pConfbkp);

#ifdef __cplusplus
}
#endif

#endif
