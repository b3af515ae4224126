/*
 * Turns a recorded trace into numbered steps, picks the steps a kill sweep covers, and keeps the
 * sweep's reference record on disk for later processes. A trace goes through traced_steps into
 * sweep_points, whose numbers SweepPoints::shard then deals out among parallel cases. Separately,
 * shared_reference serves the stored record while the programs behind it are unchanged, and
 * otherwise runs the caller's make under a file lock.
 */
#include "testkit/sweep.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testkit/sandbox.hpp"
#include "testkit/tempdir.hpp"

namespace testkit {

// "step 12 rename /a b" gives number 12, kind "rename" and what "/a b": only the first two spaces
// after the prefix split, so what may hold spaces. Lines without the prefix are skipped, and a
// number that std::stoi cannot read throws.
std::vector<SweepStep> traced_steps(const std::vector<std::string> &trace)
{
	std::vector<SweepStep> steps;
	for (auto &line : trace) {
		if (line.rfind("step ", 0) != 0)
			continue;
		const size_t kind = line.find(' ', 5);
		if (kind == std::string::npos)
			throw std::runtime_error("bad step line in the trace: " + line);
		const size_t what = line.find(' ', kind + 1);
		SweepStep s;
		s.number = std::stoi(line.substr(5, kind - 5));
		s.kind = line.substr(kind + 1, what == std::string::npos ? std::string::npos : what - kind - 1);
		s.what = what == std::string::npos ? "" : line.substr(what + 1);
		steps.push_back(std::move(s));
	}
	return steps;
}

std::string SweepPoints::describe() const
{
	if (!sampled)
		return "all " + std::to_string(of) + " kill points";
	return "sampled: " + std::to_string(numbers.size()) + " of " + std::to_string(of) +
	       " kill points; scripts/test.sh --full kills at every one";
}

// Deals the numbers out in turn, so the shards are disjoint and cover everything: of 7 numbers,
// shard 1 of 3 takes indexes 1 and 4. shard counts from 0, and shards must be at least 1 because
// it is the loop's step.
std::vector<int> SweepPoints::shard(int shard, int shards) const
{
	std::vector<int> out;
	for (size_t i = static_cast<size_t>(shard); i < numbers.size(); i += static_cast<size_t>(shards))
		out.push_back(numbers[i]);
	return out;
}

SweepPoints sweep_points(const std::vector<SweepStep> &steps, const std::function<bool(const SweepStep &)> &keep,
			 int stride)
{
	SweepPoints p;
	p.of = steps.size();
	p.sampled = !full_sweeps();
	if (!p.sampled) {
		for (auto &s : steps)
			p.numbers.push_back(s.number);
		return p;
	}
	if (stride < 1)
		throw std::invalid_argument("the stride counts from 1");
	// A set, because several rules may choose the same step; it also yields the numbers in
	// ascending order.
	std::set<int> chosen;
	// The first and the last step of each kind.
	std::map<std::string, std::pair<int, int>> ends;
	for (size_t i = 0; i < steps.size(); i++) {
		const SweepStep &s = steps[i];
		// try_emplace stores the pair only at a kind's first step; the assignment then moves its
		// end. Steps 2, 5 and 9 of one kind give (2,2), (2,5), (2,9).
		ends.try_emplace(s.kind, s.number, s.number).first->second.second = s.number;
		// The stride counts positions in the list, not step numbers: stride 4 over ten steps takes
		// indexes 0, 4 and 8.
		if (keep(s) || s.kind == "rename" || i % static_cast<size_t>(stride) == 0)
			chosen.insert(s.number);
	}
	for (auto &[group, firstLast] : ends)
		chosen.insert({firstLast.first, firstLast.second});
	p.numbers.assign(chosen.begin(), chosen.end());
	return p;
}

namespace {

// A record as fields "<name length> <value length>\n<name><value>".
std::string pack(const SweepRecord &r)
{
	std::string out;
	for (auto &[k, v] : r)
		out += std::to_string(k.size()) + " " + std::to_string(v.size()) + "\n" + k + v;
	return out;
}

// Reads what pack wrote: "1 2\naxy" is the name "a" with the value "xy". Lengths rather than
// separators mark the ends, so both may contain line breaks. On false, r may already hold the
// fields before the bad one.
bool unpack(const std::string &text, SweepRecord &r)
{
	for (size_t pos = 0; pos < text.size();) {
		const size_t eol = text.find('\n', pos);
		if (eol == std::string::npos)
			return false;
		size_t klen = 0, vlen = 0;
		char *end = nullptr;
		klen = std::strtoul(text.c_str() + pos, &end, 10);
		vlen = std::strtoul(end, nullptr, 10);
		pos = eol + 1;
		if (klen + vlen > text.size() - pos)
			return false;
		r[text.substr(pos, klen)] = text.substr(pos + klen, vlen);
		pos += klen + vlen;
	}
	return true;
}

// Held for as long as the object lives: one case of a sweep makes the reference at a time.
class FileLock {
public:
	explicit FileLock(const std::string &path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644))
	{
		if (fd_ < 0)
			throw std::runtime_error("open " + path + ": " + std::strerror(errno));
		// A signal can interrupt the wait for the lock, so EINTR tries again.
		while (::flock(fd_, LOCK_EX) != 0)
			if (errno != EINTR) {
				::close(fd_);
				throw std::runtime_error("flock " + path + ": " + std::strerror(errno));
			}
	}
	// Closing the descriptor gives up the flock; O_CLOEXEC keeps a program started meanwhile from
	// inheriting it.
	~FileLock() { ::close(fd_); }
	FileLock(const FileLock &) = delete;
	FileLock &operator=(const FileLock &) = delete;

private:
	int fd_;
};

} // namespace

