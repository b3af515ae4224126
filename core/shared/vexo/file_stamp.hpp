// A file as a reader last saw it, so that what was read from it (or a handle kept open on it)
// is used again only while the file is unchanged.
#pragma once

#include <ctime>
#include <sys/stat.h>

namespace vexo {

// Whether time a comes before time b.
inline bool earlier(const timespec &a, const timespec &b)
{
	return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Missing, or the file's device, inode, size and times. A file replaced by rename or written in
// place shows another stamp, so what was read from it stays good while the stamp is the same.
struct FileStamp {
	bool exists = false;
	dev_t dev = 0;
	ino_t ino = 0;
	off_t size = 0;
	timespec mtime{}, ctime{};

	bool same(const struct stat &st) const
	{
		return exists && st.st_dev == dev && st.st_ino == ino && st.st_size == size &&
		       st.st_mtim.tv_sec == mtime.tv_sec && st.st_mtim.tv_nsec == mtime.tv_nsec &&
		       st.st_ctim.tv_sec == ctime.tv_sec && st.st_ctim.tv_nsec == ctime.tv_nsec;
	}
	void remember(const struct stat &st)
	{
		exists = true;
		dev = st.st_dev;
		ino = st.st_ino;
		size = st.st_size;
		mtime = st.st_mtim;
		ctime = st.st_ctim;
	}
	// Whether the file last changed before now (a reading of CLOCK_REALTIME_COARSE taken before
	// the file was read). File times come from that coarse clock, so a file changed within the
	// tick of its read could change again in that tick under the same stamp: such a file is not
	// to be trusted on its stamp alone.
	bool settled(const timespec &now) const { return earlier(mtime, now) && earlier(ctime, now); }
};

} // namespace vexo
