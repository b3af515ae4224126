// vexoconfbkp import_step2 --filepath=FOLDER --option=KEY,... --share_list=NAME,...
//                          --overwrite=true|false --username=USER --fast=true|false --task_id=ID
//
// Runs the second step of a configuration restore: VEXO::Backup::VEXOConfBkpImportV3 with the
// seven values in this order, the lists split at ",". Exit status 0 when it succeeded, 1 when it
// failed, 2 for a bad command line.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "vexobackup/confbkp_import.h"
#include "vexocore/szlist.h"

// The restoring process starts this program with PATH alone in its environment, so the
// options a sanitized build needs travel inside it.
extern "C" const char *__asan_default_options()
{
	return "verify_asan_link_order=0";
}

namespace {

const char *const kOptions[] = {"--filepath=", "--option=", "--share_list=", "--overwrite=",
				"--username=", "--fast=", "--task_id="};

struct List {
	VLIBSZLIST *p = VLIBCSzListAlloc(1024);
	~List() { VLIBCSzListFree(p); }
};

// The pieces of text between the commas; an empty text gives an empty list.
bool split(const std::string &text, List &list)
{
	if (!list.p)
		return false;
	for (std::size_t at = 0; !text.empty() && at <= text.size();) {
		std::size_t end = text.find(',', at);
		if (end == std::string::npos)
			end = text.size();
		if (VLIBCSzListPush(&list.p, text.substr(at, end - at).c_str()) < 0)
			return false;
		at = end + 1;
	}
	return true;
}

// "true" 1, "false" 0, anything else -1.
int flag(const std::string &text)
{
	return text == "true" ? 1 : text == "false" ? 0 : -1;
}

int usage()
{
	std::fprintf(stderr, "usage: vexoconfbkp import_step2 --filepath= --option= --share_list= --overwrite= "
			     "--username= --fast= --task_id=\n");
	return 2;
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2 || std::strcmp(argv[1], "import_step2") != 0)
		return usage();
	std::map<std::string, std::string> values;
	for (int i = 2; i < argc; i++) {
		bool known = false;
		for (const char *opt : kOptions) {
			if (std::strncmp(argv[i], opt, std::strlen(opt)) == 0) {
				values[opt] = argv[i] + std::strlen(opt);
				known = true;
			}
		}
		if (!known)
			return usage();
	}
	for (const char *opt : kOptions)
		if (!values.count(opt))
			return usage();
	const int overwrite = flag(values["--overwrite="]), fast = flag(values["--fast="]);
	if (overwrite < 0 || fast < 0)
		return usage();
	List services, shares;
	if (!split(values["--option="], services) || !split(values["--share_list="], shares)) {
		std::fprintf(stderr, "vexoconfbkp: out of memory\n");
		return 1;
	}
	const int rc = VEXO::Backup::VEXOConfBkpImportV3(values["--filepath="].c_str(), services.p, shares.p, overwrite,
							 values["--username="].c_str(), fast,
							 values["--task_id="].c_str());
	return rc == 0 ? 0 : 1;
}
