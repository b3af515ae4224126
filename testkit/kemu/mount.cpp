// Mounts of emulated devices ("mount <source> <fstype> <0|errno> [dir=<folder>]"). A source
// named by at least one such line is emulated: mount(2) of it answers the errno of the line
// with its file-system type, EINVAL for a type without a line (the device holds another file
// system), and EBUSY when the target already has an emulated mount. A successful mount shows
// the device's files, kept in the fixture folder dir=, at the target: they are copied in (the
// target's own entries are set aside, as a mount hides them), and umount(2) of the target
// copies the target's files back into the folder (so the folder holds what was written to the
// device), empties the target and puts its own entries back. The emulated mounts are listed in
// /.testkit/kemu.mounts, shared by the processes of the root. Other sources and targets go to
// the kernel. Every call is traced (ops mount and umount): "<source> <target> <fstype> <flags>"
// and "<target>", with " !<errno>" on failure; rules of op mount match "<source> <target>
// <fstype>", rules of op umount the target.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "kemu.h"

using kemu::Op;
using kemu::real;

namespace {

const char kMounts[] = "/.testkit/kemu.mounts";
const char kUnder[] = "/.testkit/kemu.under";

// A mount line: mount(2) of source as fstype answers err, or shows the files of dir.
struct Source {
	std::string source, fstype, dir;
	int err = 0;
};

std::mutex g_mu;

// Never destroyed, and made on first use: calls may come before constructors and during exit.
std::vector<Source> &sources()
{
	static auto *l = new std::vector<Source>;
	return *l;
}

int real_open(const char *path, int flags, mode_t mode = 0)
{
	static auto fn = real<int (*)(const char *, int, ...)>("open");
	return fn(path, flags, mode);
}

ssize_t real_read(int fd, void *buf, size_t n)
{
	static auto fn = real<ssize_t (*)(int, void *, size_t)>("read");
	return fn(fd, buf, n);
}

ssize_t real_write(int fd, const void *buf, size_t n)
{
	static auto fn = real<ssize_t (*)(int, const void *, size_t)>("write");
	return fn(fd, buf, n);
}

int real_rename(const char *from, const char *to)
{
	static auto fn = real<int (*)(const char *, const char *)>("rename");
	return fn(from, to);
}

// The emulation's own changes to the tree are no steps of the kill rule: a mount happens whole.
int real_mkdir(const char *path, mode_t mode)
{
	static auto fn = real<int (*)(const char *, mode_t)>("mkdir");
	return fn(path, mode);
}

int real_rmdir(const char *path)
{
	static auto fn = real<int (*)(const char *)>("rmdir");
	return fn(path);
}

int real_unlink(const char *path)
{
	static auto fn = real<int (*)(const char *)>("unlink");
	return fn(path);
}

void reset()
{
	std::lock_guard<std::mutex> lock(g_mu);
	sources().clear();
}

void line(kemu::Line &l)
{
	Source m;
	m.source = l.arg("source");
	m.fstype = l.arg("file-system type");
	l.errno_value(l.arg("0 or errno"), m.err, true);
	if (auto dir = l.option("dir"))
		m.dir = *dir;
	if (!l.done())
		return;
	std::lock_guard<std::mutex> lock(g_mu);
	sources().push_back(m);
}

constexpr kemu::Emulation kMount = {.word = "mount", .usage = "<source> <fstype> <0|errno> [dir=<folder>]", .reset = reset, .line = line};
KEMU_REGISTER(kMount);

// ---- files, through the real calls so that no rule of the test counts them ----

std::vector<std::string> entries(const std::string &dir)
{
	std::vector<std::string> names;
	if (DIR *d = ::opendir(dir.c_str())) {
		while (dirent *e = ::readdir(d))
			if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
				names.push_back(e->d_name);
		::closedir(d);
	}
	return names;
}

bool remove_tree(const std::string &path)
{
	struct stat st;
	if (::lstat(path.c_str(), &st) != 0)
		return errno == ENOENT;
	if (S_ISDIR(st.st_mode)) {
		for (auto &n : entries(path))
			if (!remove_tree(path + "/" + n))
				return false;
		return real_rmdir(path.c_str()) == 0;
	}
	return real_unlink(path.c_str()) == 0;
}

bool empty_folder(const std::string &dir)
{
	for (auto &n : entries(dir))
		if (!remove_tree(dir + "/" + n))
			return false;
	return true;
}

bool copy_file(const std::string &from, const std::string &to, mode_t mode)
{
	int in = real_open(from.c_str(), O_RDONLY | O_CLOEXEC);
	if (in < 0)
		return false;
	int out = real_open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode & 07777);
	bool ok = out >= 0;
	char buf[65536];
	ssize_t n;
	while (ok && (n = real_read(in, buf, sizeof buf)) != 0)
		ok = n > 0 && real_write(out, buf, static_cast<size_t>(n)) == n;
	::close(in);
	if (out >= 0)
		ok = ::close(out) == 0 && ok;
	return ok && ::chmod(to.c_str(), mode & 07777) == 0;
}

// Copies the entries of folder from into the existing folder to.
bool copy_entries(const std::string &from, const std::string &to)
{
	for (auto &n : entries(from)) {
		std::string src = from + "/" + n, dst = to + "/" + n;
		struct stat st;
		if (::lstat(src.c_str(), &st) != 0)
			return false;
		bool ok;
		if (S_ISDIR(st.st_mode)) {
			ok = (real_mkdir(dst.c_str(), st.st_mode & 07777) == 0 || errno == EEXIST) && copy_entries(src, dst);
		} else if (S_ISLNK(st.st_mode)) {
			char target[4096];
			ssize_t len = ::readlink(src.c_str(), target, sizeof target - 1);
			ok = len >= 0 && (target[len] = '\0', ::symlink(target, dst.c_str()) == 0);
		} else {
			ok = copy_file(src, dst, st.st_mode);
		}
		if (!ok)
			return false;
	}
	return true;
}

