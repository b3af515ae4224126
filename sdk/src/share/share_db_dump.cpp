#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "share/share_internal.h"
#include "vexo/file_stamp.hpp"
#include "vexo/guard.hpp"
#include "vexo/io.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/proc.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"

namespace {

constexpr const char *kConf = "/usr/vexo/etc/smb.conf";
constexpr const char *kTmp = "/usr/vexo/etc/smb.conf.tmp";
constexpr const char *kTmpBak = "/usr/vexo/etc/smb.conf.tmp.bak";

// A stored text as one line of the configuration: a control character (a line break that would
// start a setting or a section of its own) becomes a space.
std::string one_line(const char *s)
{
	std::string out(s ? s : "");
	for (char &c : out)
		if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
			c = ' ';
	return out;
}

// The text of one reserved section as it is appended to the temporary file: its header and its
// pairs in slot order, after a newline when it is the file's first. False (error set) when it
// cannot be made.
bool append_reserved(std::string &out, const char *name, const VLIBSZHASH *pairs)
{
	// A key that starts with "[" would make its line read as a section header; a commented-out
	// setting ("#key = value") is copied as it is.
	for (int i = 0; i < pairs->nSlot; i++)
		if (pairs->slot[i].pszKey && pairs->slot[i].pszKey[0] == '[') {
			VERR(VLIBC_ERR_BAD_PARAM);
			return false;
		}
	char *buf = nullptr;
	std::size_t len = 0;
	FILE *fp = open_memstream(&buf, &len);
	if (!fp) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return false;
	}
	const int rc = VLIBCSzHashFileWrite(fp, name, pairs, "\t%s = %s\n");
	const bool closed = std::fclose(fp) == 0;
	const std::unique_ptr<char, decltype(&std::free)> owned(buf, &std::free);
	if (rc != 0 || !closed) {
		if (rc == 0)
			VERR(VLIBC_ERR_NO_MEMORY);
		return false;
	}
	if (out.empty())
		out.push_back('\n');
	out.append(buf, len);
	return true;
}

// The reserved sections of smb.conf, in file order, as they open the new file (each name once:
// a name that comes again is already there). One read of smb.conf serves them all; the share
// sections are passed over unread.
int reserved_section_dump(std::string &out)
{
	VLIBSZHASH *pairs = VLIBCSzHashAlloc(1024);
	if (!pairs) {
		VERR(VLIBC_ERR_NO_MEMORY);
		return -1;
	}
	struct Walk {
		std::string &out;
		std::vector<std::string> written;
		bool failed = false; // a section that could not be copied, already logged
	} walk{out, {}};
	const int listed = VLIBCFileWalkSectionsIf(
		kConf, &pairs, [](const char *name, void *) { return VEXOShareSectionTypeGet(name) == 1 ? 1 : 0; },
		[](const char *name, int got, VLIBSZHASH **pp, void *ctx) {
			auto &w = *static_cast<Walk *>(ctx);
			int ret = 0;
			if (got < 0) {
				VLOG_ERR("Failed to get section on %s:[%s]" VERR_FMT, kConf, name, VERR_ARGS);
				ret = -1;
			} else if (std::find(w.written.begin(), w.written.end(), name) == w.written.end()) {
				if (!append_reserved(w.out, name, *pp)) {
					VLOG_ERR("Failed to add section on %s:[%s]" VERR_FMT, kTmp, name, VERR_ARGS);
					ret = -1;
				} else {
					w.written.emplace_back(name);
				}
			}
			// Each section is read into a hash of its own, so that its pairs keep the order a
			// fresh hash gives them, whatever an earlier section grew it to.
			VLIBSZHASH *fresh = ret == 0 ? VLIBCSzHashAlloc(1024) : nullptr;
			if (ret == 0 && !fresh) {
				VERR(VLIBC_ERR_NO_MEMORY);
				ret = -1;
			}
			if (fresh) {
				VLIBCSzHashFree(*pp);
				*pp = fresh;
			}
			w.failed = ret != 0;
			return ret;
		},
		&walk);
	VLIBCSzHashFree(pairs);
	if (walk.failed)
		return -1;
	if (listed <= 0) {
		VLOG_ERR("VLIBCFileEnumSection failed! [%s]" VERR_FMT, kConf, VERR_ARGS);
		return -1;
	}
	return 0;
}

const char *yes_no(bool on)
{
	return on ? "yes" : "no";
}

