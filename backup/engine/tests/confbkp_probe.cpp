// Runs one engine function inside a sandbox and prints what it answered, for the tests outside
// that lay the volumes:
//   confbkp_probe space MIB                  VEXOBkpFindAvailSpace
//   confbkp_probe share NAME PATH            stores a shared folder (the SDK's share database)
//   confbkp_probe row KEY export|import DIR  the service's function of the routine table on the
//                                            backup folder DIR (its database made when missing)
// It prints "rc=<result>" and, for a space found, the folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_export.h"
#include "vexobackup/confbkp_sql.h"
#include "vexobackup/confbkp_util.h"
#include "vexosdk/share.h"

namespace {

int run_row(const std::string &key, const std::string &what, const std::string &dir)
{
	const std::string db = dir + "/" + VEXO_CONFBKP_DB_NAME;
	struct stat st;
	if (::stat(db.c_str(), &st) != 0 && DbCreate(db.c_str()) != 0)
		return -2;
	for (const CONFBKP_ROUTINE *r = grgConfbkpRoutine; r->szKey; r++) {
		if (key != r->szKey)
			continue;
		VEXO_CONFBKP *ctx = VEXOConfbkpOpen(dir.c_str(), db.c_str());
		if (!ctx)
			return -2;
		const int rc = what == "export" ? r->exportFn(ctx) : r->importFn(ctx);
		VEXOConfbkpClose(ctx);
		std::free(ctx);
		return rc;
	}
	return -2;
}

} // namespace

int main(int argc, char **argv)
{
	const std::string op = argc > 1 ? argv[1] : "";
	if (op == "space" && argc == 3) {
		char buf[4096] = "";
		const int rc = VEXOBkpFindAvailSpace(buf, sizeof buf, std::strtoull(argv[2], nullptr, 0));
		std::printf("rc=%d\n", rc);
		if (rc == 0)
			std::printf("%s\n", buf);
		return 0;
	}
	if (op == "share" && argc == 4) {
		char none[] = "";
		VEXOSHARE t{};
		t.comment = t.denyList = t.rwList = t.roList = none;
		t.name = argv[2];
		t.path = argv[3];
		t.keyLength = 32;
		t.browseable = 1;
		VEXOSHARE *share = VEXOShareAlloc(&t);
		VEXOSHAREDB *db = VEXOShareDBOpen();
		const int rc = share && db ? VEXOShareDBSet(db, nullptr, share) : -1;
		VEXOShareDBClose(db);
		VEXOShareFree(share);
		std::printf("rc=%d\n", rc);
		return 0;
	}
	if (op == "row" && argc == 5) {
		std::printf("rc=%d\n", run_row(argv[2], argv[3], argv[4]));
		return 0;
	}
	return 2;
}