bool move_entries(const std::string &from, const std::string &to)
{
	for (auto &n : entries(from))
		if (real_rename((from + "/" + n).c_str(), (to + "/" + n).c_str()) != 0)
			return false;
	return true;
}

// ---- the table of emulated mounts: "<target>\t<dir>" per line ----

struct Table {
	int fd = -1;
	std::vector<std::pair<std::string, std::string>> rows;

	Table()
	{
		fd = real_open(kMounts, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
		if (fd < 0)
			return;
		real<int (*)(int, int)>("flock")(fd, LOCK_EX); // the real call: no rule of the test counts it
		std::string text;
		char buf[4096];
		ssize_t n;
		while ((n = real_read(fd, buf, sizeof buf)) > 0)
			text.append(buf, static_cast<size_t>(n));
		for (size_t pos = 0; pos < text.size();) {
			size_t eol = text.find('\n', pos);
			std::string l = text.substr(pos, eol - pos);
			pos = eol == std::string::npos ? text.size() : eol + 1;
			size_t tab = l.find('\t');
			if (tab != std::string::npos)
				rows.emplace_back(l.substr(0, tab), l.substr(tab + 1));
		}
	}
	~Table()
	{
		if (fd >= 0)
			::close(fd);
	}
	Table(const Table &) = delete;
	Table &operator=(const Table &) = delete;

	int find(const std::string &target) const
	{
		for (size_t i = 0; i < rows.size(); i++)
			if (rows[i].first == target)
				return static_cast<int>(i);
		return -1;
	}
	bool save()
	{
		std::string text;
		for (auto &[t, d] : rows)
			text += t + "\t" + d + "\n";
		return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 &&
		       real_write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
	}
};

// Where the target's own entries wait while a device is mounted on it.
std::string under(const std::string &target)
{
	std::string name = target;
	for (char &c : name)
		if (c == '/')
			c = '_';
	return std::string(kUnder) + "/" + name;
}

std::string clean(const char *path)
{
	std::string p = path ? path : "";
	while (p.size() > 1 && p.back() == '/')
		p.pop_back();
	return p;
}

int do_mount(const std::string &source, const std::string &target, const std::string &fstype)
{
	std::string dir;
	bool known = false, typed = false;
	int answer = 0;
	{
		std::lock_guard<std::mutex> lock(g_mu);
		for (auto &l : sources()) {
			if (l.source != source)
				continue;
			known = true;
			if (l.fstype == fstype && !typed) {
				typed = true;
				answer = l.err;
				dir = l.dir;
			}
		}
	}
	if (!known)
		return -1;
	if (int err = kemu::inject(Op::Mount, source + " " + target + " " + fstype))
		return err;
	Table table;
	if (table.fd < 0)
		return EIO;
	if (table.find(target) >= 0)
		return EBUSY;
	if (!typed)
		return EINVAL;
	if (answer)
		return answer;
	struct stat st;
	if (::stat(target.c_str(), &st) != 0)
		return ENOENT;
	if (!S_ISDIR(st.st_mode))
		return ENOTDIR;
	real_mkdir(kUnder, 0755);
	const std::string aside = under(target);
	if ((real_mkdir(aside.c_str(), 0755) != 0 && errno != EEXIST) || !move_entries(target, aside))
		return EIO;
	if (!dir.empty() && !copy_entries(dir, target))
		return EIO;
	table.rows.emplace_back(target, dir);
	return table.save() ? 0 : EIO;
}

// -1: not an emulated mount.
int do_umount(const std::string &target)
{
	if (int err = kemu::inject(Op::Umount, target))
		return err;
	Table table;
	int i = table.fd >= 0 ? table.find(target) : -1;
	if (i < 0)
		return -1;
	const std::string dir = table.rows[static_cast<size_t>(i)].second;
	if (!dir.empty() && (!empty_folder(dir) || !copy_entries(target, dir)))
		return EIO;
	if (!empty_folder(target))
		return EIO;
	const std::string aside = under(target);
	if (!move_entries(aside, target))
		return EIO;
	real_rmdir(aside.c_str());
	table.rows.erase(table.rows.begin() + i);
	return table.save() ? 0 : EIO;
}

} // namespace

extern "C" {

int mount(const char *source, const char *target, const char *fstype, unsigned long flags, const void *data)
{
	kemu::ensure_loaded();
	const std::string src = source ? source : "", tgt = clean(target), type = fstype ? fstype : "";
	int err = do_mount(src, tgt, type);
	if (err < 0) {
		static auto fn = real<int (*)(const char *, const char *, const char *, unsigned long, const void *)>("mount");
		err = fn(source, target, fstype, flags, data) == 0 ? 0 : errno;
	}
	kemu::trace(Op::Mount, src + " " + tgt + " " + type + " " + std::to_string(flags), err);
	if (err) {
		errno = err;
		return -1;
	}
	return 0;
}

int umount2(const char *target, int flags)
{
	kemu::ensure_loaded();
	const std::string tgt = clean(target);
	int err = do_umount(tgt);
	if (err < 0) {
		static auto fn = real<int (*)(const char *, int)>("umount2");
		err = fn(target, flags) == 0 ? 0 : errno;
	}
	kemu::trace(Op::Umount, tgt, err);
	if (err) {
		errno = err;
		return -1;
	}
	return 0;
}

int umount(const char *target)
{
	return umount2(target, 0);
}

} // extern "C"
