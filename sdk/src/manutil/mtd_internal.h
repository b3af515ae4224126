// What the MTD flash functions share: opening a device, its information, requests over the
// whole device. Their messages name the public function they serve (func).
#pragma once

#include <mtd/mtd-user.h>
#include <sys/ioctl.h>

#include "vexo/unique_fd.hpp"
#include "vexocore/diag.h"
#include "vexosdk/mtd.h"

static_assert(sizeof(mtd_info_user) == VEXO_MTD_INFO_SIZE, "mtd_info_user is 32 bytes");

// The vendor MTD driver's requests (write, type 'M').
#define VEXO_MTD_IOC_RESIZE _IOW('M', 22, VEXO_MTD_PARTITION_RESIZE)
#define VEXO_MTD_IOC_FIS_ENTRY _IOW('M', 23, VEXO_MTD_FIS_ENTRY)
static_assert(VEXO_MTD_IOC_RESIZE == 0x40084D16);
static_assert(VEXO_MTD_IOC_FIS_ENTRY == 0x401C4D17);

// Logs "parameter error" in the calling function's name and returns -1 when cond is false.
#define MTD_CHECK_PARAM(cond) \
	do { \
		if (!(cond)) { \
			VLOG_FN_ERR("parameter error"); \
			return -1; \
		} \
	} while (0)

namespace vexo::mtd {

// How an open failure is reported: with the device's name (the requests) or without it (the
// directory and information readers).
enum class OpenLog { NameDevice, Plain };

// Opens dev (flags | O_CLOEXEC); logs a failure in func's name.
UniqueFd open_device(const char *func, const char *dev, int flags, OpenLog log);

// Sends req (MEMERASE, MEMLOCK or MEMUNLOCK) over the whole of dev, whose size comes from
// MEMGETINFO. 0 or -1.
int whole_device_request(const char *func, const char *dev, unsigned long req);

} // namespace vexo::mtd
