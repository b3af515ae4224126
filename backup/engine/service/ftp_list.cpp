// The FTP summary of a backup in the option tree.
#include <cstdio>

#include "service/config_kv.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_netservice.h"
#include "vexobackup/restore_option.hpp"

namespace VEXO::Backup {

// The record lives only while lines runs: on_record queries it, hands it over and destroys it
// afterwards, so its strings must be used inside the lambda.
int VEXOConfbkpFTPList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node)
{
	return vexo::guard(-1, [&] {
		auto lines = [&](const CONFBKP_FTP &f) {
			// Bit 0 of modeBits is plain FTP and bit 1 is FTP over TLS, both subject to the main
			// switch: 3 shows both on, 2 shows only the second.
			node.appendOnOff("ftp:ftp_enable", f.isEnableFTP && (f.modeBits & 0x1));
			node.appendOnOff("ftp:ftpes_enabled", f.isEnableFTP && (f.modeBits & 0x2));
			node.appendOnOff("ftp:sftp_enabled", f.isEnableSFTP);
			// With FTP off the summary ends after the three switches, whatever SFTP is set to.
			if (!f.isEnableFTP)
				return 0;
			node.appendInt("ftp:ftp_port", f.port);
			// 22 is the standard SSH port, so it is shown as a text saying the port is shared;
			// 2222 would appear as a number.
			if (f.sftpPort == 22)
				node.appendMultiLan("confbackup:confbkp_sftp_port", "ftp:sftp_ssh_same_port");
			else
				node.appendInt("confbackup:confbkp_sftp_port", f.sftpPort);
			// One non-zero bound is enough to print a range, such as "55536 ~ 55567"; only two
			// zeros mean the default ports.
			if (f.lowPort || f.highPort) {
				// Two ints of at most 11 characters, the separator and the terminator need 26
				// bytes.
				char range[32];
				std::snprintf(range, sizeof range, "%d ~ %d", f.lowPort, f.highPort);
				node.appendStr("ftp:ftp_pasv_port_range", range);
			} else {
				node.appendMultiLan("ftp:ftp_pasv_port_range", "service:service_dl_default_port");
			}
			node.appendOnOff("ftp:ftp_pasv_ext_ip", f.isReportInPASV);
			node.appendOnOff("ftp:ftp_use_utf8", f.isUseUTF8);
			node.appendOnOff("ftp:ftp_xferlog", f.isEnableLog);
			node.appendInt("ftp:ftp_enable_max_conn_per_ip", f.limitConnection);
			// -1 leaves this line out, while 0 shows it as off.
			if (f.isEnableFlowControl != -1)
				node.appendOnOff("ftp:ftp_flow_ctrl", f.isEnableFlowControl);
			// A single non-zero limit brings both lines, so 100 up and 0 down are shown as 100 and
			// 0.
			if (f.uploadLimit || f.downloadLimit) {
				node.appendInt("ftp:ftp_max_upload", f.uploadLimit);
				node.appendInt("ftp:ftp_max_download", f.downloadLimit);
			} else {
				node.appendOnOff("ftp:ftp_flow_ctrl", 0);
			}
			node.appendOnOff("ftp:ftp_user_chroot", f.isChroot);
			node.appendOnOff("ftp:ftp_anonymous", f.isEnableAnon);
			if (f.isEnableAnon) {
				// At -1 there is no switch to show, and the directory itself stands under the
				// chroot label. Otherwise the switch takes that label and the directory gets its
				// own.
				if (f.isEnableAnonChroot == -1) {
					node.appendStr("ftp:ftp_anonymous_chroot", f.szChrootAnon);
				} else {
					node.appendOnOff("ftp:ftp_anonymous_chroot", f.isEnableAnonChroot);
					node.appendStr("ftp:ftp_root_dir", f.szChrootAnon);
				}
			}
			node.appendOnOff("common:apply_default_umask", f.isEnableUmask);
			node.appendOnOff("ftp:fxp_enable", f.isEnableFXP);
			node.appendOnOff("ftp:fips_enable", f.isEnableFIPS);
			node.appendInt("ftp:ftp_timeout", f.timeout);
			node.appendOnOff("bandwidth:bandwidth_enable", f.isEnableBandwidthLimit);
			node.appendOnOff("ftp:ftp_support_ascii_mode", f.isEnableASCII);
			return 0;
		};
		return CONFBKP_ON_RECORD(pConfbkp, VEXOConfbkpFTPQuery, VEXOConfbkpFTPDestory,
					 "VEXOConfbkpFTPQuery() failed", nullptr, lines);
	});
}

} // namespace VEXO::Backup