const char *sep(const std::string &list)
{
	return list.empty() ? "" : ",";
}

// The section of one stored share into *text.
int general_section_text(const char *value, int cbValue, std::string *text)
{
	VEXOSHARE *s = nullptr;
	if (vexo::share::unpack(value, static_cast<std::size_t>(cbValue), &s) != 0) {
		VLOG_ERR("VEXOShareDBUnPack() failed!! vexoerr=0x%04X", VLIBCErrGet());
		return -1;
	}
	const std::string name = one_line(s->name), deny = one_line(s->denyList), rw = one_line(s->rwList),
			  ro = one_line(s->roList), comment = one_line(s->comment), path = one_line(s->path);
	std::string valid = ro.empty() ? rw : (rw.empty() ? ro : ro + "," + rw);
	if (RemoveSameUsers(valid.data()) < 0) {
		VLOG_ERR("RemoveSameUsers() failed! vexoerr=0x%04X, szUserList=[%s]", VLIBCErrGet(), valid.c_str());
		VEXOShareFree(s);
		return -1;
	}
	valid.resize(std::strlen(valid.c_str()));
	const int st = s->status;
	std::string out = "[" + name + "]\n";
	char line[64];
	auto add = [&](const std::string &text) { out += text; };
	if (st & VEXO_SHARE_FORBIDDEN) {
		add("\tforbidden=nobody," + deny + sep(deny) + "nobody\n");
		add("\tinvalid users=nobody,@users,nobody\n");
	} else {
		add("\tinvalid users=nobody," + deny + sep(deny) + "nobody\n");
	}
	add("\tvalid users=nobody," + valid + sep(valid) + "nobody\n");
	add("\tcomment=\"" + comment + "\"\n");
	add("\tpath=" + path + "\n");
	add("\tguest ok=yes\n");
	const bool enc = st & VEXO_SHARE_ENCRYPTED, locked = st & VEXO_SHARE_LOCKED;
	if (!enc) {
		add(std::string("\tbrowseable=") + yes_no(s->browseable) + "\n");
	} else if (!locked) {
		add(s->browseable ? "\tbrowseable=yes\n\tencryption=yes\n" : "\tbrowseable=no\n\tencryption=hide\n");
	} else {
		add(s->browseable ? "\tbrowseable=no\n\tencryption=show\n" : "\tbrowseable=no\n\tencryption=no\n");
	}
	if (enc) {
		if (st & VEXO_SHARE_AUTO_DECRYPT)
			add("\tautodecrypt=yes\n");
		std::snprintf(line, sizeof line, "\tlenEncKey=%d\n", s->keyLength == 16 ? 16 : 32);
		add(line);
	}
	const struct {
		const char *key;
		int bit;
	} flags[] = {{"fileindex", VEXO_SHARE_FILE_INDEX},		{"mediaindex", VEXO_SHARE_MEDIA_INDEX},
		     {"edit vexoacl", VEXO_SHARE_EDIT_ACL},		{"win share", VEXO_SHARE_WIN_SHARE},
		     {"skip smb perm", VEXO_SHARE_SKIP_SMB_PERM},	{"enable recycle bin", VEXO_SHARE_RECYCLE},
		     {"recycle bin admin only", VEXO_SHARE_RECYCLE_ADMIN}, {"hide unreadable", VEXO_SHARE_HIDE_UNREADABLE}};
	for (auto &f : flags)
		add(std::string("\t") + f.key + "=" + yes_no(st & f.bit) + "\n");
	add(std::string("\tftp disable list=") + yes_no(s->ftpFlags & VEXO_SHARE_FTP_NO_LIST) + "\n");
	add(std::string("\tftp disable modify=") + yes_no(s->ftpFlags & VEXO_SHARE_FTP_NO_MODIFY) + "\n");
	add(std::string("\tftp disable download=") + yes_no(s->ftpFlags & VEXO_SHARE_FTP_NO_DOWNLOAD) + "\n");
	add("\tread list=nobody," + ro + sep(ro) + "nobody\n");
	add("\twrite list=nobody," + rw + sep(rw) + "nobody\n");
	add("\twriteable=yes\n");
	VEXOShareFree(s);
	*text = std::move(out);
	return 0;
}

