// Owning pointers for the core's string hashes and string lists, shared by the libraries.
#pragma once

#include <memory>

#include "vexocore/szhash.h"
#include "vexocore/szlist.h"

namespace vexo {

struct SzHashFree {
	void operator()(VLIBSZHASH *h) const { VLIBCSzHashFree(h); }
};
struct SzListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};
using SzHashPtr = std::unique_ptr<VLIBSZHASH, SzHashFree>;
using SzListPtr = std::unique_ptr<VLIBSZLIST, SzListFree>;

} // namespace vexo
