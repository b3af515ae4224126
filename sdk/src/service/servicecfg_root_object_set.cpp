/*
 * Serialises a JSON object and writes it to a path through Rewrite, creating the parent directory
 * first and carrying over the owner and mode of a regular file already there.
 */
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "service/service_internal.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexosdk/volume.h"

extern "C" int VLIBServicecfgRootObjectSet(const char *szPath, json_object *pObj)
{
	return vexo::guard(-1, [&] {
		VCHECK_ARG(nullptr != szPath, -1);
		VCHECK_ARG(nullptr != pObj, -1);
		const std::string path(szPath);
		const size_t slash = path.rfind('/');
		// With no slash the file goes to the current directory, and with the slash at index 0 to
		// the root, so neither needs creating; "/a/b/c" creates "/a/b".
		if (slash != std::string::npos && slash > 0) {
			const std::string dir = path.substr(0, slash);
			if (VEXOFSMkdirP(dir.c_str(), nullptr, 0, static_cast<uid_t>(-1), static_cast<gid_t>(-1), 0755) != 0) {
				VLOG_ERR("VEXOFSMkdirP(%s) failed(%m)" VERR_FMT, dir.c_str(), VERR_ARGS);
				return -1;
			}
		}
		// The text belongs to pObj, so it must be written out before the object is serialised
		// again or freed.
		const char *text = json_object_to_json_string_ext(pObj, JSON_C_TO_STRING_PRETTY);
		if (!text)
			throw std::bad_alloc();

		// A file written before keeps its owner and mode; a new one is the writer's, 0644.
		uid_t uid = ::geteuid();
		gid_t gid = ::getegid();
		mode_t mode = 0644;
		struct stat st;
		if (::stat(szPath, &st) == 0 && S_ISREG(st.st_mode)) {
			uid = st.st_uid;
			gid = st.st_gid;
			// The mask keeps the permission, setuid, setgid and sticky bits and drops the file
			// type.
			mode = st.st_mode & 07777;
		}
		vexo::Rewrite rw;
		if (!rw.begin(szPath) || !rw.write(text) || !rw.commit(uid, gid, mode)) {
			VERR(rw.error());
			return -1;
		}
		return 0;
	});
}
