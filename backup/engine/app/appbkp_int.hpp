// The application package family's shared internals: its log line, its events, the folders it
// prepares, and the runs of the package tools and of the database control script.
#pragma once

#include <string>

#include "vexobackup/appbkp.h"
#include "vexocore/diag.h"

// A failure line "<file>:<line> <text>" in the system log at error priority, as appbkp_message
// writes it.
#define APPBKP_ERR(fmt, ...) VLOG_AS(LOG_ERR, VEXO_SRC_FILE, __LINE__, fmt, ##__VA_ARGS__)
// The same in the name of the caller's file (a shared helper logging for one operation).
#define APPBKP_ERR_AT(file, fmt, ...) VLOG_AS(LOG_ERR, (file), __LINE__, fmt, ##__VA_ARGS__)

namespace vexo::appbkp {

// Error codes of the family beyond the core library's own.
constexpr int kErrMkdir = 0x3C00;
constexpr int kErrToolBackup = 0x5500;
constexpr int kErrToolRestore = 0x5600;
constexpr int kErrScriptBusy = 0xA600; // the database backup script answered 2
constexpr int kErrNotEnabled = 0xD200;

constexpr unsigned kEventBackupFailed = 0x12400019;
constexpr unsigned kEventBackupRefused = 0x1240001a;
constexpr unsigned kEventRestoreFailed = 0x1240001b;
constexpr unsigned kEventRestoreRefused = 0x1240001c;

constexpr const char kMySQLName[] = "Maria DB(MySQL)";
constexpr const char kPhotoName[] = "Lumarium";
constexpr const char kBlogName[] = "Blog";
constexpr const char kSurveillanceName[] = "Vigilarium";

constexpr const char kMyCnf[] = "/etc/my.cnf";
constexpr const char kMySQLPass[] = "/etc/mysql.pass";
constexpr const char kSurvTool[] = "/var/packages/Vigilarium/target/bin/vexosurv_backup";

// The backup (or restore) event of an application: its name and a reason ("" when none).
void event(unsigned id, const char *app, const char *reason = "");

// path as a folder of mode 0777 (an existing one is accepted, and made 0777 too). False with
// 0x3C00 (the failure logged in file's name).
bool make_folder(const std::string &path, const char *file);

// One package tool run on its sub-folder below an application folder.
struct ToolStep {
	const char *tool;
	const char *sub;  // below the application folder, with its trailing "/"
	const char *name; // the application's name in the events
};

constexpr ToolStep kPhotoStep{"/var/packages/Lumarium/target/bin/vexophoto_backup", "/@photo/", kPhotoName};
constexpr ToolStep kBlogStep{"/var/packages/Lumarium/target/bin/vexoblog_backup", "/@blog/", kBlogName};
constexpr ToolStep kSurveillanceStep{kSurvTool, "/@surveillance/", kSurveillanceName};

// Makes dir + sub and runs the tool with "-b" (backup) or "-r" (restore, then "-o" when
// overwrite) on it. 0, or -1 with 0x3C00, 0x5500 (backup) or 0x5600 (restore) and the failure
// event written.
int run_tool(const ToolStep &step, bool backup, const char *dir, bool overwrite, const char *file);

// A photo-package member (photo or blog): the argument check and, for a backup, the
// installation check in front of run_tool.
int photo_member(const ToolStep &step, bool backup, const char *dir, int flags, const char *file);

// The database package's backup or restore into or from dir + "/@mysql" by its control script,
// the client section of "/etc/my.cnf" present only while the script runs.
int mysql_run(bool backup, const char *dir, int flags, const char *file);

// The text as a quoted option-file value wants it: '\' and '"' escaped.
std::string option_quoted(const char *text);

// True when text holds a control character (which no stored password may hold).
bool has_control(const char *text);

} // namespace vexo::appbkp
