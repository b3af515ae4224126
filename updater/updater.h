// The updater program: options, modes, the stage driver and the end of the run.
#pragma once

// The whole program: the exit code of its mode.
int updater_main(int argc, char **argv);
