// The applications a backup can hold, by id, with their display names as the package tool
// describes them. Known ones are listed in "/var/lib/backup/apps.json":
// {<id>: {"name": <display name>}}.
#pragma once

#include <string>

namespace VEXOPackageTool {

struct PackageInfo {
	std::string id;
	std::string displayName;
};

} // namespace VEXOPackageTool

namespace VEXO::Backup {

class AppInfo {
public:
	explicit AppInfo(const std::string &uiLanguage);
	// True with the package's description when the application is known.
	bool BackupAppGet(const std::string &appId, VEXOPackageTool::PackageInfo &info) const;

private:
	std::string language_;
};

} // namespace VEXO::Backup
