// System accounts: the service accounts with fixed ids (made by a generated shell script), the
// rsync account and its group membership, root's password and home, and the account the
// central-management client needs under its name.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <string_view>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "migrations/lines.h"
#include "migrations/steps.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/proc.h"

namespace {

constexpr char kPasswd[] = "/etc/passwd";
constexpr char kShadow[] = "/etc/shadow";
constexpr char kGroup[] = "/etc/group";
constexpr char kUserTool[] = "/usr/vexo/sbin/vexouser";
constexpr char kScriptPattern[] = "/tmp/.@DDUSERGROUP.XXXXXX";

// The account script. It leaves a system whose three account files already hold the account
// untouched; otherwise it keeps copies of them, frees the ids and the name (renaming an account
// that holds the name to the name plus eight random letters) and puts the account's lines first.
constexpr char kScriptHead[] = "#!/bin/sh\n"
			       "PASSWD=/etc/passwd\n"
			       "SHADOW=/etc/shadow\n"
			       "GROUP=/etc/group\n";
constexpr char kScriptBody[] = R"SH(alt_name="${name}$(tr -dc 'A-Za-z' </dev/urandom | head -c 8)"

grep -q "^${name}:x:${uid}:${gid}:[^:]*:${homedir}:${shell}\$" "$PASSWD"; has_user=$?
grep -q "^${name}:[*]:10933:0:99999:7:::\$" "$SHADOW"; has_shadow=$?
grep -q "^${name}:x:${gid}:\$" "$GROUP"; has_group=$?
if [ $has_user -eq 0 ] && [ $has_shadow -eq 0 ] && [ $has_group -eq 0 ]; then
	exit 0
fi

cp -p "$PASSWD" "$PASSWD.bak"
cp -p "$SHADOW" "$SHADOW.bak"
cp -p "$GROUP" "$GROUP.bak"

# The first line of file $1 becomes $2, in place (the file keeps its owner and mode).
prepend() {
	{ echo "$2"; cat "$1"; } > "$1.new" && cat "$1.new" > "$1"
	rm -f "$1.new"
}

# The number of the first line of file $1 that names $name (without regard to case), if any.
line_of_name() {
	grep -n -i "^${name}:" "$1" | head -n 1 | cut -d: -f1
}

# Frees the id $2 in file $1 (removing the lines that hold it) and the name (renaming the first
# line of the name to alt_name: through the tool $4 when its id is above $3, else in place).
free_id_and_name() {
	sed -i "/^[^:][^:]*:x:$2:/d" "$1"
	n=$(line_of_name "$1")
	[ -n "$n" ] || return 0
	old_name=$(sed -n "${n}p" "$1" | cut -d: -f1)
	old_id=$(sed -n "${n}p" "$1" | cut -d: -f3)
	if [ "$old_id" -gt "$3" ] 2>/dev/null; then
		"$4" --rename "$old_name" "$alt_name"
	else
		sed -i "${n}s/^[^:]*:/${alt_name}:/" "$1"
	fi
}

if [ $has_user -ne 0 ]; then
	free_id_and_name "$PASSWD" "$uid" 1023 /usr/vexo/sbin/vexouser
	prepend "$PASSWD" "${name}:x:${uid}:${gid}::${homedir}:${shell}"
fi

if [ $has_shadow -ne 0 ]; then
	n=$(line_of_name "$SHADOW")
	if [ -n "$n" ]; then
		sed -i "${n}s/^[^:]*:/${alt_name}:/" "$SHADOW"
	fi
	prepend "$SHADOW" "${name}:*:10933:0:99999:7:::"
fi

if [ $has_group -ne 0 ]; then
	free_id_and_name "$GROUP" "$gid" 65535 /usr/vexo/sbin/vexogroup
	prepend "$GROUP" "${name}:x:${gid}:"
fi
exit 0
)SH";

struct ServiceAccount {
	const char *name;
	unsigned uid;
	unsigned gid;
	const char *home;
	const char *shell;
};

