// The file-service and disk-warning migrations, each run from the real table inside an
// appliance root.
#include <gtest/gtest.h>

#include <string>

#include "migration_fixture.hpp"

namespace vexo::test::updater {
namespace {

const std::string kInfo = "/etc/vexoinfo.conf";

TEST(StorageMigration, WarningThresholdsRotate)
{
	MigrationFixture fx;
	fx.lay({{kInfo, "usb_disk_warning_percent=\"5\"\nsdcard_warning_percent=\"6\"\n"
			"usb_partition_warning_percent=\"1\"\nsdcard_partition_warning_percent=\"2\"\n"
			"esata_partition_warning_percent=\"3\"\n"}});
	EXPECT_EQ(fx.run_rows({33}), 0);
	fx.expect_after({{kInfo, "usb_disk_warning_percent=\"6\"\nsdcard_warning_percent=\"0.01\"\n"
				 "usb_partition_warning_percent=\"2\"\nsdcard_partition_warning_percent=\"3\"\n"
				 "esata_partition_warning_percent=\"1\"\nesata_disk_warning_percent=\"5\"\n"}});
}

TEST(StorageMigration, AfpFilesMoveAndAFailedMoveStopsOnlyThisStep)
{
	MigrationFixture fx;
	fx.lay({{"/usr/vexo/etc/afp_signature.conf", "sig\n"}, {"/usr/vexo/etc/afp_voluuid.conf", "uuid\n"}});
	fx.touch_dir("/etc/netatalk");
	EXPECT_EQ(fx.run_rows({73}), 0);
	fx.expect_after({{"/etc/netatalk/afp_signature.conf", "sig\n"}, {"/etc/netatalk/afp_voluuid.conf", "uuid\n"}},
			{"/usr/vexo/etc/afp_signature.conf", "/usr/vexo/etc/afp_voluuid.conf"});

	// A folder in the way of the second file: the step fails, the later rows still run.
	MigrationFixture bad;
	bad.lay({{"/usr/vexo/etc/afp_voluuid.conf", "uuid\n"}, {"/etc/netatalk/afp_voluuid.conf/x", "in the way\n"},
		 {kInfo, "ftpsupportutf8=\"yes\"\nkeep=\"1\"\n"}});
	EXPECT_EQ(bad.run_rows({73, 74}), 1);
	bad.expect_after({{kInfo, "keep=\"1\"\n"}});
}

TEST(StorageMigration, PrinterFilesMove)
{
	MigrationFixture fx;
	fx.lay({{"/usr/local/cups/ppd/a.ppd", "A\n"}, {"/usr/local/cups/ppd/b.ppd", "B\n"}, {"/usr/local/cups/ppd/keep.txt", "k\n"},
		{"/usr/local/cups/printers.conf", "<Printer p>\n"}});
	fx.touch_dir("/etc/cups");
	fx.touch_dir("/etc/cups/ppd");
	EXPECT_EQ(fx.run_rows({81}), 0);
	fx.expect_after({{"/etc/cups/ppd/a.ppd", "A\n"}, {"/etc/cups/ppd/b.ppd", "B\n"}, {"/etc/cups/printers.conf", "<Printer p>\n"}},
			{"/usr/local/cups/ppd/a.ppd", "/usr/local/cups/ppd/b.ppd", "/usr/local/cups/printers.conf"});

	// A printers.conf already in place stays; no ppd files is no failure.
	MigrationFixture kept;
	kept.lay({{"/usr/local/cups/printers.conf", "old\n"}, {"/etc/cups/printers.conf", "new\n"}});
	kept.touch_dir("/usr/local/cups/ppd");
	EXPECT_EQ(kept.run_rows({81}), 0);
	kept.expect_after({});
}

TEST(StorageMigration, FamilyLunsLockedAndNfsv4OnceAndIdempotent)
{
	const std::string lun = "/usr/vexo/etc/iscsi_family_lun.conf";
	const std::string nfs = "/etc/nfs/vexo_nfs_conf";
	MigrationFixture fx;
	fx.lay({{lun, "[a]\nname=a\n[b]\nname=b\nlock=no\n"}, {nfs, "nfs_enable=yes\n"}});
	EXPECT_EQ(fx.run_rows({36, 71}), 0);
	const std::vector<FileSpec> after = {{lun, "[a]\nname=a\nlock=yes\n[b]\nname=b\nlock=yes\n"},
					     {nfs, "nfs_enable=yes\nnfsv4_enable=yes\n"}};
	fx.expect_after(after);
	EXPECT_EQ(fx.run_rows({36, 71}), 0);
	fx.expect_after(after);

	// A chosen value stays, and without the files nothing appears.
	MigrationFixture off;
	off.lay({{nfs, "nfsv4_enable=no\n"}});
	off.touch_dir("/usr/vexo/etc");
	EXPECT_EQ(off.run_rows({36, 71}), 0);
	off.expect_after({});
}

} // namespace
} // namespace vexo::test::updater