SweepRecord shared_reference(const std::string &name, const std::vector<std::string> &programs,
			     const std::function<bool(SweepRecord &)> &make)
{
	std::string key;
	// The kit's own programs run in every root: the preload, the fake program, the stand-ins.
	std::vector<std::string> all = {"/proc/self/exe", kemu_library(), fake_program(), cksum_program()};
	for (const char *tool : {"flash_erase", "nandwrite", "nanddump"})
		all.push_back(flash_tool_program(tool));
	all.insert(all.end(), programs.begin(), programs.end());
	// A program's identity as make sees it: a rebuild writes it anew. Its bytes would be surer,
	// but reading tens of megabytes in every case costs more than the reference run saves.
	for (auto &p : all) {
		struct stat st;
		if (::stat(p.c_str(), &st) != 0)
			throw std::runtime_error("stat " + p + ": " + std::strerror(errno));
		key += std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
		       std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) + " ";
	}
	const std::string dir = scratch_base() + "/sweeps";
	std::filesystem::create_directories(dir);
	const std::string path = dir + "/" + name;
	// Held through the check, make and the rename, so a second process waits here and then finds
	// the finished reference.
	FileLock lock(path + ".lock");
	SweepRecord r;
	// The kept reference: its key on the first line, then the record.
	if (exists(path)) {
		const std::string text = read_file(path);
		const size_t eol = text.find('\n');
		// The whole first line must equal the key, so a change in any program's device, inode,
		// size or modification time discards the record.
		if (eol != std::string::npos && text.compare(0, eol, key) == 0 && unpack(text.substr(eol + 1), r))
			return r;
		r.clear();
	}
	// When make returns false its record still goes to the caller but is not stored, so the next
	// case runs make again.
	if (make(r)) {
		// Written beside the target and renamed over it, so a process killed while writing leaves
		// no partial reference under the real name. unpack would accept a record cut off exactly
		// between two fields.
		const std::string tmp = path + ".new";
		write_file(tmp, key + "\n" + pack(r));
		if (::rename(tmp.c_str(), path.c_str()) != 0)
			throw std::runtime_error("rename " + tmp + ": " + std::strerror(errno));
	}
	return r;
}

} // namespace testkit