constexpr ServiceAccount kMysql = {"mysql", 66, 66, "/var/services/mysql", "/bin/false"};
constexpr ServiceAccount kPostgres = {"postgres", 55, 55, "/var/services/pgsql", "/bin/sh"};
constexpr ServiceAccount kHttp = {"http", 1023, 1023, "/var/services/web", "/bin/false"};
constexpr ServiceAccount kNobody = {"nobody", 99, 99, "/", "/bin/false"};

// Writes the account script for one account, runs it with the shell and removes it.
int SystemUserCreate(const ServiceAccount &account)
{
	char script[sizeof kScriptPattern];
	if (UPDTSystemUserScriptWrite(account.name, account.uid, account.gid, account.home, account.shell, script,
				      sizeof script) != 0) {
		VLOG_ERR("failed to create script for adding system user [%m]" VERR_FMT, VERR_ARGS);
		return -1;
	}
	// The script's own status is not looked at: it reports nothing the step could act on.
	const int ran = VLIBCExec("/bin/sh", script, nullptr, nullptr, nullptr);
	::unlink(script);
	if (ran < 0) {
		VLOG_ERR("failed to create system user [%m]" VERR_FMT, VERR_ARGS);
		return -1;
	}
	return 0;
}

// The result of one line's edit: the text to write in its place, or a failure.
struct LineEdit {
	bool ok = true;
	bool changed = false;
	std::string text;
};

// Rewrites an account file line by line through a temporary beside it that keeps the file's
// owner and mode; edit sees each whole line without its newline. -1, with the file untouched,
// when a line cannot be edited or the file cannot be read or replaced.
template <typename Edit> int AccountFileRewrite(const char *path, Edit edit)
{
	vexo::Rewrite out;
	if (!out.begin(path)) {
		const int err = errno;
		VLOG_ERR("create temp file failed, errno=[%d/%m]", err);
		return -1;
	}
	std::unique_ptr<FILE, int (*)(FILE *)> in(std::fopen(path, "re"), std::fclose);
	if (!in) {
		const int err = errno;
		VLOG_ERR("open file [%s] failed, errno=[%d/%m]", path, err);
		return -1;
	}
	struct stat st;
	if (::fstat(::fileno(in.get()), &st) != 0) {
		VLOG_ERR("read [%s] failed, %m", path);
		return -1;
	}
	updt::LineBuffer buf;
	ssize_t n;
	while ((n = ::getline(&buf.text, &buf.cap, in.get())) > 0) {
		const char *raw = buf.text;
		std::string_view line(raw, static_cast<size_t>(n));
		const bool newline = line.back() == '\n';
		if (newline)
			line.remove_suffix(1);
		LineEdit e = edit(line);
		if (!e.ok)
			return -1;
		if (!(e.changed ? out.write(e.text) && out.write("\n") : out.write(std::string_view(raw, n)))) {
			VLOG_ERR("write [%s] failed, %m", out.temp_path().c_str());
			return -1;
		}
	}
	if (std::ferror(in.get())) {
		VLOG_ERR("read [%s] failed, %m", path);
		return -1;
	}
	in.reset();
	if (!out.commit(st.st_uid, st.st_gid, st.st_mode & 07777)) {
		if (out.error() == 0x2800)
			VLOG_ERR("rename to %s failed, err=%m", path);
		else
			VLOG_ERR("write [%s] failed, %m", out.temp_path().c_str());
		return -1;
	}
	return 0;
}

// The field of line that starts at start and ends before the next colon, and the index after
// that colon; false when there is no colon after start.
bool NextField(std::string_view line, int &start, std::string_view &field)
{
	const std::string text(line);
	const int colon = UPDTStrIndexOfChar(text.c_str(), ':', start);
	if (colon < 0)
		return false;
	field = line.substr(static_cast<size_t>(start), static_cast<size_t>(colon - start));
	start = colon + 1;
	return true;
}