// The section texts of the last regeneration in cursor order, each with its key and the record
// it was made from as the database stores it. A section is a function of its record alone, and
// two stored records are equal exactly when the records are, so an unchanged record's text is
// written again as it stands without the record being read out: a change of one share, which
// regenerates the whole file, reads and formats only that share's section anew.
struct Section {
	std::string key, stored, text;
};
using Sections = std::vector<Section>;

// What the last regeneration left: the file it renamed over smb.conf (valid only when it did),
// how much of it the reserved sections make, the share sections, and smb.conf's stamp right
// after the rename where it shows that nobody has written the file since it was made (see
// mark_written), else none.
struct LastDump {
	bool valid = false;
	std::string file;
	std::size_t reserved = 0;
	Sections sections;
	vexo::FileStamp stamp;
};

LastDump &last_dump()
{
	static auto *last = new LastDump; // kept to the end of the process
	return *last;
}

// The kept sections as one walk takes them over. The records come in the same order again
// unless shares came or went, so each is looked for first right after the one found last, and
// by its key only when the order changed.
class Kept {
public:
	explicit Kept(Sections &last) : last_(last) {}

	// The kept section of key, not taken yet, or null.
	Section *find(std::string_view key)
	{
		if (next_ < last_.size() && last_[next_].key == key)
			return &last_[next_++];
		if (!indexed_) {
			for (std::size_t i = 0; i < last_.size(); i++)
				index_.emplace(last_[i].key, i);
			indexed_ = true;
		}
		const auto it = index_.find(key);
		if (it == index_.end())
			return nullptr;
		next_ = it->second + 1;
		return &last_[it->second];
	}

private:
	Sections &last_;
	std::size_t next_ = 0;
	bool indexed_ = false;
	std::unordered_map<std::string_view, std::size_t> index_; // views of the keys, which stay
};

// The section of one stored record appended to out, and kept in made; a record that is not the
// one a kept section was made from is read from the database and formatted.
int general_section_dump(VEXOSHAREDB *db, std::string &out, std::string_view key, const char *stored, int cbStored,
			 Kept &kept, Sections &made)
{
	if (!stored) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	const std::string_view record(stored, static_cast<std::size_t>(cbStored));
	Section section;
	section.key.assign(key);
	if (Section *was = kept.find(key); was && was->stored == record) {
		// Taken whole (the key stays for the lookups): what an interrupted walk leaves is
		// never stale.
		section.stored = std::move(was->stored);
		section.text = std::move(was->text);
	} else {
		section.stored.assign(record);
		void *value = nullptr;
		int cbValue = 0;
		const int got = VLIBCBdbGet(db->pDb, key.data(), static_cast<int>(key.size()), &value, &cbValue);
		const std::unique_ptr<void, decltype(&VLIBCBdbFree)> held(value, &VLIBCBdbFree);
		if (got != 0 || general_section_text(static_cast<const char *>(value), cbValue, &section.text) != 0)
			return -1;
	}
	out += section.text;
	made.push_back(std::move(section));
	return 0;
}

// The new file written as the walk makes it: a piece is written once there is enough of it, and
// its writeback started, so that the disk takes the file while the walk goes on and the sync
// before the rename waits for the last piece only.
class Writer {
public:
	Writer(int fd, const std::string &out) : fd_(fd), out_(out) {}

	// Writes what was made since the last write: all of it, or only once it is a piece's worth.
	bool write(bool all)
	{
		const std::size_t n = out_.size() - written_;
		if (n == 0 || (!all && n < kPiece))
			return true;
		if (!vexo::write_all(fd_, out_.data() + written_, n))
			return false;
		// Only a start: where it fails, the sync writes the piece.
		sync_file_range(fd_, static_cast<off_t>(written_), static_cast<off_t>(n), SYNC_FILE_RANGE_WRITE);
		written_ = out_.size();
		return true;
	}

private:
	static constexpr std::size_t kPiece = 256 * 1024;
	int fd_;
	const std::string &out_;
	std::size_t written_ = 0;
};

