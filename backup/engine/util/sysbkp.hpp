// What the legacy record readers share.
#pragma once

#include <sys/types.h>

#include "vexobackup/confbkp_legacy.h"

namespace vexo::confbkp::sysbkp {

// Reads exactly n bytes unless the file ends: the count read, -1 on an error.
ssize_t read_full(int fd, void *buf, size_t n);

// Bytes between the descriptor's offset and the end of its file; -1 when unknown (a pipe).
long long bytes_left(int fd);

// True when count entries of at least minBytes each can still be in the record: a damaged
// count fails here rather than sizing an allocation.
bool count_fits(int fd, long count, long long minBytes);

// Forgets what the readers learnt of the context's current record (where the share record's
// shares start): the record file is about to hold another record, or the context closes.
void forget_record(const VEXO_CONFBKP *ctx);

// The smallest long and string items.
inline constexpr long long kLongItem = 12;
inline constexpr long long kStringItem = 8;

} // namespace vexo::confbkp::sysbkp