std::string_view FirstField(std::string_view line)
{
	return line.substr(0, line.find(':'));
}

bool SameCaseless(std::string_view a, std::string_view b)
{
	return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The fields of a line up to the colon after the last of names, each kept with its colon; a
// missing colon is logged with the name of the field it should end.
bool FieldsKept(std::string_view line, int &pos, std::string &text, std::initializer_list<const char *> names)
{
	for (const char *what : names) {
		std::string_view field;
		if (!NextField(line, pos, field)) {
			VLOG_ERR("Failed to find ':' %s", what);
			return false;
		}
		text.append(field).push_back(':');
	}
	return true;
}

} // namespace

int UPDTSystemUserScriptWrite(const char *szName, unsigned uid, unsigned gid, const char *szHome,
			      const char *szShell, char *szPath, size_t cbPath)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(szName && szHome && szShell && szPath && cbPath >= sizeof kScriptPattern, -1);
		std::strcpy(szPath, kScriptPattern);
		// A name of its own, made here and owned by us, never one that another user laid.
		vexo::UniqueFd fd(::mkostemp(szPath, O_CLOEXEC | O_NOFOLLOW));
		if (fd.get() < 0) {
			VERR(VLIBC_ERR_OPEN);
			szPath[0] = '\0';
			return -1;
		}
		std::string text = kScriptHead;
		vexo::append_format(text, "name=%s\nuid=%u\ngid=%u\nhomedir=%s\nshell=%s\n", szName, uid, gid, szHome,
				    szShell);
		text += kScriptBody;
		if (!updt::WriteAll(fd.get(), text) || ::fchmod(fd.get(), 0700) != 0 || fd.close() != 0) {
			VERR(VLIBC_ERR_WRITE);
			::unlink(szPath);
			szPath[0] = '\0';
			return -1;
		}
		return 0;
	});
}

int UPDTStrIndexOfChar(const char *szText, char ch, int start)
{
	if (!szText || start < 0)
		return -1;
	const size_t len = std::strlen(szText);
	for (size_t i = static_cast<size_t>(start); i < len; i++)
		if (szText[i] == ch)
			return static_cast<int>(i);
	return -1;
}

int UpdateMysqlSystemUser()
{
	return vexo::guard(-1, [] { return SystemUserCreate(kMysql); });
}

int UpdatePostgresSystemUser()
{
	return vexo::guard(-1, [] { return SystemUserCreate(kPostgres); });
}

int UpdateHttpSystemUser()
{
	return vexo::guard(-1, [] {
		// Users of the old web group 1023 move to group 99.
		if (VLIBCExec("/bin/sed", "-i", "s;\\(\\(.*[:]\\)\\{3\\}\\)1023:;\\199:;g", kPasswd, nullptr) != 0) {
			VLOG_ERR("failed to migrate old nobody group [%m]" VERR_FMT, VERR_ARGS);
			return -1;
		}
		if (SystemUserCreate(kHttp) != 0 || SystemUserCreate(kNobody) != 0)
			return -1;
		if (UPDTFileLineSet("/etc/group_desc", "http:", "http:System default group for Web services") != 0) {
			VLOG_ERR("failed to add description for group http [%m]" VERR_FMT, VERR_ARGS);
			return -1;
		}
		return 0;
	});
}

