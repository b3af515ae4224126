// Tables of file cases for the configuration-file functions: the file before, the call, the
// file after (byte for byte) and the result.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <unistd.h>
#include <utility>

#include "testkit/tempdir.hpp"
#include "vexocore/error.h"
#include "vexocore/szhash.h"

namespace vexo::test::core {

struct Case {
	const char *what;
	const char *before; // nullptr: the file does not exist
	std::function<int(const char *path)> call;
	const char *after;  // nullptr: the file does not exist afterwards
	int result;
	int code = 0;       // the error state expected, when not 0
};

inline void run(const Case &c, const std::string &path)
{
	SCOPED_TRACE(c.what);
	::unlink(path.c_str());
	if (c.before)
		testkit::write_file(path, c.before);
	VLIBCErrSet(0);
	EXPECT_EQ(c.call(path.c_str()), c.result);
	if (c.code) {
		EXPECT_EQ(VLIBCErrGet(), c.code);
	}
	if (c.after) {
		EXPECT_EQ(testkit::read_file(path), c.after);
	} else {
		EXPECT_FALSE(testkit::exists(path));
	}
}

inline void run_all(std::initializer_list<Case> cases)
{
	testkit::TempDir dir;
	for (const Case &c : cases)
		run(c, dir / "f");
}

// An owned string hash filled from pairs.
struct Hash {
	VLIBSZHASH *ptr = VLIBCSzHashAlloc(0);
	Hash(std::initializer_list<std::pair<const char *, const char *>> pairs = {})
	{
		for (auto &[k, v] : pairs)
			VLIBCSzHashSetValue(&ptr, k, v);
	}
	~Hash() { VLIBCSzHashFree(ptr); }
	Hash(const Hash &) = delete;
	Hash &operator=(const Hash &) = delete;
};

} // namespace vexo::test::core
