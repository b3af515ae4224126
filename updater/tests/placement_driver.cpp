// Runs the updater's archive placement as the stage driver does after the boot patch, for the
// tests inside an appliance root: the work directory is the current directory, the sizes come
// from its VERSION, "-v <volume>" and "-x" as the updater takes them. Prints "<letter>
// <rollback>" (the run state afterwards) and exits with the run's code.
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "updater_internal.h"

UPDT_RUN gRun;

int main(int argc, char **argv)
{
	gRun.ubi = VLIBCSupportUbifsVolume();
	std::strcpy(gRun.volume, "/volume1");
	int c;
	while ((c = ::getopt(argc, argv, "xv:")) != -1) {
		if (c == 'x')
			gRun.decompress = true;
		else if (c == 'v' && std::strlen(optarg) < sizeof gRun.volume)
			std::strcpy(gRun.volume, optarg);
		else
			return 100;
	}
	int code = 0;
	if (!::getcwd(gRun.workDir, sizeof gRun.workDir) || UPDTGetPatchVersion(".", &gRun.patchVersion, &code) != 0)
		return 101;
	UPDTProgressSet('C', 0);
	UPDTPlaceArchive();
	std::printf("%c %d\n", gRun.letter, gRun.rollback ? 1 : 0);
	return gRun.code;
}
