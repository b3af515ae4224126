// Runs chosen rows of the real main migration table through the engine, for the tests inside an
// appliance root: "<starting build> <event number> <row>...", each row by its number in the
// complete table ("b<n>": row n of the boot-event table), run in the order given; "main" alone
// runs the whole main table as it stands. Exits with 0 when every step that ran succeeded, 1
// when one failed, 2 for bad arguments or a row the table does not hold.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "migration_rows.hpp"
#include "migrations/tables.h"

int main(int argc, char **argv)
{
	if (argc < 3)
		return 2;
	const int build = std::atoi(argv[1]);
	const auto event = static_cast<CONFIG_UPDATE_EVENT>(std::atoi(argv[2]));
	if (argc == 4 && std::strcmp(argv[3], "main") == 0)
		return UPDTConfigUpdateRun(build, event, kConfigUpdateTable) == 0 ? 0 : 1;
	std::vector<CONFIG_UPDATE_ENTRY> chosen;
	for (int i = 3; i < argc; i++) {
		const bool boot = argv[i][0] == 'b';
		const int number = std::atoi(argv[i] + (boot ? 1 : 0));
		CONFIG_UPDATE_STEP step = nullptr;
		for (auto &r : boot ? vexo::test::updater::boot_event_rows() : vexo::test::updater::main_rows())
			if (r.row == number)
				step = r.step;
		const CONFIG_UPDATE_ENTRY *row = boot ? kBootEventTable : kConfigUpdateTable;
		while (row->step && row->step != step)
			row++;
		if (!step || !row->step) {
			std::fprintf(stderr, "no row %s\n", argv[i]);
			return 2;
		}
		chosen.push_back(*row);
	}
	chosen.push_back({0, nullptr, CONFIG_UPDATE_ALL});
	return UPDTConfigUpdateRun(build, event, chosen.data()) == 0 ? 0 : 1;
}
