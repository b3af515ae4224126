// A disposable appliance root made with bubblewrap.
//
// The root is a staging folder under the build tree's scratch space, bound at "/" inside the
// sandbox, so everything a run leaves there can be read from outside. The host's /usr/bin,
// /usr/sbin, /usr/lib, /usr/lib64 and /usr/share are bound read-only; /bin, /sbin, /lib and /lib64
// are symbolic links into them (or, where a fake program must stand at a path the host lacks,
// folders of links). /etc, /etc.defaults, /tmp, /var, /run and every other folder are the
// fixture's own. /dev is a fresh device folder with fixture files bound into it, /sys a fixture
// folder, /proc the real one or a fixture one (see ProcMode). The kernel-emulation preload is
// listed in /etc/ld.so.preload; its configuration is /.testkit/kemu.conf.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "testkit/run.hpp"
#include "testkit/syslog_capture.hpp"

namespace testkit {

// One recorded call of a fake program.
struct FakeCall {
	std::vector<std::string> argv; // argv[0] included
	std::string input;             // what it read on standard input
	std::map<std::string, std::string> env; // the chosen variables that were set
};

class Sandbox;

// A fake program at a path in the sandbox: records every call and answers as scripted.
class FakeProgram {
public:
	// The answer for every call that has no answer of its own.
	FakeProgram &reply(int status, const std::string &out = "", const std::string &err = "");
	// The answer for the n-th call (1-based).
	FakeProgram &reply_nth(int n, int status, const std::string &out = "", const std::string &err = "");
	// Runs a shell script instead of a canned answer (for every call, or the n-th): it gets the
	// call's arguments as "$@" and its standard input, and its exit status is the answer.
	FakeProgram &script(const std::string &sh, int n = 0);
	// Environment variables to record with each call.
	FakeProgram &record_env(const std::vector<std::string> &names);

	std::vector<FakeCall> calls() const;

private:
	friend class Sandbox;
	FakeProgram(std::string dir) : dir_(std::move(dir)) {}
	std::string answer_dir(int n) const;
	std::string dir_; // host path of its script folder
};

enum class ProcMode {
	Real,  // the sandbox's own procfs
	Fixture, // a fixture folder: files set by proc_file(), the rest links to the real /proc/.real
};

class Sandbox {
public:
	Sandbox();
	// A kept root in the folder root (made and laid when it holds none yet): it stays after the
	// object ends, and a later object of the same folder goes on with it.
	explicit Sandbox(const std::string &root);
	~Sandbox();
	// A new root with a copy of laid's files and fixture (devices, fakes, settings, the syslog so
	// far): each run of a sweep starts from one laid fixture without laying it again.
	Sandbox(const Sandbox &laid);
	Sandbox &operator=(const Sandbox &) = delete;

	// The host path of a path inside the root.
	std::string host(const std::string &path) const;
	const std::string &root() const { return root_; }

	// Fixture building. Paths are absolute paths inside the root; parents are created (0755).
	// Below the host's read-only folders (/usr/lib, /usr/share, ...) a file stands among links
	// to the host's entries, at any depth.
	Sandbox &file(const std::string &path, const std::string &content, unsigned mode = 0644, int uid = 0,
		      int gid = 0);
	Sandbox &dir(const std::string &path, unsigned mode = 0755, int uid = 0, int gid = 0);
	Sandbox &symlink(const std::string &target, const std::string &path);
	// A file under /dev (bound over the fresh device folder).
	Sandbox &dev_file(const std::string &path, const std::string &content, unsigned mode = 0644);
	// A file under /proc; switches /proc to ProcMode::Fixture.
	Sandbox &proc_file(const std::string &path, const std::string &content);
	// A file under /sys.
	Sandbox &sys_file(const std::string &path, const std::string &content);
	Sandbox &hostname(const std::string &name);
	// A host folder bound read-write at path: roots given the same folder share its files (two
	// nodes of a cluster, say).
	Sandbox &share(const std::string &host_dir, const std::string &path);
	Sandbox &network(bool on); // loopback-only namespace when off (the default)
	// The kernel-emulation preload's configuration (replaces it); a bad one throws (kemu_check).
	Sandbox &kemu(const std::string &config);
	// A fake program at path (the host's program there, if any, is hidden).
	FakeProgram &fake(const std::string &path);
	// Extra environment for runs.
	Sandbox &env(const std::string &name, const std::string &value);

	// Runs argv inside the root (cwd "/", or cwd when given) and waits for it.
	RunResult run(const std::vector<std::string> &argv, const std::string &input = "",
		      const std::string &cwd = "/");

	// What runs left behind.
	std::string read(const std::string &path) const;
	bool exists(const std::string &path) const;
	// The syslog messages of all runs so far, without their "<pri>date tag[pid]: " header.
	std::vector<std::string> syslog() const;
	const std::vector<SyslogRecord> &syslog_records() const { return log_; }
	// The preload's trace of intercepted calls (one line each).
	std::vector<std::string> kemu_trace() const;

	// The bubblewrap argument vector for argv (used by the command-line runner too).
	std::vector<std::string> bwrap_args(const std::vector<std::string> &argv, const std::string &cwd,
					    bool with_devlog) const;

private:
	void lay_base();
	void farm_dir(const std::string &dir);
	// Makes the folder that holds path (resolved) a fixture folder even below a read-only host
	// folder: that folder and each one down to path become folders of links to the host's.
	void show_host_path(const std::string &real);

	std::string root_;
	bool kept_ = false;
	std::string hostname_ = "vexo";
	bool net_ = false;
	ProcMode proc_ = ProcMode::Real;
	std::vector<std::string> dev_files_;
	std::vector<std::pair<std::string, std::string>> shares_; // host folder, path inside
	std::vector<std::string> farms_;       // host folders shown as folders of links
	std::vector<std::string> overbinds_;   // fake programs bound over host files
	std::map<std::string, std::string> env_;
	std::map<std::string, std::unique_ptr<FakeProgram>> fakes_;
	std::vector<SyslogRecord> log_;
};

// Paths of the kit's programs, from the build.
std::string kemu_library();
std::string fake_program();
// The stand-in of the appliance's "cksum -o 3" (testkit/standin/cksum.cpp).
std::string cksum_program();
// The stand-ins of the appliance's MTD tools: name "flash_erase", "nandwrite" or "nanddump"
// (testkit/standin/<name>.cpp).
std::string flash_tool_program(const std::string &name);
std::string sandbox_program();

} // namespace testkit
