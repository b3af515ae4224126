/*
 * Converts between one line of NFS export text and a Line, which holds a path and a rule for each
 * host. Parsing takes the quoted path first, then loops over the host(options) groups and hands
 * each option to a helper that sets fields of the rule. Formatting goes the other way and spells
 * out each flag, defaults included. A failed parse may leave the output partly filled, so callers
 * should use it only on true.
 */
#include "nfs/nfs_internal.h"

#include <cstdio>
#include <cstring>

namespace vexo::os::nfs {

namespace {

// Fails only for an unknown security kind. Options apply in order and the last one wins: "rw,ro"
// ends with privilege 0.
bool option(NFS_OPTION_EXTEND &r, const std::string &o)
{
	static const struct {
		const char *on, *off;
		int NFS_OPTION_EXTEND::*field;
	} kFlags[] = {{"rw", "ro", &NFS_OPTION_EXTEND::privilege},
		      {"root_squash", "no_root_squash", &NFS_OPTION_EXTEND::rootSquash},
		      {"sync", "async", &NFS_OPTION_EXTEND::sync},
		      {"insecure", "secure", &NFS_OPTION_EXTEND::insecure}};
	for (const auto &f : kFlags) {
		if (o == f.on || o == f.off) {
			r.*(f.field) = o == f.on;
			return true;
		}
	}
	if (o.rfind("sec=", 0) != 0)
		return true; // other options are the NFS server's own
	// A sec= option replaces the set, including the sys default from parse: "sec=krb5:krb5p"
	// leaves sys off.
	r.sys = r.krb5 = r.krb5i = r.krb5p = 0;
	std::size_t at = 4;
	// The bound is inclusive so that an empty last kind is seen and refused: both "sec=" and
	// "sec=sys:" return false.
	while (at <= o.size()) {
		std::size_t end = o.find(':', at);
		end = end == std::string::npos ? o.size() : end;
		const std::string kind = o.substr(at, end - at);
		if (kind == "sys")
			r.sys = 1;
		else if (kind == "krb5")
			r.krb5 = 1;
		else if (kind == "krb5i")
			r.krb5i = 1;
		else if (kind == "krb5p")
			r.krb5p = 1;
		else
			return false;
		at = end + 1;
	}
	return true;
}

} // namespace

bool parse(const std::string &text, Line &out)
{
	if (text.empty() || text[0] != '"')
		return false;
	// The next quote ends the path, so a path can't contain one itself.
	const std::size_t close = text.find('"', 1);
	if (close == std::string::npos)
		return false;
	out.path = text.substr(1, close - 1);
	out.rules.clear();
	std::size_t at = close + 1;
	for (;;) {
		while (at < text.size() && (text[at] == ' ' || text[at] == '\t'))
			at++;
		if (at >= text.size())
			return true;
		// Refuses a group without both brackets, with ")" ahead of "(", or with no host name
		// before the "(".
		const std::size_t open = text.find('(', at), end = text.find(')', at);
		if (open == std::string::npos || end == std::string::npos || end < open || open == at)
			return false;
		NFS_OPTION_EXTEND r{};
		// Without a sec= option the rule means sys; the other flags start at 0, that is ro,
		// no_root_squash, async and secure.
		r.sys = 1;
		const std::string host = text.substr(at, open - at);
		// A name as long as the array is refused too, since the terminator copied below needs a
		// byte.
		if (host.size() >= sizeof r.szHost)
			return false;
		std::memcpy(r.szHost, host.c_str(), host.size() + 1);
		const std::string opts = text.substr(open + 1, end - open - 1);
		// Empty options are skipped. For "rw,,sync" o goes 0, 3, 4 and then 9, past the length of
		// 8, which ends the loop.
		for (std::size_t o = 0; o <= opts.size();) {
			std::size_t comma = opts.find(',', o);
			comma = comma == std::string::npos ? opts.size() : comma;
			if (comma > o && !option(r, opts.substr(o, comma - o)))
				return false;
			o = comma + 1;
		}
		out.rules.push_back(r);
		at = end + 1;
	}
}

std::string format(const Line &line)
{
	std::string out = "\"" + line.path + "\"";
	for (const NFS_OPTION_EXTEND &r : line.rules) {
		std::string sec;
		// Joins the kinds that are set with colons, so krb5 and krb5p give "krb5:krb5p".
		for (const auto &[on, name] : {std::pair{r.sys, "sys"}, {r.krb5, "krb5"}, {r.krb5i, "krb5i"}, {r.krb5p, "krb5p"}})
			if (on)
				sec += (sec.empty() ? "" : ":") + std::string(name);
		// A rule with only privilege set for host "nas" gives "
		// nas(rw,no_root_squash,async,secure,sec=sys)"; an empty set of kinds is written as sys,
		// the same default parse uses.
		out += " " + std::string(r.szHost) + "(" + (r.privilege ? "rw" : "ro") + "," +
		       (r.rootSquash ? "root_squash" : "no_root_squash") + "," + (r.sync ? "sync" : "async") + "," +
		       (r.insecure ? "insecure" : "secure") + ",sec=" + (sec.empty() ? "sys" : sec) + ")";
	}
	return out;
}

} // namespace vexo::os::nfs
