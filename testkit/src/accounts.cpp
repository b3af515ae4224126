/*
 * Builds the appliance's account files as text in memory, one slot per AccountFile, and writes
 * them out together. Builders such as passwd() and group() end in raw(), which appends to a slot
 * and marks it laid; they return the object, so calls chain. Nothing reaches the disk until lay(),
 * which writes only the marked slots, at the running system's own paths or into a Sandbox's root.
 * Duplicates are not filtered: adding one user twice gives two lines.
 */
#include "testkit/accounts.hpp"

#include <filesystem>

#include "testkit/sandbox.hpp"
#include "testkit/tempdir.hpp"

namespace testkit {

namespace {

struct Place {
	const char *path;
	unsigned mode; // as the appliance keeps it: what holds a password hash is for root alone
};

// Indexed by the numeric value of AccountFile, so the entries must keep the enum's order;
// otherwise text lands at another file's path with that file's mode.
constexpr Place kPlaces[] = {
	{"/etc/passwd", 0644},
	{"/etc/shadow", 0600},
	{"/etc/group", 0644},
	{"/etc/group_desc", 0644},
	{"/etc/vexouser.conf", 0644},
	{"/usr/vexo/etc/private/smbpasswd", 0600},
	{"/var/lib/extrausers/passwd", 0644},
	{"/var/lib/extrausers/shadow", 0600},
	{"/var/lib/extrausers/group", 0644},
	{"/usr/vexo/etc/private/ldap_user", 0644},
	{"/usr/vexo/etc/private/ldap_group", 0644},
};

const Place &place(AccountFile f)
{
	return kPlaces[static_cast<size_t>(f)];
}

} // namespace

const char *account_path(AccountFile f)
{
	return place(f).path;
}

Accounts::File &Accounts::at(AccountFile f)
{
	return files_[static_cast<size_t>(f)];
}

Accounts &Accounts::add(AccountFile f, const std::string &line)
{
	return raw(f, line + "\n");
}

// Spreads one account over several files, with group id 100. The smbpasswd line is added when at
// least one of the two hashes is given.
Accounts &Accounts::user(const User &u)
{
	passwd(u.name, u.uid, 100, u.gecos, "/var/services/homes/" + u.name).shadow(u.name, u.hash).vexouser(u.name, u.mail);
	return u.lm.empty() && u.nt.empty() ? *this : smbpasswd(u.name, u.uid, u.lm, u.nt);
}

Accounts &Accounts::passwd(const std::string &name, unsigned uid, unsigned gid, const std::string &gecos,
			   const std::string &home, const std::string &shell)
{
	return add(AccountFile::Passwd, name + ":x:" + std::to_string(uid) + ":" + std::to_string(gid) + ":" + gecos +
						":" + home + ":" + shell);
}

Accounts &Accounts::shadow(const std::string &name, const std::string &hash, const std::string &aging)
{
	return add(AccountFile::Shadow, name + ":" + hash + ":" + aging);
}

Accounts &Accounts::vexouser(const std::string &name, const std::string &mail)
{
	return add(AccountFile::VexoUser, name + "::" + mail);
}

Accounts &Accounts::uid_index(unsigned next)
{
	// Kept apart from the slot's text so that text() can put it first however late it is set; a
	// second call replaces the number.
	uidIndex_ = "#$_@UID__INDEX@_$" + std::to_string(next) + "$\n";
	at(AccountFile::VexoUser).laid = true;
	return *this;
}

Accounts &Accounts::smbpasswd(const std::string &name, unsigned uid, const std::string &lm, const std::string &nt,
			       const std::string &changed)
{
	return add(AccountFile::Smbpasswd,
		   name + ":" + std::to_string(uid) + ":" + lm + ":" + nt + ":[U          ]:LCT-" + changed + ":");
}

Accounts &Accounts::group(const std::string &name, unsigned gid, const std::string &members)
{
	return add(AccountFile::Group, name + ":x:" + std::to_string(gid) + ":" + members);
}

Accounts &Accounts::group_desc(const std::string &name, const std::string &desc)
{
	return add(AccountFile::GroupDesc, name + ":" + desc);
}

Accounts &Accounts::raw(AccountFile f, const std::string &text)
{
	at(f).text += text;
	at(f).laid = true;
	return *this;
}

Accounts &Accounts::replace(AccountFile f, const std::string &text)
{
	at(f).text.clear();
	// The index line lives outside the slot's text, so it has to be dropped too, or text() would
	// still put it before the replacement.
	if (f == AccountFile::VexoUser)
		uidIndex_.clear();
	return raw(f, text);
}

Accounts &Accounts::with(AccountFile f)
{
	// With no text added, lay() writes an empty file; text added earlier stays.
	at(f).laid = true;
	return *this;
}

Accounts &Accounts::all_local()
{
	for (AccountFile f : {AccountFile::Passwd, AccountFile::Shadow, AccountFile::Group, AccountFile::GroupDesc,
			      AccountFile::VexoUser, AccountFile::Smbpasswd})
		with(f);
	return *this;
}

Accounts &Accounts::mode(AccountFile f, unsigned mode)
{
	// Zero means no override: lay() then takes the mode from kPlaces. Setting a mode does not mark
	// the file laid.
	at(f).mode = mode;
	return *this;
}

std::string Accounts::text(AccountFile f) const
{
	const File &file = files_[static_cast<size_t>(f)];
	return f == AccountFile::VexoUser ? uidIndex_ + file.text : file.text;
}

void Accounts::lay() const
{
	for (size_t i = 0; i < kFiles; i++) {
		const auto f = static_cast<AccountFile>(i);
		if (!files_[i].laid)
			continue;
		const std::filesystem::path path = place(f).path;
		std::filesystem::create_directories(path.parent_path());
		write_file(path.string(), text(f), files_[i].mode ? files_[i].mode : place(f).mode);
	}
}

void Accounts::lay(Sandbox &sb) const
{
	for (size_t i = 0; i < kFiles; i++) {
		const auto f = static_cast<AccountFile>(i);
		if (files_[i].laid)
			sb.file(place(f).path, text(f), files_[i].mode ? files_[i].mode : place(f).mode);
	}
}

} // namespace testkit
