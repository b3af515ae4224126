// Runs the updater's archive placement as the stage driver does after the boot patch, for the
// tests inside an appliance root: the work directory is the current directory, the sizes come
// from its VERSION, "-v <volume>" and "-x" as the updater takes them. Prints "<letter>
// <rollback>" (the run state afterwards) and exits with the run's code.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "placement.h"
#include "report.h"
#include "version.h"
#include "vexocore/info.h"

int main(int argc, char **argv)
{
	UPDT_RUN run{};
	run.ubi = VLIBCSupportUbifsVolume();
	std::strcpy(run.volume, "/volume1");
	int c;
	while ((c = ::getopt(argc, argv, "xv:")) != -1) {
		if (c == 'x')
			run.decompress = true;
		else if (c == 'v' && std::strlen(optarg) < sizeof run.volume)
			std::strcpy(run.volume, optarg);
		else
			return 100;
	}
	int code = 0;
	if (!::getcwd(run.workDir, sizeof run.workDir) || UPDTGetPatchVersion(".", &run.patchVersion, &code) != 0)
		return 101;
	UPDTProgressSet(run, 'C', 0);
	place_archive(run);
	std::printf("%c %d\n", run.letter, run.rollback ? 1 : 0);
	return run.code;
}
