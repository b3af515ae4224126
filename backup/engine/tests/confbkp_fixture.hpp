// What the engine's sandboxed tests share: the real sqlite3 tool on a database, the lists the
// functions take, and a backup folder with a fresh database.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "testkit/run.hpp"
#include "vexobackup/confbkp.h"
#include "vexobackup/confbkp_sql.h"
#include "vexocore/szlist.h"

namespace vexo::test::backup {

// What the sqlite3 tool prints for sql on the database (rows as "a|b").
inline std::string sqlite3_tool(const std::string &db, const std::string &sql)
{
	const auto r = testkit::run_program({"sqlite3", db, sql});
	EXPECT_EQ(r.status, 0) << r.err;
	return r.out;
}

// A list the caller frees with VLIBCSzListFree.
inline VLIBSZLIST *list_of(std::initializer_list<const char *> items)
{
	VLIBSZLIST *list = VLIBCSzListAlloc(512);
	for (const char *s : items)
		VLIBCSzListPush(&list, s);
	return list;
}

inline std::string joined(const VLIBSZLIST *list)
{
	std::string out;
	for (int i = 0; list && i < list->nItem; i++)
		out += (i ? "," : "") + std::string(VLIBCSzListGet(list, i));
	return out;
}

// "/tmp/bkp/ConfigBkp" with an empty backup database in it.
class BackupFolder : public ::testing::Test {
protected:
	const std::string dir = "/tmp/bkp/ConfigBkp";
	const std::string db = dir + "/" + VEXO_CONFBKP_DB_NAME;
	void SetUp() override
	{
		ASSERT_EQ(::mkdir("/tmp/bkp", 0755), 0);
		ASSERT_EQ(DbCreate(db.c_str()), 0);
	}
	VEXO_CONFBKP *open() { return VEXOConfbkpOpen(dir.c_str(), db.c_str()); }
	static void close(VEXO_CONFBKP *ctx)
	{
		EXPECT_EQ(VEXOConfbkpClose(ctx), 0);
		std::free(ctx);
	}
};

} // namespace vexo::test::backup
