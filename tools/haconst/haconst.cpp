// haconst: prints one constant of the high-availability cluster, selected by a long option, for
// the cluster's shell scripts. The value goes to standard output without a newline.
#include <getopt.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <string_view>

#include "vexocore/copyright.h"
#include "vexohacore/ha_const.h"

namespace {

enum class Kind { Text, Number, Usage };

struct Constant {
	const char *option;
	Kind kind;
	std::string_view text;
	int number;
};

constexpr Constant text(const char *option, std::string_view value)
{
	return {option, Kind::Text, value, 0};
}

constexpr Constant number(const char *option, int value)
{
	return {option, Kind::Number, {}, value};
}

constexpr Constant usage_row(const char *option)
{
	return {option, Kind::Usage, {}, 0};
}

// One row per long option.
constexpr std::array kConstants{
	text("ais-reboot", HA_AIS_REBOOT),
	text("ais-poweroff", HA_AIS_POWEROFF),
	text("ais-poweroff-for-ups", HA_AIS_POWEROFF_FOR_UPS),
	text("ais-vexolog-req", HA_AIS_VEXOLOG_REQ),
	text("ais-vexolog-resp", HA_AIS_VEXOLOG_RESP),
	text("ha-running", HA_RUNNING),
	text("ha-not-running", HA_NOT_RUNNING),
	text("crm-hostname-original", HA_CRM_HOSTNAME_ORIGINAL),
	text("crm-hostname-original-tmp", HA_CRM_HOSTNAME_ORIGINAL_TMP),
	text("ha-alias-name", HA_ALIAS_NAME),
	text("ha-serv-mon", HA_SERV_MON),
	text("ha-serv-must", HA_SERV_MUST),
	text("ha-drbd-demote-err", HA_DRBD_DEMOTE_ERR),
	text("ha-upgrade-info", HA_UPGRADE_INFO),
	text("ha-safemode-info", HA_SAFEMODE_INFO),
	text("ha-serv-builtin", HA_SERV_BUILTIN),
	text("ha-serv-package", HA_SERV_PACKAGE),
	text("conf-not-existing", HA_CONF_NOT_EXISTING),
	text("unbind-no-reboot", HA_UNBIND_NO_REBOOT),
	text("unbind-with-reboot", HA_UNBIND_WITH_REBOOT),
	text("split-brain", HA_SPLIT_BRAIN),
	text("switchover-fail", HA_SWITCHOVER_FAIL),
	text("removed-from-ha", HA_REMOVED_FROM_HA),
	text("space-not-synced", HA_SPACE_NOT_SYNCED),
	text("ha-deactivated", HA_DEACTIVATED),
	text("ha-tmp-dir", HA_TMP_DIR),
	text("unbinding", HA_UNBINDING),
	text("ha-log-resp-result", HA_LOG_RESP_RESULT),
	text("ais-infoset-req", HA_AIS_INFOSET_REQ),
	text("previous-role-active", HA_PREVIOUS_ROLE_ACTIVE),
	text("previous-role-passive", HA_PREVIOUS_ROLE_PASSIVE),
	text("role-active", HA_ROLE_ACTIVE),
	text("role-passive", HA_ROLE_PASSIVE),
	text("role-prepare", HA_ROLE_PREPARE),
	text("role-preactive", HA_ROLE_PREACTIVE),
	text("role-unknown", HA_ROLE_UNKNOWN),
	text("status-online", HA_STATUS_ONLINE),
	text("status-warning-online", HA_STATUS_WARNING_ONLINE),
	text("status-offline", HA_STATUS_OFFLINE),
	text("status-warning-offline", HA_STATUS_WARNING_OFFLINE),
	text("no-active", HA_NO_ACTIVE),
	text("drbd-discard-mydata", HA_DRBD_DISCARD_MYDATA),
	text("ais-passive-mac", HA_AIS_PASSIVE_MAC),
	text("ais-run-sshd", HA_AIS_RUN_SSHD),
	text("ais-stop-sshd", HA_AIS_STOP_SSHD),
	text("ais-run-safemode", HA_AIS_RUN_SAFEMODE),
	text("ais-check-safemode", HA_AIS_CHECK_SAFEMODE),
	text("ais-check-safemode-reply", HA_AIS_CHECK_SAFEMODE_REPLY),
	text("rc-ha-start-done", HA_RC_HA_START_DONE),
	text("role-active-file", HA_ROLE_ACTIVE_FILE),
	text("serv-fail-file", HA_SERV_FAIL_FILE),
	text("ais-do-scrubbing", HA_AIS_DO_SCRUBBING),
	text("ais-cancel-scrubbing", HA_AIS_CANCEL_SCRUBBING),
	text("network-failed", HA_NETWORK_FAILED),
	text("cib-info-remote-files", HA_CIB_INFO_REMOTE_FILES),
	number("oom-score-val", HA_OOM_SCORE_VAL),
	number("oom-val", HA_OOM_VAL),
	text("sb-remote-in-safemode", HA_SB_REMOTE_IN_SAFEMODE),
	text("sb-remote-not-in-safemode", HA_SB_REMOTE_NOT_IN_SAFEMODE),
	text("ais-set-gateway-req", HA_AIS_SET_GATEWAY_REQ),
	text("ais-arp-ignore-req", HA_AIS_ARP_IGNORE_REQ),
	text("vexotoken-path", HA_VEXOTOKEN_PATH),
	text("sxx-role-preactive", HA_SXX_ROLE_PREACTIVE),
	text("sxx-role-prepassive", HA_SXX_ROLE_PREPASSIVE),
	text("passive-is-binding", HA_PASSIVE_IS_BINDING),
	text("ais-change-kyr-version", HA_AIS_CHANGE_KYR_VERSION),
	usage_row("help"),
};

// The options the usage text lists; the others work but stay unlisted.
constexpr std::array kListed{
	"ais-reboot", "ais-poweroff", "ha-running", "ha-not-running", "crm-hostname-original",
	"crm-hostname-original-tmp", "ha-alias-name", "ha-serv-mon", "ha-serv-must",
	"conf-not-existing", "unbind-no-reboot", "unbind-with-reboot", "split-brain",
	"switchover-fail", "removed-from-ha", "space-not-synced", "ha-deactivated", "ha-tmp-dir",
	"help", "unbinding", "previous-role-active", "role-active", "role-passive", "role-prepare",
	"role-unknown", "status-online", "status-warning-online",
};

// getopt_long answers the row as kRowBase + index. Every row needs its own value: glibc takes a
// prefix shared by several rows as the first of them, instead of reporting it ambiguous, when the
// rows return the same value. The base keeps the values clear of '?'.
constexpr int kRowBase = 0x100;

using LongOptions = std::array<option, kConstants.size() + 1>;

constexpr LongOptions long_options()
{
	LongOptions opts{};
	for (std::size_t i = 0; i < kConstants.size(); ++i)
		opts[i] = {kConstants[i].option, no_argument, nullptr, kRowBase + static_cast<int>(i)};
	return opts; // the last entry stays all zero and ends the table
}

constexpr LongOptions kLongOptions = long_options();

int usage()
{
	VLIBCopyright();
	std::fputs("Usage: [OPTIONS]\n", stdout);
	for (const char *name : kListed)
		std::printf("    --%s\n", name);
	std::fputc('\n', stdout);
	std::fflush(stdout);
	return 1;
}

} // namespace

int main(int argc, char **argv)
{
	const int ret = getopt_long(argc, argv, "", kLongOptions.data(), nullptr);
	const int row = ret >= kRowBase ? ret - kRowBase : -1;
	if (row < 0 || kConstants[row].kind == Kind::Usage)
		return usage();

	const Constant &c = kConstants[row];
	bool written;
	if (c.kind == Kind::Number)
		written = std::printf("%d", c.number) > 0;
	else
		written = std::fwrite(c.text.data(), 1, c.text.size(), stdout) == c.text.size();
	// A value cut short must not pass for the constant: the scripts take the output as it stands.
	if (std::fflush(stdout) != 0 || !written)
		return 1;
	return 0;
}