// The sections of every stored share, in cursor order, into out.
int walk_sections(VEXOSHAREDB *db, std::string &out, Sections &made, Writer &writer)
{
	Kept kept(last_dump().sections);
	if (VLIBCBdbCursorSetType(db->pDb, 2) != 0) {
		VLOG_ERR("VLIBCBdbCursorSetType() failed, vexoerr=0x%04X", VLIBCErrGet());
		return -1;
	}
	for (bool first = true;; first = false) {
		if (!first && VLIBCBdbCursorSetType(db->pDb, 4) != 0) {
			VLOG_ERR("VLIBCBdbCursorSetType() failed, vexoerr=0x%04X", VLIBCErrGet());
			return -1;
		}
		if (VLIBCBdbCursorGetStored(db->pDb, 0, &db->pKey, &db->cbKey, &db->pValue, &db->cbValue) != 0)
			return VLIBCErrGet() == 0xB500 ? 0 : -1;
		const char *key = static_cast<const char *>(db->pKey);
		if (!key || db->cbKey <= 0) {
			VLOG(LOG_WARNING, "VLIBCBdbCursorGet() get a NULL key!");
			continue;
		}
		const std::string k(key, static_cast<std::size_t>(db->cbKey));
		if (k[0] == '#') {
			if (VEXOShareSectionTypeGet(k.c_str() + 1) == 1)
				VLOG_ERR("Share DB has useless reserved section[%s]!" VERR_FMT, k.c_str() + 1, VERR_ARGS);
			continue;
		}
		if (general_section_dump(db, out, k, static_cast<const char *>(db->pValue), db->cbValue, kept, made) != 0) {
			VLOG_ERR("GeneralSectionDump() failed!! key=%s, vexoerr=0x%04X", k.c_str(), VLIBCErrGet());
			return -1;
		}
		if (!writer.write(false)) {
			VERR(VLIBC_ERR_WRITE);
			return -1;
		}
	}
}

// Whether smb.conf holds exactly bytes, compared as it is read, a piece at a time.
bool conf_holds(const std::string &bytes)
{
	const vexo::UniqueFd fd(open(kConf, O_RDONLY | O_NONBLOCK | O_CLOEXEC));
	struct stat st {};
	if (!fd || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
	    static_cast<std::uint64_t>(st.st_size) != bytes.size())
		return false;
	static char piece[65536]; // under the regeneration's lock
	std::size_t at = 0;
	for (;;) {
		const ssize_t got = vexo::read_full(fd.get(), piece, sizeof piece);
		if (got < 0 || static_cast<std::size_t>(got) > bytes.size() - at ||
		    std::memcmp(piece, bytes.data() + at, static_cast<std::size_t>(got)) != 0)
			return false;
		at += static_cast<std::size_t>(got);
		if (static_cast<std::size_t>(got) < sizeof piece)
			return at == bytes.size();
	}
}

// Sets the new file's modification time a nanosecond before that of its last write, a time that
// no later write gives it: a write stamps the file with the clock's time, which is not earlier
// than that of a write before it (and a clock set back would have to meet this very nanosecond).
// written is the file as it was before the mark. Left alone on a file system that keeps whole
// seconds only.
bool mark_written(int fd, struct stat *written)
{
	if (fstat(fd, written) != 0 || written->st_mtim.tv_nsec == 0)
		return false;
	timespec times[2] = {{0, UTIME_OMIT}, written->st_mtim};
	times[1].tv_nsec--;
	return futimens(fd, times) == 0;
}

// smb.conf's stamp right after the rename, where it is the file made (written is its stat before
// the mark) and still bears the mark; else none.
vexo::FileStamp marked_stamp(const struct stat &written)
{
	vexo::FileStamp stamp;
	struct stat st {};
	if (stat(kConf, &st) == 0 && st.st_dev == written.st_dev && st.st_ino == written.st_ino &&
	    vexo::earlier(st.st_mtim, written.st_mtim))
		stamp.remember(st);
	return stamp;
}

// Whether smb.conf still holds the file the last regeneration left: by its stamp where that
// bore the mark, so that any write since shows another, else by its bytes.
bool conf_unchanged(const LastDump &last)
{
	if (!last.valid)
		return false;
	struct stat st {};
	if (last.stamp.exists && stat(kConf, &st) == 0 && last.stamp.same(st))
		return true;
	return conf_holds(last.file);
}

// The reserved sections that open the new file: those the last regeneration wrote when smb.conf
// still holds the file it left (they are made from its bytes alone), else read from smb.conf.
int reserved_sections(const LastDump &last, std::string &reserved)
{
	if (conf_unchanged(last)) {
		reserved.assign(last.file, 0, last.reserved);
		return 0;
	}
	return reserved_section_dump(reserved);
}