int UpdateSmmspGroupMembers()
{
	return vexo::guard(-1, [] {
		const int result = AccountFileRewrite(kGroup, [](std::string_view line) {
			LineEdit e;
			if (FirstField(line) != "smmsp" || line.find(':') == std::string_view::npos)
				return e;
			int pos = static_cast<int>(line.find(':')) + 1;
			e.text.append(FirstField(line)).push_back(':');
			if (!FieldsKept(line, pos, e.text, {"pass", "gid"})) {
				e.ok = false;
				return e;
			}
			// Every member but rsync, in their order.
			std::string_view members = line.substr(static_cast<size_t>(pos));
			bool first = true;
			while (true) {
				const size_t comma = members.find(',');
				std::string_view member = members.substr(0, comma);
				if (!SameCaseless(member, "rsync")) {
					if (!first)
						e.text.push_back(',');
					e.text.append(member);
					first = false;
				}
				if (comma == std::string_view::npos)
					break;
				members.remove_prefix(comma + 1);
			}
			e.changed = true;
			return e;
		});
		// The rsync secrets are root's alone, whatever became of the group file.
		if (::chmod("/etc/rsyncd.secrets", 0600) != 0 && errno != ENOENT)
			VLOG_ERR("chmod file [%s] to 600 failed, errno=[%d/%m]", "/etc/rsyncd.secrets", errno);
		if (::chown("/etc/rsyncd.secrets", 0, 0) != 0 && errno != ENOENT)
			VLOG_ERR("chown file [%s] failed, errno=[%d/%m]", "/etc/rsyncd.secrets", errno);
		return result;
	});
}

int UpdateRsyncUserEntry()
{
	return vexo::guard(-1, [] {
		return AccountFileRewrite(kPasswd, [](std::string_view line) {
			LineEdit e;
			if (!SameCaseless(FirstField(line), "rsync") || line.find(':') == std::string_view::npos)
				return e;
			const std::string_view name = FirstField(line);
			int pos = static_cast<int>(name.size()) + 1;
			e.text.append(name).push_back(':');
			if (!FieldsKept(line, pos, e.text, {"pass", "uid", "gid", "desc"})) {
				e.ok = false;
				return e;
			}
			std::string_view home;
			if (!NextField(line, pos, home)) {
				VLOG_ERR("Failed to find ':' home");
				e.ok = false;
				return e;
			}
			if (home == "/")
				vexo::append_format(e.text, "/var/services/homes/%.*s:", static_cast<int>(name.size()),
						    name.data());
			else
				e.text.append(home).push_back(':');
			const std::string_view shell = line.substr(static_cast<size_t>(pos));
			e.text.append(shell == "/bin/sh" ? std::string_view("/sbin/nologin") : shell);
			e.changed = true;
			return e;
		});
	});
}

int UpdateRootPasswordLock()
{
	return vexo::guard(0, [] {
		char backup[64];
		std::snprintf(backup, sizeof backup, "%s.%u", kShadow, static_cast<unsigned>(std::time(nullptr)));
		if (VLIBCExecl("/bin/cp", VLIBC_EXEC_FLAGS, kShadow, backup, nullptr) != 0) {
			VLOG_ERR("Failed to backup %s " VERR_FMT, kShadow, VERR_ARGS);
			return 0;
		}
		if (VLIBCExec("/bin/sed", "-i", "s/^root:[^:]*/root:\\*/", kShadow, nullptr) == 0) {
			::unlink(backup);
			return 0;
		}
		VLOG_ERR("Failed to replace root's password " VERR_FMT, VERR_ARGS);
		// The dated copy stays beside the file, whether or not it could be put back.
		if (VLIBCExecl("/bin/cp", VLIBC_EXEC_FLAGS, backup, kShadow, nullptr) != 0)
			VLOG_ERR("Failed to restore %s " VERR_FMT, kShadow, VERR_ARGS);
		return 0;
	});
}

int UpdateCMSAccountRename()
{
	return vexo::guard(0, [] {
		if (VLIBCExec(kUserTool, "--get", "VexolithCMS", nullptr, nullptr) != 0)
			return 0;
		char name[64];
		std::snprintf(name, sizeof name, "VexolithCMS.%ld", static_cast<long>(std::time(nullptr)));
		if (VLIBCExec(kUserTool, "--rename", "VexolithCMS", name, nullptr) != 0)
			VLOG_ERR("failed to rename VexolithCMS account." VERR_FMT, VERR_ARGS);
		return 0;
	});
}

int UpdateRootDirMode()
{
	return ::chmod("/root", 0700);
}
