/*
 * Constants of the high-availability cluster: the tags of the messages between the two nodes,
 * the paths of marker and state files, role and status words and the texts of cluster events.
 * The cluster core and the shell scripts (through haconst) must agree on them byte for byte.
 */
#ifndef VEXOHACORE_HA_CONST_H
#define VEXOHACORE_HA_CONST_H

/* Message tags: exactly 8 bytes, padded with spaces. */
#define HA_AIS_REBOOT                "REBOOT  "
#define HA_AIS_POWEROFF              "POWEROFF"
#define HA_AIS_POWEROFF_FOR_UPS      "PWOFFUPS"
#define HA_AIS_VEXOLOG_REQ           "LOGREQ  "
#define HA_AIS_VEXOLOG_RESP          "LOGRESP "
#define HA_AIS_INFOSET_REQ           "INFOREQ "
#define HA_AIS_PASSIVE_MAC           "PAS_MAC "
#define HA_AIS_RUN_SSHD              "RUN_SSHD"
#define HA_AIS_STOP_SSHD             "STP_SSHD"
#define HA_AIS_RUN_SAFEMODE          "RUN_SAFE"
#define HA_AIS_CHECK_SAFEMODE        "CHK_SAFE"
#define HA_AIS_CHECK_SAFEMODE_REPLY  "RLY_SAFE"
#define HA_AIS_DO_SCRUBBING          "SCRUBDO "
#define HA_AIS_CANCEL_SCRUBBING      "SCRUBCNL"
#define HA_AIS_SET_GATEWAY_REQ       "SETGWREQ"
#define HA_AIS_ARP_IGNORE_REQ        "ARPREQ  "
#define HA_AIS_CHANGE_KYR_VERSION    "CHKYRVER"

/*
 * Marker and state files. Some texts carry a doubled slash or a trailing dot: scripts compare
 * and extend them as text, so they stay exactly as they are.
 */
#define HA_TMP_DIR                   "/tmp/ha/"
#define HA_RUNNING                   "/tmp/.ha.running"
#define HA_NOT_RUNNING               "/tmp/.ha.not.running"
#define HA_CRM_HOSTNAME_ORIGINAL     "/var/lib/ha/ha.hostname.original"
#define HA_CRM_HOSTNAME_ORIGINAL_TMP "/tmp/.ha.hostname.original"
#define HA_SERV_MON                  "/usr/vexo/vexoha/etc/serv.mon.conf"
#define HA_SERV_MUST                 "/usr/vexo/vexoha/etc.defaults/serv.must.conf"
#define HA_DRBD_DEMOTE_ERR           "/var/lib/ha/ha.drbd.demote.error"
#define HA_UPGRADE_INFO              "/var/lib/ha/ha.upg"
#define HA_SAFEMODE_INFO             "/var/lib/ha//ha.safemode.info"
#define HA_UNBINDING                 "/var/lib/ha/ha.unbind.processing"
#define HA_LOG_RESP_RESULT           "/tmp/ha/ha_vexolog_resp"
#define HA_PREVIOUS_ROLE_ACTIVE      "/var/lib/ha/previous_role_active"
#define HA_PREVIOUS_ROLE_PASSIVE     "/var/lib/ha/previous_role_passive"
#define HA_DRBD_DISCARD_MYDATA       "/tmp/.ha.drbd.discard.mydata"
#define HA_RC_HA_START_DONE          "/tmp/ha/rc_ha_start_done"
#define HA_ROLE_ACTIVE_FILE          "/tmp/ha_role_active"
#define HA_SERV_FAIL_FILE            "/tmp/ha//ha.serv_failed."
#define HA_NETWORK_FAILED            "/tmp/ha/ha_network_failed"
#define HA_SB_REMOTE_IN_SAFEMODE     "/tmp/ha/.ha.sb.remote.in.safemode"
#define HA_SB_REMOTE_NOT_IN_SAFEMODE "/tmp/ha/.ha.sb.remote.not.in.safemode"
#define HA_VEXOTOKEN_PATH            "/tmp/.ha.VexoToken"
#define HA_SXX_ROLE_PREACTIVE        "/tmp/ha//ha_Sxx_role_preactive"
#define HA_SXX_ROLE_PREPASSIVE       "/tmp/ha//ha_Sxx_role_prepassive"
#define HA_PASSIVE_IS_BINDING        "/tmp/.ha_passive_is_binding"
/* The peer's information files, four paths separated by single spaces. */
#define HA_CIB_INFO_REMOTE_FILES \
	"/tmp/ha/info_node.remote /tmp/ha/info_md.remote /tmp/ha/info_hd.remote /tmp/ha/info_if.remote"

/* Names and words. */
#define HA_ALIAS_NAME                "HA"
#define HA_SERV_BUILTIN              "builtin"
#define HA_SERV_PACKAGE              "package"
#define HA_UNBIND_NO_REBOOT          "noreboot"
#define HA_UNBIND_WITH_REBOOT        "reboot"
#define HA_ROLE_ACTIVE               "Active"
#define HA_ROLE_PASSIVE              "Passive"
#define HA_ROLE_PREPARE              "Prepare"
#define HA_ROLE_PREACTIVE            "Preactive"
#define HA_ROLE_UNKNOWN              "Unknown"
#define HA_STATUS_ONLINE             "online"
#define HA_STATUS_WARNING_ONLINE     "warning_online"
#define HA_STATUS_OFFLINE            "offline"
#define HA_STATUS_WARNING_OFFLINE    "warning_offline"

/* Texts of cluster events. */
#define HA_CONF_NOT_EXISTING         "necessary conf files not existing"
#define HA_SPLIT_BRAIN               "Split Brain"
#define HA_SWITCHOVER_FAIL           "switch services failed"
#define HA_REMOVED_FROM_HA           "removed from High Availability cluster by active server"
#define HA_SPACE_NOT_SYNCED          "the storage space is not matched with the other server"
#define HA_DEACTIVATED               "High Availability cluster is deactivated"
#define HA_NO_ACTIVE                 "no active in High Availability cluster"

/* Out-of-memory killer values; haconst prints them in decimal. */
#define HA_OOM_SCORE_VAL             (-900)
#define HA_OOM_VAL                   (-13)

#endif
