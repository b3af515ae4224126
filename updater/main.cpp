// updater: applies a system upgrade unpacked in the directory the program was started from.
#include "updater.h"

int main(int argc, char **argv)
{
	return updater_main(argc, argv);
}