// The new file, made whole in memory after the reserved sections and written a piece of a
// quarter of a megabyte at a time as it grows. The file is kept as the last one written, though
// valid only once it has taken smb.conf's name.
int walk(VEXOSHAREDB *db, LastDump &last, const std::string &reserved, int fd)
{
	Sections made;
	made.reserve(last.sections.size());
	// The buffer of the last file serves again: one of the whole file's size is then at hand,
	// instead of one grown again, copy by copy, from nothing.
	last.valid = false;
	std::string &out = last.file;
	out = reserved;
	last.reserved = reserved.size();
	Writer writer(fd, out);
	const int ret = walk_sections(db, out, made, writer);
	last.sections = std::move(made);
	if (ret != 0)
		return ret;
	if (!writer.write(true)) {
		VERR(VLIBC_ERR_WRITE);
		return -1;
	}
	return 0;
}

// The database as the walk reads it: through a read-only handle of its own where one can be had,
// since the DB library maps a read-only file whole, where it reads a read-write handle's file a
// page at a time through that handle's cache (the caller's handle walks at half the speed). The
// caller's handle is synced first, so that the file holds whatever the caller stored through it.
// Where the sync or the open fails, the caller's handle is read as it stands, and the error state
// is left as it was: the walk's result is the same either way.
class Source {
public:
	explicit Source(VEXOSHAREDB *caller) : db_(caller)
	{
		const vexo::share::ErrorState before;
		if (caller->pDb && VLIBCBdbSync(caller->pDb) == 0)
			own_.pDb = VLIBCBdbOpen(VEXO_SHARE_DB_PATH, O_RDONLY, 0);
		if (own_.pDb)
			db_ = &own_;
		else
			before.restore();
	}
	~Source()
	{
		if (!own_.pDb)
			return;
		VLIBCBdbClose(own_.pDb);
		VLIBCBdbFree(own_.pKey);
		VLIBCBdbFree(own_.pValue);
	}
	Source(const Source &) = delete;
	Source &operator=(const Source &) = delete;

	VEXOSHAREDB *db() const { return db_; }

private:
	VEXOSHAREDB own_{};
	VEXOSHAREDB *db_;
};

} // namespace

extern "C" int VEXOShareDBDump(VEXOSHAREDB *db)
{
	return vexo::guard(-1, [&] {
		if (!db) {
			VERR(VLIBC_ERR_BAD_PARAM);
			return -1;
		}
		if (access(kTmp, F_OK) == 0 && VLIBCExecl("/bin/mv", 0, "-f", kTmp, kTmpBak, nullptr) != 0) {
			VLOG_ERR("[%s] already exists. Failed to backup." VERR_FMT, kTmp, VERR_ARGS);
			return -1;
		}
		static std::mutex lock;
		const std::lock_guard<std::mutex> hold(lock);
		LastDump &last = last_dump();
		int ret = -1;
		bool removeTmp = true;
		std::string reserved;
		if (reserved_sections(last, reserved) != 0) {
			VLOG_ERR("Failed to ReservedSectionDump." VERR_FMT, VERR_ARGS);
		} else if (vexo::UniqueFd fd(open(kTmp, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666)); !fd) {
			VERR(VLIBC_ERR_OPEN);
			removeTmp = false;
		} else {
			{
				// Closed before the sync, so that the DB library lets go of the file while
				// the disk takes the last piece.
				const Source source(db);
				ret = walk(source.db(), last, reserved, fd.get());
			}
			// On disk before it takes the old file's name: a power cut never leaves a short file.
			if (ret == 0 && fsync(fd.get()) != 0) {
				VLOG_ERR("fflush failed!! errno=%d/%m", errno);
				VERR(VLIBC_ERR_WRITE);
				ret = -1;
			}
			struct stat written {};
			const bool marked = ret == 0 && mark_written(fd.get(), &written);
			if (fd.close() != 0 && ret == 0) {
				VERR(VLIBC_ERR_WRITE);
				ret = -1;
			}
			if (ret == 0 && std::rename(kTmp, kConf) != 0) {
				VERR(VLIBC_ERR_RENAME);
				ret = -1;
			}
			last.valid = ret == 0;
			last.stamp = last.valid && marked ? marked_stamp(written) : vexo::FileStamp{};
		}
		if (ret != 0 && removeTmp && unlink(kTmp) != 0 && errno != ENOENT)
			VERR(0x3900);
		return ret;
	});
}
