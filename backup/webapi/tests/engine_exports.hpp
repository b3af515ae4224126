// The engine's names that libbackupapi exports, each as the dynamic symbol table shows it
// (demangled). First the names the web API and the system's programs bind, marked as they
// land; then the engine's own, in the order of its source areas. Every change to the engine's
// exports changes this list.
#pragma once

#include <string>
#include <vector>

namespace vexo::test::backupapi {

struct EngineExport {
	std::string name;
	bool landed; // false: bound by a caller, not built yet; the library must not define it
};

inline const std::vector<EngineExport> &engine_exports()
{
	static const std::vector<EngineExport> names = {
		// what the web API and the configuration-restore program bind
		{"VEXO::Backup::VEXOConfBkpExport(char const*)", true},
		{"VEXOConfBkpImportV3", false},
		{"ImportTaskMgr::*", false},
		{"VEXO::Backup::OptionTree::OptionTree(_tag_vexo_confbkp*, bool)", true},
		{"VEXOConfbkpExportFileNameGet", true},
		// the context: confbkp_open, confbkp_close, confbkp_int
		{"VEXOConfbkpOpen", true},
		{"VEXOConfbkpClose", true},
		{"ConfBkpAllocV3", true},
		{"ServiceListAlloc", true},
		{"ConfBkpIsOverwrite", true},
		{"ConfBkpHasDb", true},
		{"ConfBkpDirPathGet", true},
		{"ConfBkpOpUserGet", true},
		{"ConfBkpUserNameListGet", true},
		{"ConfBkpGroupNameListGet", true},
		{"ConfBkpV1fdGet", true},
		{"ConfBkpV1VersionGet", true},
		{"ConfBkpUserIdArrayGet", true},
		{"ConfBkpGroupIdArrayGet", true},
		{"ConfBkpUserOldAppPrivListGet", true},
		{"ConfBkpRestoreUserRenameGet", true},
		{"ConfBkpRestoreGroupRenameGet", true},
		{"ConfBkpIsRstService", true},
		{"ConfBkpDBHasTable", true},
		{"VEXOConfbkpServIsBkpCheck", true},
		// util/sqlite and the database
		{"SQLCmdAlloc", true},
		{"SQLCmdFree", true},
		{"SQLCmdListAlloc", true},
		{"SQLCmdListPush", true},
		{"SQLCmdListFree", true},
		{"SQLCmdListExec", true},
		{"SQLCmdExec", true},
		{"ConfBkpDBQuery", true},
		{"ConfBkpDBGetValue", true},
		{"ConfBkpDBResultFree", true},
		{"DbCreate", true},
		// util/file, util/new_name, util/port, util/proc, util/util
		{"ConfBkpUntarDir", true},
		{"ConfBkpTarDir", true},
		{"ConfBkpCreateDir700", true},
		{"ConfBkpRemoveAll", true},
		{"VEXOBkpHasEnoughSpace", true},
		{"VEXOBkpFindAvailSpace", true},
		{"ConfBkpVolumeWritableFilter", true},
		{"ConfBkpVolumeFSFilter", true},
		{"VEXOConfbkpNewNameGet", true},
		{"ConfbkpPortSet", true},
		{"ConfBkpExecOut", true},
		{"ConfbkpStrSepTrans", true},
		{"ConfbkpStrDup", true},
		{"confbkp_message", true},
		// the export and the recognition of archives
		{"grgConfbkpRoutine", true},
		{"VEXOConfEmptyExport", true},
		{"DbTimeVerSet", true},
		{"VEXOConfbkpBkpTimeGet", true},
		{"ConfBkpQcfRecognize", true},
		{"ConfBkpFolderRecognize", true},
		// restore progress
		{"VEXO::Backup::RestoreStatus::RestoreStatus(char const*)", true},
		{"VEXO::Backup::RestoreStatus::~RestoreStatus()", true},
		{"VEXO::Backup::RestoreStatus::init(int)", true},
		{"VEXO::Backup::RestoreStatus::statusSet(char const*)", true},
		{"VEXO::Backup::RestoreStatus::currentServiceSet(char const*, char const*)", true},
		{"VEXO::Backup::RestoreStatus::errSet(int, bool)", true},
		{"VEXO::Backup::RestoreStatus::failedSet()", true},
		{"VEXO::Backup::RestoreStatus::failedServiceSet(char const*, char const*)", true},
		{"VEXO::Backup::RestoreStatus::isServiceOK()", true},
		// the restore option tree
		{"VEXO::Backup::OptionTree::RestoreTreeGet(Json::Value&) const", true},
		{"VEXO::Backup::OptionTree::BackupServiceList(_tag_VLIBSZLIST**, _tag_VLIBSZLIST**) const", true},
		{"VEXO::Backup::OptionTree::ServiceAdd(Json::Value const&, _tag_VLIBSZLIST**, _tag_VLIBSZLIST**)", true},
		{"VEXO::Backup::OptionTree::NodeCategoryCreate(char const*)", true},
		{"VEXO::Backup::OptionTree::NodeServiceCreate(char const*, char const*, int (*)(_tag_vexo_confbkp*, "
		 "VEXO::Backup::ServiceNode&)) const",
		 true},
		{"VEXO::Backup::OptionTree::CategoryIdSetByChildren(Json::Value&)", true},
		{"VEXO::Backup::ServiceNode::ServiceNode(Json::Value*)", true},
		{"VEXO::Backup::ServiceNode::appendJson(Json::Value const&)", true},
		{"VEXO::Backup::ServiceNode::createInfo(char const*)", true},
		{"VEXO::Backup::ServiceNode::appendOnOff(char const*, int)", true},
		{"VEXO::Backup::ServiceNode::appendInt(char const*, int)", true},
		{"VEXO::Backup::ServiceNode::appendStr(char const*, char const*)", true},
		{"VEXO::Backup::ServiceNode::appendMultiLan(char const*, char const*)", true},
		// the application packages: backup_app_apply, backup_mysql_*, backup_lumarium_*,
		// backup_blog_*, backup_surveillance_*
		{"grgAppbkpRoutine", true},
		{"VEXOBackupAppList", true},
		{"VEXOBackupAppShareGet", true},
		{"VEXOBkpIsAppExist", true},
		{"VEXOBackupAppApply", true},
		{"VEXOBackupAppExport", true},
		{"VEXOBackupAppImport", true},
		{"AppBkpMySQLBkp", true},
		{"AppBkpMySQLRst", true},
		{"AppBkpPhotoBkp", true},
		{"AppBkpPhotoRst", true},
		{"AppBkpSurveillanceBkp", true},
		{"AppBkpSurveillanceRst", true},
		{"AppBkpPhotoSharesGet", true},
		{"AppBkpSurveillanceSharesGet", true},
		{"appbkp_message", true},
		{"VEXOBackupMySQLBkp", true},
		{"VEXOBackupMySQLRcvr", true},
		{"MySQLPassSet", true},
		{"VEXOBackupMySQLVolumeCheck", true},
		{"VEXOBackupMySQLGenCnf", true},
		{"VEXOBackupMySQLPassGet", true},
		{"VEXOBackupLumariumBkp", true},
		{"VEXOBackupLumariumRcvr", true},
		{"VEXOBackupBlogBkp", true},
		{"VEXOBackupBlogRcvr", true},
		{"VEXOBackupSurveillanceBkp", true},
		{"VEXOBackupSurveillanceRcvr", true},
		{"VEXOBackupSurveillanceVersionCheck", true},
	};
	return names;
}

} // namespace vexo::test::backupapi
