// The exit codes of the updater's normal mode and of -d: the process's exit status, and, negated,
// the last progress value. Each code is one row of UPDT_EXIT_CODES: its name, its number and what
// it means. Codes 16 and 20 mean one thing in the analysis (letter 'A') and another later, so a
// row has a second text for the analysis where that differs.
#pragma once

// X(name, number, meaning, meaning in the analysis or nullptr)
#define UPDT_EXIT_CODES(X)                                                                                        \
	X(kExitOk, 0, "no error", nullptr)                                                                         \
	X(kExitOpenStartDir, 1, "the current directory cannot be opened", nullptr)                                 \
	X(kExitReturnStartDir, 2, "returning to the start directory failed at the end", nullptr)                   \
	X(kExitWorkDir, 3, "the work directory cannot be entered", nullptr)                                        \
	X(kExitRootMount, 5, "the root partition cannot be mounted", nullptr)                                      \
	X(kExitInstalledRecord, 6, "the installed system's version record is unreadable", nullptr)                 \
	X(kExitUpgradeRecord, 7, "the upgrade's VERSION record is unreadable", nullptr)                            \
	X(kExitInstalledModel, 8, "the installed system names no model", nullptr)                                  \
	X(kExitUpgradeModel, 9, "the upgrade names no model", nullptr)                                             \
	X(kExitNotNewer, 10, "the upgrade's build is not newer than the installed one", nullptr)                   \
	X(kExitOtherModel, 12, "the upgrade is for another model", nullptr)                                        \
	X(kExitOldMajor, 13, "a major version below 2", nullptr)                                                   \
	X(kExitBackup, 15, "the boot images or flash partitions could not be backed up", nullptr)                  \
	X(kExitSpaceOrInstall, 16, "the boot images could not be installed",                                       \
	  "not enough space on the system partition or the volumes")                                               \
	X(kExitFisRead, 18, "the FIS directory cannot be read", nullptr)                                           \
	X(kExitPrepare, 19, "the boot-loader script could not be run, or the patch information could not be prepared", \
	  nullptr)                                                                                                 \
	X(kExitOldReleaseOrPatch, 20, "the flash patch failed; the flash was rolled back",                         \
	  "the installed release is too old to upgrade from")                                                      \
	X(kExitBootVolume, 21,                                                                                     \
	  "verification failed, a boot volume or the boot partition could not be mounted or released, or memory for " \
	  "the FIS list ran out",                                                                                  \
	  nullptr)                                                                                                 \
	X(kExitMtdBuffer, 23, "the MTD driver buffer could not be allocated or released", nullptr)                 \
	X(kExitArchive, 26, "the system archive could not be placed on the volume", nullptr)

namespace updt {

#define UPDT_EXIT_ENUM(name, number, text, analysisText) name = number,
enum Exit : int { UPDT_EXIT_CODES(UPDT_EXIT_ENUM) };
#undef UPDT_EXIT_ENUM

struct ExitRow {
	Exit code;
	const char *name;
	const char *text;
	const char *analysisText; // nullptr: text holds in the analysis too
};

#define UPDT_EXIT_ROW(name, number, text, analysisText) {name, #name, text, analysisText},
inline constexpr ExitRow kExitRows[] = {UPDT_EXIT_CODES(UPDT_EXIT_ROW)};
#undef UPDT_EXIT_ROW

// What code means when the run ended with progress letter letter; nullptr for a code of no row.
constexpr const char *exit_text(int code, char letter)
{
	for (const ExitRow &r : kExitRows)
		if (r.code == code)
			return letter == 'A' && r.analysisText ? r.analysisText : r.text;
	return nullptr;
}

} // namespace updt
