#include "testkit/sandbox.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include "testkit/kemu.hpp"
#include "testkit/tempdir.hpp"

namespace fs = std::filesystem;

namespace testkit {

namespace {

// The host folders shown read-only inside every root.
const char *const kHostDirs[] = {"/usr/bin", "/usr/sbin", "/usr/lib", "/usr/lib64", "/usr/share"};
// Top-level links into them, as on a merged-/usr system.
const std::pair<const char *, const char *> kTopLinks[] = {
	{"bin", "usr/bin"}, {"sbin", "usr/sbin"}, {"lib", "usr/lib"}, {"lib64", "usr/lib64"}};

[[noreturn]] void fail(const std::string &what)
{
	throw std::runtime_error(what + ": " + std::strerror(errno));
}

void mkdirs(const std::string &path, unsigned mode = 0755)
{
	std::error_code ec;
	fs::create_directories(path, ec);
	if (ec)
		throw std::runtime_error("mkdir " + path + ": " + ec.message());
	::chmod(path.c_str(), mode);
}

std::string parent_of(const std::string &path)
{
	return fs::path(path).parent_path().string();
}

// Maps /bin, /sbin, /lib and /lib64 onto the /usr folders they link to.
std::string resolve_top_link(const std::string &path)
{
	for (auto &[top, target] : kTopLinks) {
		std::string prefix = std::string("/") + top + "/";
		if (path.rfind(prefix, 0) == 0)
			return "/" + std::string(target) + "/" + path.substr(prefix.size());
	}
	return path;
}

const char *host_dir_of(const std::string &path)
{
	for (const char *d : kHostDirs)
		if (path.rfind(std::string(d) + "/", 0) == 0)
			return d;
	return nullptr;
}

void copy_file(const std::string &from, const std::string &to, unsigned mode)
{
	write_file(to, testkit::read_file(from), mode);
}

// The host folders bound into every root at their own paths.
std::vector<std::string> tree_paths()
{
	std::vector<std::string> trees = {VEXO_SOURCE_DIR};
	const std::string build = VEXO_BUILD_DIR;
	if (build.rfind(std::string(VEXO_SOURCE_DIR) + "/", 0) != 0)
		trees.push_back(build);
	return trees;
}

// bubblewrap makes the folders leading to a mount point inside the root, that is in the staging
// folder. For a checkout under /tmp that puts a folder of this machine into the appliance's
// /tmp. The first folder of each path the root lacks is what a run will add.
std::vector<std::string> missing_mount_dirs(const std::string &root, const std::vector<std::string> &paths)
{
	std::vector<std::string> out;
	for (auto &p : paths) {
		fs::path cur = root;
		for (auto &part : fs::path(p).relative_path()) {
			cur /= part;
			std::error_code ec;
			if (!fs::exists(fs::symlink_status(cur, ec))) {
				out.push_back(cur.string());
				break;
			}
		}
	}
	return out;
}

// Removes a folder made only as a mount point: folders, nothing else, all of them empty.
void remove_mount_dir(const fs::path &dir)
{
	std::error_code ec;
	if (!fs::is_directory(fs::symlink_status(dir, ec)))
		return;
	for (auto &e : fs::directory_iterator(dir, ec))
		remove_mount_dir(e.path());
	fs::remove(dir, ec); // fails, and keeps it, if a run put anything there
}

// Removes, when a run ends, the mount-point folders it caused in the root.
class MountDirs {
public:
	explicit MountDirs(const std::string &root)
	{
		auto paths = tree_paths();
		paths.push_back(scratch_base());
		dirs_ = missing_mount_dirs(root, paths);
	}
	~MountDirs()
	{
		for (auto &d : dirs_)
			remove_mount_dir(d);
	}
	MountDirs(const MountDirs &) = delete;
	MountDirs &operator=(const MountDirs &) = delete;

private:
	std::vector<std::string> dirs_;
};

} // namespace

std::string kemu_library() { return VEXO_KEMU_LIBRARY; }
std::string fake_program() { return VEXO_FAKE_PROGRAM; }
std::string cksum_program() { return VEXO_CKSUM_PROGRAM; }
std::string flash_tool_program(const std::string &name) { return std::string(VEXO_STANDIN_DIR) + "/vexo-" + name; }
std::string sandbox_program() { return VEXO_SANDBOX_PROGRAM; }
std::string initctl_program() { return std::string(VEXO_STANDIN_DIR) + "/vexo-initctl"; }

// ---- fake programs ----

std::string FakeProgram::answer_dir(int n) const
{
	std::string d = dir_ + "/" + (n > 0 ? std::to_string(n) : std::string("default"));
	mkdirs(d);
	return d;
}

FakeProgram &FakeProgram::reply(int status, const std::string &out, const std::string &err)
{
	return reply_nth(0, status, out, err);
}

FakeProgram &FakeProgram::reply_nth(int n, int status, const std::string &out, const std::string &err)
{
	std::string d = answer_dir(n);
	write_file(d + "/status", std::to_string(status));
	write_file(d + "/stdout", out);
	write_file(d + "/stderr", err);
	std::filesystem::remove(d + "/script");
	return *this;
}

FakeProgram &FakeProgram::script(const std::string &sh, int n)
{
	write_file(answer_dir(n) + "/script", sh, 0755);
	return *this;
}

FakeProgram &FakeProgram::record_env(const std::vector<std::string> &names)
{
	std::string text;
	for (auto &n : names)
		text += n + "\n";
	write_file(dir_ + "/env", text);
	return *this;
}

std::vector<FakeCall> FakeProgram::calls() const
{
	// Each call: "call\n", then fields "<kind> <len>\n<bytes>\n" (kind "arg", "stdin" or
	// "env=NAME"), then "end\n".
	std::vector<FakeCall> calls;
	if (!testkit::exists(dir_ + "/calls"))
		return calls;
	const std::string log = testkit::read_file(dir_ + "/calls");
	size_t pos = 0;
	while (pos < log.size()) {
		size_t eol = log.find('\n', pos);
		if (eol == std::string::npos)
			break;
		std::string head = log.substr(pos, eol - pos);
		pos = eol + 1;
		if (head == "call") {
			calls.emplace_back();
			continue;
		}
		size_t sp = head.find(' ');
		if (head == "end" || calls.empty() || sp == std::string::npos)
			continue;
		std::string kind = head.substr(0, sp);
		size_t len = std::strtoul(head.c_str() + sp + 1, nullptr, 10);
		std::string value = log.substr(pos, len);
		pos += len + 1;
		if (kind == "arg")
			calls.back().argv.push_back(value);
		else if (kind == "stdin")
			calls.back().input = value;
		else if (kind.rfind("env=", 0) == 0)
			calls.back().env[kind.substr(4)] = value;
	}
	return calls;
}

// ---- the root ----

Sandbox::Sandbox()
{
	std::string templ = scratch_base() + "/sb.XXXXXX";
	if (!::mkdtemp(templ.data()))
		fail("mkdtemp " + templ);
	root_ = templ;
	lay_base();
}

Sandbox::Sandbox(const std::string &root) : root_(fs::absolute(root).lexically_normal().string()), kept_(true)
{
	while (root_.size() > 1 && root_.back() == '/')
		root_.pop_back();
	if (testkit::exists(root_ + "/.testkit"))
		return;
	mkdirs(root_);
	lay_base();
}

namespace {

// Copies the folder from (a descriptor of it) into the new folder to, entry by entry: files with
// their bytes, links as links (a target inside the root old moves to the root now), owners,
// modes and times kept. Sockets and the like are left out: only runs make them.
void copy_tree(int from, int to, const std::string &path, const std::string &old, const std::string &now)
{
	DIR *d = ::fdopendir(::dup(from));
	if (!d)
		fail("opendir " + path);
	std::unique_ptr<DIR, int (*)(DIR *)> dir(d, ::closedir);
	while (struct dirent *e = ::readdir(d)) {
		const char *name = e->d_name;
		if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
			continue;
		const std::string at = path + "/" + name;
		struct stat st;
		if (::fstatat(from, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
			fail("stat " + at);
		if (S_ISDIR(st.st_mode)) {
			if (::mkdirat(to, name, 0700) != 0)
				fail("mkdir " + at);
			int src = ::openat(from, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
			int dst = ::openat(to, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
			if (src < 0 || dst < 0) {
				const int err = errno;
				::close(src);
				::close(dst);
				errno = err;
				fail("open " + at);
			}
			try {
				copy_tree(src, dst, at, old, now);
			} catch (...) {
				::close(src);
				::close(dst);
				throw;
			}
			::close(src);
			// Mode and times last: the entries made inside would change the times, a read-only
			// mode would refuse them.
			const struct timespec times[2] = {st.st_atim, st.st_mtim};
			const bool kept = ::fchown(dst, st.st_uid, st.st_gid) == 0 && ::fchmod(dst, st.st_mode & 07777) == 0 &&
					  ::futimens(dst, times) == 0;
			::close(dst);
			if (!kept)
				fail("chown/chmod " + at);
		} else if (S_ISLNK(st.st_mode)) {
			std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
			const ssize_t n = ::readlinkat(from, name, target.data(), target.size());
			if (n < 0 || static_cast<size_t>(n) >= target.size())
				fail("readlink " + at);
			target.resize(static_cast<size_t>(n));
			if (target.rfind(old + "/", 0) == 0)
				target = now + target.substr(old.size());
			if (::symlinkat(target.c_str(), to, name) != 0 || ::fchownat(to, name, st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW) != 0)
				fail("symlink " + at);
		} else if (S_ISREG(st.st_mode)) {
			int src = ::openat(from, name, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
			if (src < 0)
				fail("open " + at);
			int dst = ::openat(to, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
			if (dst < 0) {
				::close(src);
				fail("create " + at);
			}
			off_t left = st.st_size;
			while (left > 0) {
				ssize_t n = ::copy_file_range(src, nullptr, dst, nullptr, static_cast<size_t>(left), 0);
				if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS)) {
					char buf[65536];
					n = ::read(src, buf, sizeof buf);
					if (n > 0 && ::write(dst, buf, static_cast<size_t>(n)) != n)
						n = -1;
				}
				if (n <= 0)
					break;
				left -= n;
			}
			const struct timespec times[2] = {st.st_atim, st.st_mtim};
			const bool ok = left == 0 && ::fchown(dst, st.st_uid, st.st_gid) == 0 &&
					::fchmod(dst, st.st_mode & 07777) == 0 && ::futimens(dst, times) == 0;
			::close(src);
			::close(dst);
			if (!ok)
				fail("copy " + at);
		}
	}
}

} // namespace

Sandbox::Sandbox(const Sandbox &laid)
	: hostname_(laid.hostname_), net_(laid.net_), proc_(laid.proc_), dev_files_(laid.dev_files_),
	  shares_(laid.shares_), farms_(laid.farms_), overbinds_(laid.overbinds_), env_(laid.env_), log_(laid.log_)
{
	std::string templ = scratch_base() + "/sb.XXXXXX";
	if (!::mkdtemp(templ.data()))
		fail("mkdtemp " + templ);
	root_ = templ;
	try {
		int from = ::open(laid.root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		int to = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
		if (from < 0 || to < 0) {
			const int err = errno;
			::close(from);
			::close(to);
			errno = err;
			fail("open " + laid.root_);
		}
		try {
			copy_tree(from, to, laid.root_, laid.root_, root_);
		} catch (...) {
			::close(from);
			::close(to);
			throw;
		}
		::close(from);
		::close(to);
		::chmod(root_.c_str(), 0755);
	} catch (...) {
		std::error_code ec;
		fs::remove_all(root_, ec);
		throw;
	}
	// Folders of the old root shared into it are the new root's own copies.
	for (auto &[from, to] : shares_)
		if (from == laid.root_ || from.rfind(laid.root_ + "/", 0) == 0)
			from = root_ + from.substr(laid.root_.size());
	for (auto &[path, fake] : laid.fakes_)
		fakes_.emplace(path, std::unique_ptr<FakeProgram>(new FakeProgram(root_ + fake->dir_.substr(laid.root_.size()))));
}

Sandbox::~Sandbox()
{
	const char *keep = std::getenv("VEXO_KEEP_SANDBOX");
	if (kept_ || (keep && *keep))
		return;
	std::error_code ec;
	fs::remove_all(root_, ec);
}

std::string Sandbox::host(const std::string &path) const
{
	if (path.empty() || path[0] != '/')
		throw std::invalid_argument("sandbox paths are absolute: " + path);
	return root_ + resolve_top_link(path);
}

void Sandbox::lay_base()
{
	::chmod(root_.c_str(), 0755);
	for (const char *d : kHostDirs)
		mkdirs(root_ + d);
	for (auto &[top, target] : kTopLinks)
		if (::symlink(target, (root_ + "/" + top).c_str()) != 0)
			fail("symlink");
	for (const char *d : {"/etc", "/etc.defaults", "/var/log", "/var/lib", "/run/lock", "/proc", "/dev", "/sys",
			      "/home", "/usr/local", "/.testkit/fake", "/.testkit/dev", "/.testkit/fakebin"})
		mkdirs(root_ + d);
	mkdirs(root_ + "/tmp", 01777);
	mkdirs(root_ + "/root", 0700);
	// The online processors, as the appliance's sysfs tells them: the C library counts them from
	// this file (the DB library asks on every open) and, without it, from the whole of /proc/stat.
	const char kOnline[] = "/sys/devices/system/cpu/online";
	std::string online;
	try {
		online = read_file(kOnline);
	} catch (const std::runtime_error &) {
	}
	if (online.empty())
		online = (get_nprocs() > 1 ? "0-" + std::to_string(get_nprocs() - 1) : "0") + "\n";
	mkdirs(root_ + "/sys/devices/system/cpu");
	write_file(root_ + kOnline, online, 0444);
	if (::symlink("../run", (root_ + "/var/run").c_str()) != 0 ||
	    ::symlink("../run/lock", (root_ + "/var/lock").c_str()) != 0)
		fail("symlink");

	write_file(root_ + "/etc/passwd", "root:x:0:0:root:/root:/bin/sh\n"
					  "nobody:x:65534:65534:nobody:/nonexistent:/usr/sbin/nologin\n");
	write_file(root_ + "/etc/group", "root:x:0:\nusers:x:100:\nnogroup:x:65534:\n");
	// Accounts beyond the files come from extrausers, whose files a fixture lays under
	// /var/lib/extrausers: the domain and directory accounts of the appliance.
	write_file(root_ + "/etc/nsswitch.conf", "passwd: files extrausers\ngroup: files extrausers\n"
						"shadow: files extrausers\nhosts: files\n");
	mkdirs(root_ + "/var/lib/extrausers");
	write_file(root_ + "/etc/hosts", "127.0.0.1 localhost\n");
	if (testkit::exists("/etc/ld.so.cache"))
		copy_file("/etc/ld.so.cache", root_ + "/etc/ld.so.cache", 0644);
	write_file(root_ + "/etc/ld.so.preload", kemu_library() + "\n");
	write_file(root_ + "/.testkit/kemu.conf", "");
}

Sandbox &Sandbox::file(const std::string &path, const std::string &content, unsigned mode, int uid, int gid)
{
	std::string h = host(path);
	show_host_path(resolve_top_link(path));
	std::error_code ec;
	if (fs::is_symlink(h, ec))
		fs::remove(h, ec); // the link to the host's file

	mkdirs(parent_of(h));
	write_file(h, content, mode);
	if (::chown(h.c_str(), uid, gid) != 0 || ::chmod(h.c_str(), mode) != 0)
		fail("chown/chmod " + h);
	return *this;
}

Sandbox &Sandbox::dir(const std::string &path, unsigned mode, int uid, int gid)
{
	std::string h = host(path);
	mkdirs(h, mode);
	if (::chown(h.c_str(), uid, gid) != 0 || ::chmod(h.c_str(), mode) != 0)
		fail("chown/chmod " + h);
	return *this;
}

Sandbox &Sandbox::symlink(const std::string &target, const std::string &path)
{
	std::string h = host(path);
	mkdirs(parent_of(h));
	fs::remove(h);
	if (::symlink(target.c_str(), h.c_str()) != 0)
		fail("symlink " + h);
	return *this;
}

Sandbox &Sandbox::dev_file(const std::string &path, const std::string &content, unsigned mode)
{
	if (path.rfind("/dev/", 0) != 0)
		throw std::invalid_argument("not under /dev: " + path);
	std::string h = root_ + "/.testkit" + path;
	mkdirs(parent_of(h));
	write_file(h, content, mode);
	for (auto &d : dev_files_)
		if (d == path)
			return *this;
	dev_files_.push_back(path);
	return *this;
}

Sandbox &Sandbox::proc_file(const std::string &path, const std::string &content)
{
	if (path.rfind("/proc/", 0) != 0)
		throw std::invalid_argument("not under /proc: " + path);
	if (proc_ != ProcMode::Fixture) {
		proc_ = ProcMode::Fixture;
		mkdirs(root_ + "/proc/.real");
		// Everything the fixture does not set comes from the real procfs: the named entries of
		// the host's /proc and the first process numbers of the sandbox's own pid namespace.
		for (auto &e : fs::directory_iterator("/proc")) {
			std::string name = e.path().filename().string();
			if (!name.empty() && !std::isdigit(static_cast<unsigned char>(name[0])))
				::symlink((".real/" + name).c_str(), (root_ + "/proc/" + name).c_str());
		}
		for (int pid = 1; pid <= 512; pid++)
			::symlink((".real/" + std::to_string(pid)).c_str(), (root_ + "/proc/" + std::to_string(pid)).c_str());
	}
	// A fixture file replaces the link at its top-level entry with a folder or file of our own.
	std::string rel = path.substr(6);
	std::string top = rel.substr(0, rel.find('/'));
	std::string topHost = root_ + "/proc/" + top;
	struct stat st;
	if (::lstat(topHost.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
		::unlink(topHost.c_str());
		if (rel.find('/') != std::string::npos) {
			// Keep the real entries of that folder visible beside the fixture's.
			mkdirs(topHost);
			std::error_code ec;
			for (auto &e : fs::recursive_directory_iterator("/proc/" + top, ec)) {
				std::string sub = e.path().string().substr(6 + top.size());
				std::string dst = topHost + sub;
				if (e.is_directory(ec))
					mkdirs(dst);
				else
					::symlink(("/proc/.real/" + top + sub).c_str(), dst.c_str());
			}
		}
	}
	std::string h = root_ + path;
	mkdirs(parent_of(h));
	fs::remove(h);
	write_file(h, content, 0444);
	return *this;
}

Sandbox &Sandbox::sys_file(const std::string &path, const std::string &content)
{
	if (path.rfind("/sys/", 0) != 0)
		throw std::invalid_argument("not under /sys: " + path);
	return file(path, content);
}

Sandbox &Sandbox::share(const std::string &host_dir, const std::string &path)
{
	shares_.emplace_back(host_dir, path);
	return *this;
}

Sandbox &Sandbox::hostname(const std::string &name)
{
	hostname_ = name;
	return *this;
}

Sandbox &Sandbox::network(bool on)
{
	net_ = on;
	return *this;
}

Sandbox &Sandbox::kemu(const std::string &config)
{
	kemu_check(config);
	write_file(root_ + "/.testkit/kemu.conf", config);
	return *this;
}

Sandbox &Sandbox::env(const std::string &name, const std::string &value)
{
	env_[name] = value;
	return *this;
}

void Sandbox::farm_dir(const std::string &dir)
{
	for (auto &f : farms_)
		if (f == dir)
			return;
	farms_.push_back(dir);
	// A fake bound over a host program of this folder becomes a plain file among the links.
	std::erase_if(overbinds_, [&](const std::string &p) {
		if (parent_of(p) != dir)
			return false;
		copy_file(root_ + "/.testkit/fakebin" + p, root_ + p, 0755);
		return true;
	});
	for (auto &e : fs::directory_iterator(dir)) {
		std::string name = e.path().filename().string();
		std::string link = root_ + dir + "/" + name;
		if (!testkit::exists(link))
			::symlink(("/.host" + dir + "/" + name).c_str(), link.c_str());
	}
}

void Sandbox::show_host_path(const std::string &real)
{
	const char *hostDir = host_dir_of(real);
	if (!hostDir)
		return;
	farm_dir(hostDir);
	// Each folder below: its link to the host's folder becomes a folder of links.
	for (size_t slash = real.find('/', std::strlen(hostDir) + 1); slash != std::string::npos;
	     slash = real.find('/', slash + 1)) {
		const std::string sub = real.substr(0, slash);
		const std::string h = root_ + sub;
		std::error_code ec;
		if (fs::is_symlink(h, ec))
			fs::remove(h);
		else if (fs::is_directory(h, ec))
			continue;
		mkdirs(h);
		if (!fs::is_directory(sub, ec))
			continue;
		for (auto &e : fs::directory_iterator(sub)) {
			const std::string name = e.path().filename().string();
			::symlink(("/.host" + sub + "/" + name).c_str(), (h + "/" + name).c_str());
		}
	}
}

FakeProgram &Sandbox::fake(const std::string &path)
{
	const std::string real = resolve_top_link(path);
	auto it = fakes_.find(real);
	if (it != fakes_.end())
		return *it->second;

	if (const char *hostDir = host_dir_of(real)) {
		bool farmed = false;
		for (auto &f : farms_)
			farmed |= f == hostDir;
		if (!farmed && testkit::exists(real)) {
			// Hide the host's program by binding the fake over it.
			std::string src = root_ + "/.testkit/fakebin" + real;
			mkdirs(parent_of(src));
			copy_file(fake_program(), src, 0755);
			overbinds_.push_back(real);
		} else {
			// The host has no program there: show its folder as a folder of links.
			show_host_path(real);
			std::string h = root_ + real;
			fs::remove(h);
			copy_file(fake_program(), h, 0755);
		}
	} else {
		std::string h = root_ + real;
		mkdirs(parent_of(h));
		copy_file(fake_program(), h, 0755);
	}
	std::string dir = root_ + "/.testkit/fake" + real;
	mkdirs(dir);
	auto fp = std::unique_ptr<FakeProgram>(new FakeProgram(dir));
	fp->reply(0);
	return *fakes_.emplace(real, std::move(fp)).first->second;
}

std::vector<std::string> Sandbox::bwrap_args(const std::vector<std::string> &argv, const std::string &cwd,
					     bool with_devlog) const
{
	std::vector<std::string> a = {"bwrap", "--bind", root_, "/"};
	for (const char *d : kHostDirs) {
		if (!testkit::exists(d))
			continue;
		bool farmed = false;
		for (auto &f : farms_)
			farmed |= f == d;
		a.insert(a.end(), {"--ro-bind", d, farmed ? std::string("/.host") + d : std::string(d)});
	}
	for (auto &p : overbinds_)
		a.insert(a.end(), {"--ro-bind", root_ + "/.testkit/fakebin" + p, p});

	// The source and build trees at their own paths, so test binaries and the built programs
	// run unchanged; the scratch space below them is private to this root.
	for (auto &t : tree_paths())
		a.insert(a.end(), {"--ro-bind", t, t});
	a.insert(a.end(), {"--tmpfs", scratch_base()});

	a.insert(a.end(), {"--dev", "/dev"});
	for (auto &d : dev_files_)
		a.insert(a.end(), {"--bind", root_ + "/.testkit" + d, d});
	for (auto &[from, to] : shares_)
		a.insert(a.end(), {"--bind", from, to});
	if (with_devlog)
		a.insert(a.end(), {"--bind", root_ + "/.testkit/devlog", "/dev/log"});
	a.insert(a.end(), {"--proc", proc_ == ProcMode::Real ? "/proc" : "/proc/.real"});

	a.insert(a.end(), {"--unshare-pid", "--unshare-ipc", "--unshare-uts", "--hostname", hostname_});
	if (!net_)
		a.push_back("--unshare-net");
	a.insert(a.end(), {"--die-with-parent", "--clearenv"});
	std::map<std::string, std::string> env = {
		{"PATH", "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"},
		{"HOME", "/root"},
		{"VEXO_SCRATCH", scratch_base()},
		// What the fixture-laying test binaries check before they touch a fixed path.
		{"VEXO_APPLIANCE_ROOT", "1"},
		// The preload is not instrumented and comes first; sanitized programs must accept that.
		{"ASAN_OPTIONS", "verify_asan_link_order=0"},
	};
	for (const char *pass : {"UBSAN_OPTIONS", "GTEST_COLOR", "GTEST_OUTPUT", "TERM", "VEXO_TEST_FULL"})
		if (const char *v = std::getenv(pass))
			env[pass] = v;
	if (const char *v = std::getenv("ASAN_OPTIONS"))
		env["ASAN_OPTIONS"] += std::string(":") + v;
	for (auto &[k, v] : env_)
		env[k] = v;
	for (auto &[k, v] : env)
		a.insert(a.end(), {"--setenv", k, v});
	a.insert(a.end(), {"--chdir", cwd, "--"});
	a.insert(a.end(), argv.begin(), argv.end());
	return a;
}

RunResult Sandbox::run(const std::vector<std::string> &argv, const std::string &input, const std::string &cwd)
{
	SyslogCapture capture(root_ + "/.testkit/devlog");
	MountDirs mount_dirs(root_);
	RunResult r = run_program(bwrap_args(argv, cwd, true), input);
	for (auto &rec : capture.records())
		log_.push_back(rec);
	return r;
}

std::string Sandbox::read(const std::string &path) const
{
	return testkit::read_file(host(path));
}

bool Sandbox::exists(const std::string &path) const
{
	return testkit::exists(host(path));
}

std::vector<std::string> Sandbox::syslog() const
{
	std::vector<std::string> out;
	for (auto &r : log_)
		out.push_back(r.message);
	return out;
}

std::vector<std::string> Sandbox::kemu_trace() const
{
	return read_lines(root_ + "/.testkit/kemu.trace");
}

} // namespace testkit
