// Internals shared by the domain join and query family.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "vexosdk/wins.h"

namespace vexo::wins {

inline constexpr const char *kAdvConfPath = "/usr/vexo/etc/smbinfo.conf";
inline constexpr const char *kSmbConf = "/usr/vexo/etc/smb.conf";
inline constexpr const char *kSmbAds = "/usr/vexo/etc/smb.ads";
inline constexpr const char *kStateFile = "/var/log/winlock.state";
inline constexpr const char *kNet = "/usr/bin/net";
inline constexpr const char *kPrivateDir = "/usr/vexo/etc/private/";

// A file of the private folder.
std::string private_path(const char *name);

// The yes/no keys of the advanced options and where their flag lives in the record.
struct AdvFlag {
	const char *key;
	int VEXOWINADVCONF::*field;
};

// Share-level flags, then domain flags, each in the order they are written.
extern const AdvFlag kAdvPart1Flags[6];
extern const AdvFlag kAdvPart2Flags[4];

// "yes" or "no".
inline const char *yes_no(int flag) { return flag ? "yes" : "no"; }

// One run of an outside program, started directly with its argument vector.
struct Command {
	std::vector<std::string> argv;  // argv[0] is the program's path
	std::string input;              // written to its standard input (else "/dev/null")
	std::vector<std::string> env;   // "NAME=value" entries added to this process's environment
	std::string outPath;            // standard output into this file (truncated or appended)
	bool append = false;
	bool errToOut = false;          // standard error with the output file, else discarded
};

// Runs the command and waits for it. With errText, standard error is read into it; with
// outText, standard output (when no outPath). The exit status (0..255), or -1 when it could not
// be started or ended by a signal.
int run(const Command &cmd, std::string *errText = nullptr, std::string *outText = nullptr);

// "net ads info <opt> <host>" into "adsinfo": true on exit status 0.
bool ads_info(const char *opt, const std::string &host);

// Whether a name written into the configuration files is safe there: not empty, and no control
// character, blank, bracket or brace.
bool config_name_ok(const char *name);

// The value of key in "key = value" lines of a text file (first match, spaces trimmed).
bool file_key(const std::string &path, const char *key, std::string &value);

// Host part of a controller entry ("host:port" gives "host").
std::string host_of(const std::string &entry);

// Splits at "," (empty entries kept).
std::vector<std::string> split_list(const char *list);

} // namespace vexo::wins
