#include <cstring>
#include <termios.h>

#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/info.h"

extern "C" int VLIBCSerialSetup(int fd)
{
	return vexo::guard(-1, [&] {
		VCHECK_PARAM(fd >= 0, -1);
		struct termios t;
		if (::tcgetattr(fd, &t) != 0)
			std::memset(&t, 0, sizeof t);
		::cfsetispeed(&t, B9600);
		::cfsetospeed(&t, B9600);
		t.c_cflag &= ~(CSIZE | PARENB | CSTOPB | CRTSCTS);
		t.c_cflag |= CS8 | CREAD | CLOCAL;
		t.c_lflag = 0;
		// Applied without waiting; as when reading the settings fails, a descriptor that is no
		// terminal is left as it is and not counted as a failure.
		::tcsetattr(fd, TCSANOW, &t);
		return 0;
	});
}
