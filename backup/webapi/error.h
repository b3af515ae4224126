// The web API codes this module answers, and the maps from the backup library's error numbers
// to them. A map gives its default for every number it does not list, whatever the default is.
#pragma once

// The framework's general codes.
enum {
	WEBAPI_ERR_NOT_SUPPORTED = 103,
	WEBAPI_ERR_NO_TASK_ID = 114,
	WEBAPI_ERR_DEMO = 116,
	WEBAPI_ERR_SYSTEM = 117,
};

// This module's codes, 4400 to 4498; the ones named here are those the handlers answer
// themselves or take as a default.
enum WEBAPI_BACKUP_ERR {
	WEBAPI_BACKUP_ERR_FIRST = 4400,
	WEBAPI_BACKUP_ERR_BAD_PARAM = 4400, // a required parameter is missing, or the destination is not valid
	WEBAPI_BACKUP_ERR_FAILED = 4401,    // the usual default
	WEBAPI_BACKUP_ERR_BKP_WHILE_RESTORE = 4408,
	WEBAPI_BACKUP_ERR_RESTORE_WHILE_BUSY = 4409,
	WEBAPI_BACKUP_ERR_OWN_ACCOUNT = 4416,
	WEBAPI_BACKUP_ERR_FETCH_STATUS_2 = 4425,
	WEBAPI_BACKUP_ERR_UNKNOWN_FORMAT = 4428,
	WEBAPI_BACKUP_ERR_NEWER_SYSTEM = 4429,
	WEBAPI_BACKUP_ERR_SPACE_BUILDING = 4431,
	WEBAPI_BACKUP_ERR_UNKNOWN_DEST = 4433, // the task's repository is gone
	WEBAPI_BACKUP_ERR_NO_TEMP_FOLDER = 4436,
	WEBAPI_BACKUP_ERR_LEGACY_UNREADABLE = 4437,
	WEBAPI_BACKUP_ERR_PORT_IN_USE = 4438,
	WEBAPI_BACKUP_ERR_SERVICES_FAILED = 4439,
	WEBAPI_BACKUP_ERR_DEST_UNREACHABLE = 4455,
	WEBAPI_BACKUP_ERR_NO_BACKUP_RIGHT = 4491, // the user may not back up to the target
	WEBAPI_BACKUP_ERR_NO_APP_VOLUME = 4494,   // no volume holds the applications
	WEBAPI_BACKUP_ERR_LAST = 4498,
};

// A general error number of the backup library.
int WebApiErrGet(int number, int def);
// An error number of the version manager.
int WebApiVersionErrGet(int number, int def);
// An error number of the target manager when a backup task is started, created or changed.
int WebApiTargetErrGet(int number, int def);
// True for the network failures that trying another address will not mend: 4441, 4444, 4482,
// 4483 and 4485.
bool isNoRetryNetworkError(int code);
