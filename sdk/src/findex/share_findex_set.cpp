#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "findex/findex_internal.h"
#include "vexo/guard.hpp"
#include "vexo/run.hpp"
#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/proc.h"
#include "vexosdk/ea.h"
#include "vexosdk/findex.h"
#include "vexosdk/share.h"

namespace {

// Loads the schema into a new database: the database path as sqlite3's argument, the schema as
// its standard input, no shell. The exit status, or -1.
int load_schema(const std::string &db)
{
	vexo::UniqueFd schema(::open(VEXO_FINDEX_SCHEMA, O_RDONLY | O_CLOEXEC));
	if (!schema)
		return -1;
	const char *argv[] = {VEXO_FINDEX_SQLITE, db.c_str(), nullptr};
	const pid_t pid = ::fork();
	if (pid < 0)
		return -1;
	if (pid == 0) {
		vexo::stdio_to_null();
		if (::dup2(schema.get(), STDIN_FILENO) < 0)
			::_exit(255);
		::execv(argv[0], const_cast<char *const *>(argv));
		::_exit(255);
	}
	int status = 0;
	if (vexo::wait_for(pid, &status) != pid || !WIFEXITED(status))
		return -1;
	return WEXITSTATUS(status);
}

int remove_all(const std::string &sharePath)
{
	int ret = 0;
	const std::string db = vexo::findex::store_path(sharePath, VEXO_FINDEX_DB_NAME);
	const std::string queue = vexo::findex::store_path(sharePath, VEXO_FINDEX_QUEUE_NAME);
	if (db.empty() || queue.empty())
		return -1;
	for (const std::string &f : {db, db + "-journal", queue, queue + ".tmp"})
		if (VLIBCExec("/bin/rm", "-rf", f.c_str(), nullptr, nullptr) != 0)
			ret = -1;
	return ret;
}

int create(const VEXOSHARE &share)
{
	const std::string db = vexo::findex::store_path(share.path, VEXO_FINDEX_DB_NAME);
	if (db.empty())
		return -1;
	::unlink(db.c_str()); // a leftover of an earlier index
	std::vector<char> dir(PATH_MAX);
	if (VEXOEADirPathGet(VEXO_EA_KIND_DIR, share.path, dir.data(), static_cast<int>(dir.size())) != 0)
		return -1;
	struct stat st {};
	if (::lstat(dir.data(), &st) == 0 && !S_ISDIR(st.st_mode))
		::unlink(dir.data());
	if (VEXOEAMkdir(1, dir.data()) != 0)
		return -1;
	if (load_schema(db) != 0) {
		VERR(VLIBC_ERR_EXEC);
		return -1;
	}
	if (::chmod(db.c_str(), 0777) != 0) {
		VERR(VLIBC_ERR_EXEC);
		return -1;
	}
	VLIBCErrSet(0);
	VEXOFindexAdd(share.path, nullptr, VEXO_FINDEX_REINDEX);
	if (VLIBCErrGet() != 0)
		return -1;
	return VEXOFindexNotify(share.name, VEXO_FINDEX_NOTIFY_CREATED);
}

} // namespace

extern "C" int VEXOShareFindexSet(int action, const char *shareName)
{
	return vexo::guard(-1, [&] {
		const char *szName = shareName;
		VCHECK_ARG(((void *)0) != szName, -1);
		if (!VEXOFindexIsSupported()) {
			VERR(VEXO_FINDEX_ERR_NOT_SUPPORTED);
			return -1;
		}
		VEXOSHARE *got = nullptr;
		if (VEXOShareGet(szName, &got) != 0)
			return -1;
		std::unique_ptr<VEXOSHARE, decltype(&VEXOShareFree)> share(got, &VEXOShareFree);
		const std::string path = share->path;
		if (path.rfind("/volumeUSB", 0) == 0 || path.rfind("/volumeSATA", 0) == 0) {
			VERR(VEXO_FINDEX_ERR_NOT_INDEXED); // external disks have no index
			return -1;
		}
		if (action == 1)
			return create(*share);
		// The daemon lets go of the files first; they go whether it answered or not (a
		// stopped daemon finds no index when it starts).
		VEXOFindexNotify(share->name, VEXO_FINDEX_NOTIFY_DROPPED);
		return remove_all(path);
	});
}
