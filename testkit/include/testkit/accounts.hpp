// The account files of an appliance root, laid by one call.
//
// Local users and groups live in "/etc/passwd", "/etc/shadow", "/etc/group", "/etc/group_desc",
// "/etc/vexouser.conf" (the uid index and each user's mail) and "/usr/vexo/etc/private/smbpasswd";
// domain and directory accounts in the name service's extrausers files; the directory's own
// lists in "/usr/vexo/etc/private/ldap_user" and "ldap_group". A test names the accounts, and
// lay() writes every file that got a line (or was asked for), each as the appliance keeps it:
//
//   testkit::Accounts()
//	   .passwd("admin", 1024, 100, "", "/var/services/homes/admin")
//	   .group("users", 100, "admin")
//	   .all_local()
//	   .lay(sb);
//
// Lines stand in each file in the order they were given. A line the typed calls cannot make (a
// broken entry, a comment, a whole file given verbatim) goes in with raw().
#pragma once

#include <array>
#include <cstddef>
#include <string>

namespace testkit {

class Sandbox;

enum class AccountFile {
	Passwd,      // "/etc/passwd"
	Shadow,      // "/etc/shadow"
	Group,       // "/etc/group"
	GroupDesc,   // "/etc/group_desc"
	VexoUser,    // "/etc/vexouser.conf"
	Smbpasswd,   // "/usr/vexo/etc/private/smbpasswd"
	ExtraPasswd, // "/var/lib/extrausers/passwd"
	ExtraShadow, // "/var/lib/extrausers/shadow"
	ExtraGroup,  // "/var/lib/extrausers/group"
	LdapUser,    // "/usr/vexo/etc/private/ldap_user"
	LdapGroup,   // "/usr/vexo/etc/private/ldap_group"
};

// The path of an account file inside the root.
const char *account_path(AccountFile f);

// A local user as the appliance makes one: its line in "/etc/passwd" (group 100, home
// "/var/services/homes/<name>", shell "/bin/sh"), "/etc/shadow" and "/etc/vexouser.conf", and in
// smbpasswd when its hashes are given.
struct User {
	std::string name;
	unsigned uid;
	std::string gecos = "";
	std::string hash = "*";
	std::string mail = "";
	std::string lm = ""; // the smbpasswd hashes: none, no smbpasswd line
	std::string nt = "";
};

class Accounts {
public:
	// The user's line in each of its files.
	Accounts &user(const User &u);
	// The aging fields of a shadow entry that never expires.
	static constexpr const char *kAging = "19000:0:99999:7:::";

	// "name:x:uid:gid:gecos:home:shell" in "/etc/passwd".
	Accounts &passwd(const std::string &name, unsigned uid, unsigned gid = 100, const std::string &gecos = "",
			 const std::string &home = "/", const std::string &shell = "/bin/sh");
	// "name:hash:aging" in "/etc/shadow".
	Accounts &shadow(const std::string &name, const std::string &hash, const std::string &aging = kAging);
	// "name::mail" in "/etc/vexouser.conf".
	Accounts &vexouser(const std::string &name, const std::string &mail = "");
	// The uid index line "#$_@UID__INDEX@_$next$", which stands first in "/etc/vexouser.conf".
	Accounts &uid_index(unsigned next);
	// "name:uid:lm:nt:[U          ]:LCT-<changed>:" in smbpasswd (changed: the hex time of the
	// last password change).
	Accounts &smbpasswd(const std::string &name, unsigned uid, const std::string &lm, const std::string &nt,
			    const std::string &changed = "0");
	// "name:x:gid:members" in "/etc/group" (members a comma-separated list).
	Accounts &group(const std::string &name, unsigned gid, const std::string &members = "");
	// "name:description" in "/etc/group_desc".
	Accounts &group_desc(const std::string &name, const std::string &desc);
	// Text added to a file as it stands (its newlines its own).
	Accounts &raw(AccountFile f, const std::string &text);
	// The file's whole text, in place of what it got so far.
	Accounts &replace(AccountFile f, const std::string &text);
	// Lays the file even when it got no line (then empty).
	Accounts &with(AccountFile f);
	// Lays the six local files, empty where they got no line: the set an appliance always has.
	Accounts &all_local();
	// The file's mode instead of the appliance's (0600 for the shadow files and smbpasswd,
	// 0644 for the rest).
	Accounts &mode(AccountFile f, unsigned mode);

	// The text a file will have.
	std::string text(AccountFile f) const;

	// Writes the files at their paths in this process's own root (a test that runs inside its
	// sandbox), their folders made as needed; a file that was there is replaced.
	void lay() const;
	// Writes them into a sandbox from outside.
	void lay(Sandbox &sb) const;

private:
	static constexpr size_t kFiles = static_cast<size_t>(AccountFile::LdapGroup) + 1;
	struct File {
		std::string text;
		bool laid = false;
		unsigned mode = 0;
	};
	File &at(AccountFile f);
	Accounts &add(AccountFile f, const std::string &line);

	std::array<File, kFiles> files_{};
	std::string uidIndex_;
};

} // namespace testkit
