// No exception leaves the SDK through its C interface: every exported function has a row, and
// each sample call, with its first, second, ... allocation failing, returns its failure value
// with the no-memory error (or succeeds) instead of ending the process. The library is the
// shared one the appliance loads; the fixture gives the calls something to read.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <shadow.h>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <json-c/json.h>

#include "account_fixture.hpp"
#include "disk_fixture.hpp"
#include "testkit/alloc_walk_tests.hpp"
#include "testkit/initctl_fake.hpp"
#include "testkit/inside.hpp"
#include "testkit/kemu.hpp"
#include "testkit/syslog_sink.hpp"
#include "testkit/tempdir.hpp"
#include "vexocore/cipher.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexosdk/acl.h"
#include "vexosdk/boot.h"
#include "vexosdk/datetime.h"
#include "vexosdk/ddns.h"
#include "vexosdk/disk.h"
#include "vexosdk/ea.h"
#include "vexosdk/ebox.h"
#include "vexosdk/findex.h"
#include "vexosdk/firewall.h"
#include "vexosdk/gluster.h"
#include "vexosdk/group.h"
#include "vexosdk/ha.h"
#include "vexosdk/log.h"
#include "vexosdk/home.h"
#include "vexosdk/lunbkp.h"
#include "vexosdk/mtd.h"
#include "vexosdk/net.h"
#include "vexosdk/nss.h"
#include "vexosdk/plugin.h"
#include "vexosdk/schedule.h"
#include "vexosdk/power.h"
#include "vexosdk/service.h"
#include "vexosdk/service_port.h"
#include "vexosdk/share.h"
#include "vexosdk/user.h"
#include "vexosdk/volume.h"
#include "vexosdk/wins.h"

namespace {

using testkit::alloc_walk::Sample;

// Made before any allocation fails: the handles and records the calls work on.
VEXO_EBOX_HANDLE g_chip;
// Filled by VEXOEBoxUnitHandleGet alone, without the extra chip step that g_eunit gets. Its chain
// pointer is also copied into g_host.handle, so the two share one chain and release_fixture frees
// it once, through this variable.
VEXO_EBOX_UNIT_HANDLE g_unit;
VEXO_EBOX_UNIT_HANDLE g_eunit; // a unit with its chip built
// Filled field by field in lay_fixture instead of being taken from an enumeration. It owns
// nothing: its handle borrows g_unit's chain. Rows whose call takes a record it might alter, such
// as VEXOEBoxHostInfoCheck and VEXOEBoxHostInfoAttach, work on a local copy so that this one keeps
// its values.
VEXO_EBOX_HOST_INFO g_host;
// The list that VEXOEBoxHostInfoEnum returned while host 6 was in place. The merge rows take it as
// their input, and release_fixture hands it back to VEXOEBoxHostInfoFree.
VEXO_EBOX_HOST_INFO *g_hosts;
// Holds "/" and kDeep. It serves two unrelated groups of rows: FSInfoGetAll reads it as paths to
// look up, while the plug-in rows pass it as their list of plug-ins.
VLIBSZLIST *g_paths;
// One host number as text, "6", the same host as in kHost. VEXOEBoxHostInfoMerge gets it beside
// g_hosts, so the two have to agree on the number.
VLIBSZLIST *g_seq;
VLIBSZLIST *g_jobs; // two upstart jobs of the service "svc1"
// Shared output list: many service rows pass its address to be filled. No row empties it, so a row
// must judge its call by the return value and not by what the list holds.
VLIBSZLIST *g_out;
VLIBSZLIST *g_services; // svc3, which requires svc4, and svc4
// The smallest service configuration, {"auto_start": "yes"}. The two rows that save a
// configuration write it out; they do not change it here.
json_object *g_obj;
VEXO_PLUGIN_HANDLE *g_plugins; // ready, one plug-in that is not there

// Row callback for VEXOVolumeTableEnum. It ignores the row and the context and gives the same
// answer each time, so the outcome of that sample depends on the enumeration alone.
int keep_all(const VEXOVOLTABROW *, void *)
{
	return 0;
}

// The closing slash matters: lay_fixture appends VEXO_EBOX_GPIO_NODE to it directly. The number in
// it must match the 6 given to unit_host and to the handle calls.
const char kHost[] = "/sys/class/scsi_host/host6/";
// Longer than a short string holds in place, so that paths built from it allocate.
const char kDeep[] = "/volume1/share/deeper/folder";

// Runs at exit, not at the end of a test. Exit handlers run in reverse order of registration, so
// the share handles go first, then the account handles, and these base handles last.
void release_fixture()
{
	// The handle structs are globals, so what is freed is the chain hanging from each, not the
	// struct. g_host is left out on purpose: its handle holds the same chain pointer as g_unit,
	// and freeing both would free that chain twice.
	VEXOEBoxHandleFree(g_chip.chain);
	VEXOEBoxHandleFree(g_unit.chain);
	VEXOEBoxHandleFree(g_eunit.chain);
	VEXOEBoxHostInfoFree(g_hosts);
	VLIBCSzListFree(g_paths);
	VLIBCSzListFree(g_seq);
	VLIBCSzListFree(g_jobs);
	VLIBCSzListFree(g_out);
	VLIBCSzListFree(g_services);
	// Drops the single reference held here. The string stored under "auto_start" goes with it,
	// because json_object_object_add handed its ownership to the object.
	json_object_put(g_obj);
	VEXOPluginExit(g_plugins);
}

// Lays the base of the appliance root and then makes the handles from it, so files come before the
// calls that read them. The later fixtures extend files written here, which is why this one has to
// run first.
void lay_fixture()
{
	// Registered before anything is made, so that an exit halfway through still releases what
	// exists by then. The globals start out zeroed, which is the state the release sees for steps
	// not reached.
	std::atexit(release_fixture);
	// The default port maps decide which disk names count as external. Bits are counted from sda
	// as 0: esataportcfg 0x118 has bits 3, 4 and 8 set, which are sdd, sde and sdi. This is why
	// the samples ask about sdd, and why sdia stands for a disk in the unit behind the letter sdi.
	vexo::test::sdk::platform();
	// Writes the info node of host 6 with chip 0x3726, module 0, model Heron and /dev/sdia as its
	// one device. The handle and enumeration calls further down run against this node, so it must
	// be in place before them.
	vexo::test::sdk::unit_host(6, "0x3726", "0", "Heron", "/dev/sdia");
	// Empty regular files stand in for the block devices: /dev/sdia is the disk that the unit's
	// device list names, and /dev/sdb3 is the partition that the boot lock row passes.
	vexo::test::sdk::lay("/dev/sdia", "");
	vexo::test::sdk::lay("/dev/sdb3", "");
	// Writes the whole file, so it has to come before the steps that add to it: the time zone key
	// below, then ldapbinded in the account fixture and userHomeEnable in the home fixture. Laying
	// it again later would drop those keys.
	vexo::test::sdk::lay("/etc/vexoinfo.conf", "join_kyr_cms=\"yes\"\nvexo_install_flag=\"0\"\n");
	// The key "role" is the one that the VEXOGlusterConfGet row asks for by name.
	vexo::test::sdk::lay(VEXO_GLUSTER_CONF, "role=\"3\"\ngluster_id=\"c0ffee\"\n");
	// Two sections, so that VEXOiSCSIConfSectionEnum has more than one name to collect. The task
	// rows read "nightly", which carries more keys than "weekly".
	vexo::test::sdk::lay(VEXO_LUNBKP_TASK_CONF, "[nightly]\nlunname=\"LUN-1\"\nfull_path=/volume1/backup/LUN-1\n"
					     "bkp_server=nas2\n[weekly]\nlunname=\"LUN-2\"\n");
	// The section walk_web is the meeting point of many rows: the port, section, conflict and
	// firewall samples name it. Its destination ports hold a range and a single port, 8080:8090
	// and 80, so parsing them has to deal with both forms.
	vexo::test::sdk::lay(VEXO_SERVICE_CONF_DIR "/vexo_walk.sc",
			     "[global]\nversion=\"2\"\nsupport_key=\"supportwalk\"\n[walk_web]\ntitle=\"Walk\"\n"
			     "desc=\"A walk\"\ntitle_key=\"walk:title\"\ndst.ports=\"8080:8090,80/tcp\"\nsrc.ports=\"1024/tcp\"\n");
	// The rule names two services: SYS:ssh, and walk_web with the suffix :dest, which is the
	// section of the vexo_walk.sc file laid just above. The adapter in the section name and in the
	// file name is eth0, the one that the VEXOFwRuleGetByAdapter row asks for.
	vexo::test::sdk::lay(VEXO_FW_RULE_DIR "/eth0.conf",
			     "[ADAPTER_eth0]\npolicy=\"1\"\n[RULE_1]\nports=\"SYS:ssh,walk_web:dest\"\nenabled=\"1\"\n"
			     "source=\"all\"\nprotocol=\"3\"\nallow=\"1\"\n");
	// A script that succeeds at once, for the VEXOFwRulesReload row to run. It is written as an
	// ordinary file, so the chmod that follows is what makes it executable.
	vexo::test::sdk::lay(VEXO_FW_RELOAD_SCRIPT, "#!/bin/sh\nexit 0\n");
	::chmod(VEXO_FW_RELOAD_SCRIPT, 0755);
	// Keyed by volume, not by folder: the VEXOFSUuidGet row asks about kDeep, which lies on
	// /volume1.
	vexo::test::sdk::lay("/usr/vexo/etc/volume_uuid.map", "/volume1=0123-4567\n");
	// lay creates the folders up to the last slash of a path, so a placeholder file is needed to
	// get the last folder itself. From "/volume1/@brick/.keep" it makes /volume1 and
	// /volume1/@brick; given "/volume1/@brick" alone it would write a file of that name.
	vexo::test::sdk::lay("/volume1/@brick/.keep", "");
	vexo::test::sdk::lay("/volume1/homes/.keep", "");
	vexo::test::sdk::lay(std::string(kDeep) + "/.keep", "");

	// From here on the laid host is read back into handles. This happens in the fixture because
	// the rows need working handles before their own allocations begin to fail.
	VEXOEBoxHandleGet(kHost, &g_chip, 6);
	VEXOEBoxUnitHandleGet(kHost, &g_unit, 6);
	VEXOEBoxUnitHandleGet(kHost, &g_eunit, 6);
	// Builds the chip in the handle that g_eunit.chain points to, so the unit call on the line
	// above must have set that pointer first. The GPIO rows work on g_eunit for this reason, and
	// g_unit stays without this step.
	VEXOEBoxHandleGet(kHost, g_eunit.chain, 6);
	// Gives the GPIO rows a node to read and write, starting with all bits clear. The path is the
	// plain sum of kHost and the node name, which relies on the slash that ends kHost.
	vexo::test::sdk::lay(std::string(kHost) + VEXO_EBOX_GPIO_NODE, "gpio=0x0\n");
	// snprintf bounds the copy to the field and ends it with a zero. The folder and the host
	// number set next describe the same host and must be changed together.
	std::snprintf(g_host.szHostDir, sizeof g_host.szHostDir, "%s", kHost);
	g_host.hostNumber = 6;
	g_host.unitNumber = 1;
	// A plain struct copy: the chain pointer is shared with g_unit and not duplicated, so g_host
	// is usable just as long as g_unit is not freed.
	g_host.handle = g_unit;
	// Walks the laid SCSI hosts, so it needs the info node from unit_host. The result is a
	// separate list with its own release, unrelated to g_host.
	VEXOEBoxHostInfoEnum(&g_hosts);
	// The push takes the address of the list pointer, so the pointer may be a different one after
	// each push. Use the global itself and do not keep a copy of it across pushes.
	g_paths = VLIBCSzListAlloc(0);
	VLIBCSzListPush(&g_paths, "/");
	VLIBCSzListPush(&g_paths, kDeep);
	g_seq = VLIBCSzListAlloc(0);
	VLIBCSzListPush(&g_seq, "6");

	// A service whose jobs run under the stateful initctl, with pauses that take no time.
	vexo::test::sdk::lay("/usr/vexo/etc/vexoservice.d/svc1.cfg",
			     R"({"auto_start": "yes", "service_name": "Service One", "start_hook": "/usr/vexo/bin/svc1-hook",
			         "init_job_map": {"upstart": ["job1", "job2"]}, "required_resource": {"volume": ["/volume1"]}})");
	// The two job lists put job1 and job2 into different groups, so the job rows meet one job of
	// each. The nested "x": {"y": ["z"]} exists for the VLIBServicecfgGlobalConfGet row, which
	// passes "y" first and the enclosing "x" second.
	vexo::test::sdk::lay("/usr/vexo/etc/vexoservice.d/global.setting",
			     R"({"brand-new-start-stop-job": ["job1"], "hup-replace-by-restart-job": ["job2"], "x": {"y": ["z"]}})");
	// A run-time state that already holds the reason "maintenance". The VLIBServiceResumeByReason
	// row names that same reason, while the VLIBServicePauseByReason row brings a new one, "walk".
	vexo::test::sdk::lay("/run/vexoservice/service/svc1.cfg", R"({"custom": ["maintenance"]})");
	::mkdir("/etc/init", 0755);
	testkit::fake_initctl();
	// Name queries answer at once: Samba's own nmblookup would wait for broadcast replies. Its
	// net finds no domain here either, after loading some 150 libraries at every call: it fails
	// as it does here (status 255, nothing on standard output), only sooner.
	testkit::fake_programs({{"nmblookup", "exit 1\n"}, {"net", "exit 255\n"}});
	// Both jobs begin as running, so the stop, restart and reload rows have a running job to act
	// on.
	testkit::initctl_job("job1", "start/running");
	testkit::initctl_job("job2", "start/running");
	// The interface eth0 gets the same address and mask as in the ifcfg-eth0 file further down.
	// Keep the two in step: the net rows ask about eth0 by both ways, as a live interface and as a
	// configured one.
	testkit::kemu_configure("sleep virtual\nnetif eth0 192.168.1.10 255.255.255.0\n");
	// The same names in the same order as the upstart list of svc1. The job set rows take this
	// list directly, while the service rows reach the jobs through the configuration.
	g_jobs = VLIBCSzListAlloc(0);
	VLIBCSzListPush(&g_jobs, "job1");
	VLIBCSzListPush(&g_jobs, "job2");
	// Starts empty and is filled by the rows.
	g_out = VLIBCSzListAlloc(0);
	// Two running services of every type, one requiring the other; the dynamic DNS script.
	vexo::test::sdk::lay("/usr/vexo/etc/vexoservice.d/svc3.cfg",
			     R"({"auto_start": "yes", "service_name": "Service Three", "ip_sensitive": "yes", "mtu_sensitive": "yes",
			         "hostname_sensitive": "yes", "is_file_protocol": "yes", "init_job_map": {"upstart": ["job1"]},
			         "required_vexoservice": ["svc4"]})");
	// svc4 uses job2 and svc3 uses job1, while svc1 uses both. The jobs are therefore shared
	// between services: job1 is named by svc1 and svc3, which gives the
	// VLIBServiceInitJobReferenceCount row more than one configuration to count.
	vexo::test::sdk::lay("/usr/vexo/etc/vexoservice.d/svc4.cfg",
			     R"({"auto_start": "yes", "is_file_protocol": "yes", "init_job_map": {"upstart": ["job2"]}})");
	// Both services have their files by now. The list goes to the rows that work on several
	// services at once, the status selection and the conflict search.
	g_services = VLIBCSzListAlloc(0);
	VLIBCSzListPush(&g_services, "svc3");
	VLIBCSzListPush(&g_services, "svc4");
	// Needed by the VEXOServiceDDNSDaemonAction row. Like the firewall script it reports success
	// at once and needs the chmod below to be executable.
	vexo::test::sdk::lay("/usr/vexo/etc/rc.d/S09DDNS.sh", "#!/bin/sh\nexit 0\n");
	::chmod("/usr/vexo/etc/rc.d/S09DDNS.sh", 0755);
	// json_object_object_add takes over the new string, so g_obj is the one object that has to be
	// released later.
	g_obj = json_object_new_object();
	json_object_object_add(g_obj, "auto_start", json_object_new_string("yes"));
	// Tab-separated, with a user column: minute 30, hour 3, any day and month, weekdays 1 and 5,
	// as root. That is 03:30 on Mondays and Fridays. The schedule rows look for walk_job, which is
	// here, and remove walk_gone, which is not.
	vexo::test::sdk::lay(VEXO_CRONTAB, "30\t3\t*\t*\t1,5\troot\t/usr/bin/walk_job --now\n");
	// BOOTPROTO=static decides what the rows may expect: the VEXONetIfIsStaticIP row counts each
	// answer but 1 as a failure, so a change to dhcp here would break it with no allocation
	// failing.
	vexo::test::sdk::lay("/etc/sysconfig/network-scripts/ifcfg-eth0",
			     "DEVICE=eth0\nBOOTPROTO=static\nIPADDR=192.168.1.10\nNETMASK=255.255.255.0\n");
	// The first entry has a space after the keyword and the second a tab, so reading the list has
	// to cope with either separator.
	vexo::test::sdk::lay("/etc/resolv.conf", "nameserver 192.168.1.1\nnameserver\t8.8.8.8\n");
	vexo::test::sdk::lay("/etc/iproute2/config/search.conf", "search example.com\n");
	// Holds the encrypted password while the configuration text below is put together. It is not
	// needed once lay has written the file.
	char pass[64];
	// The password goes into the file in the form that VLIBCryptSzEncrypt gives it, not as plain
	// text. Two sections are laid for two purposes: dynu has the settings that the
	// VEXODDNSConfigGet row reads, and noip is empty and there for the VEXODDNSConfigDel row to
	// delete.
	vexo::test::sdk::lay(VEXO_DDNS_CONF_FILE, std::string("[dynu]\nhostname=nas.example.net\nusername=alice\npasswd=") +
						  VLIBCryptSzEncrypt("walk", pass, sizeof pass) + "\nenable_heartbeat=no\nnet=MANUAL_V6\n[noip]\n");
	vexo::test::sdk::lay(VEXO_DDNS_INFO_FILE, "IPv4=203.0.113.9\n");
	vexo::test::sdk::lay(VEXO_DDNS_STATUS_FILE, "dynu=\"service_ok\"\n");
	// The driftfile line is the one that the VEXONTPConfLineUpdate row replaces. The server
	// address is ntpd's own way to name the local clock, so the file has no network server in it.
	vexo::test::sdk::lay(VEXO_NTP_CONF, "server 127.127.1.0\ndriftfile /var/lib/ntp/drift\n");
	// The zone is given relative to the zoneinfo folder, under Timezone/. That subfolder comes
	// from the overlay a few lines below.
	vexo::test::sdk::lay(VEXO_CLOCK_FILE, "ZONE=Timezone/UTC\nUTC=false\nARC=false\n");
	// Adds one key to the file laid at the start of this function and leaves the rest alone. The
	// last argument is the printf format for key and value, so the line becomes timezone="UTC".
	VLIBCFileSetKeyValue("/etc/vexoinfo.conf", "timezone", "UTC", "%s=\"%s\"\n");
	// The zone data is copied from the system's own Etc/UTC to the name Timezone/UTC. The
	// arguments are evaluated before the call, so read_file still reads the real folder and not
	// the overlay. The tzlist entry makes the name UTC, used by the VEXOZoneSet row, known there.
	testkit::overlay_files("/usr/share/zoneinfo", {{"Timezone/UTC", testkit::read_file("/usr/share/zoneinfo/Etc/UTC")},
						       {"Timezone/tzlist", "UTC=\"UTC0\"\n"}});
	// Must succeed, since the next line reaches through g_plugins. The list is then given one path
	// with no program behind it, so the rows that run plug-ins go through their steps without
	// starting one.
	VEXOPluginSDKInit("user", "walk_event", &g_plugins);
	VLIBCSzListPush(&g_plugins->pPlugins, "/usr/libexec/walk_event/none");
	VEXOPluginSetArg(g_plugins, "WALK", "1");

	// The event log: a text, the IETF form (escaped structured data), a syslog daemon to take the
	// records and a user name that needs no lookup.
	vexo::test::sdk::lay("/usr/vexo/vexosdk/texts/enu/events", "[12400000]\n12400018=\"Walk @1 done @2\"\n");
	vexo::test::sdk::lay("/etc/vexosyslog/client.conf", "server_format=\"ietf\"\n");
	// Held by a pointer that is not deleted, so no destructor takes the socket away at exit. Being
	// static, it is made once even if the fixture is laid again in the same process.
	static auto *sink = new testkit::SyslogSink("/var/run/syslog"); // outlives every walk's child
	(void)sink;
	::setenv("USERNAME", "walker", 1);
}

// One row per exported function.
std::vector<Sample> table()
{
	// A row is the function's name and a callable that makes one call and answers true if the call
	// reported failure. The failure value differs by function, so each row spells out its own: -1
	// for many, 0 for the yes-or-no kind, nullptr for those returning an object. Empty braces mean
	// that no call is walked, and the comment beside them says why. A newly exported function
	// needs a row here or in one of the other tables.
	return {
		// boot.h
		{"VEXOManutilIsUsbBoot", [] { return VEXOManutilIsUsbBoot() == 0; }},
		{"VEXOBootSemGet", [] { int id; return VEXOBootSemGet(&id) == 0; }},
		{"VEXOBootLockSet", [] { return VEXOBootLockSet("/dev/sdb3", 1) == -1; }},
		{"VEXOBootLock", [] { return VEXOBootLock() == -1; }},
		{"VEXOBootUnlock", [] { return VEXOBootUnlock() == -1; }},
		{"VEXOSystemPatchFileGet", [] { char names[512]; int n; return VEXOSystemPatchFileGet(names, sizeof names, &n) == -1; }},
		// Its error code is its value; the error state is left alone, so the row puts it there.
		{"VEXOBootChecksumVerify", [] {
			 const int rc = VEXOBootChecksumVerify("/volume1");
			 // Zero means the check passed, and then the error state must stay as it is: writing
			 // to it would make a success look like a failure.
			 if (rc != 0)
				 VLIBCErrSet(rc);
			 return rc != 0;
		 }},
		// disk.h
		{"VEXOExternalDiskPortCheck", [] { return VEXOExternalDiskPortCheck("sdd") == VEXO_DISK_PORT_NONE; }},
		{"VEXOExternalDiskPortType", [] { return VEXOExternalDiskPortType("/dev/sdia3") == VEXO_DISK_PORT_NONE; }},
		{"VEXOExternalDiskPortEnumEunit", [] { char names[256]; return VEXOExternalDiskPortEnumEunit(0, names, sizeof names) == -1; }},
		{"VEXODiskContainerGet", [] { int c; return VEXODiskContainerGet("/dev/sdia", &c) == -1; }},
		{"VEXODiskPathParse", [] { VEXODISKPATHINFO i{}; return VEXODiskPathParse("/dev/sdia3", &i) == -1; }},
		{"VEXODiskPartitionNumGet", [] { char p[32]; return VEXODiskPartitionNumGet("/dev/sdia3", p, sizeof p) == -1; }},
		{"VEXODiskPartitionNumRemove", [] { char p[32]; return VEXODiskPartitionNumRemove("/dev/sdia3", p, sizeof p) == -1; }},
		{"VEXODiskSysDevicePathGet", [] { char p[64] = "/dev/sdia"; return VEXODiskSysDevicePathGet(p, sizeof p) == -1; }},
		{"VEXODiskEunitNameGet", [] { char n[32]; return VEXODiskEunitNameGet("/dev/sdia", n, sizeof n) == -1; }},
		{"RCPartitionConfigs", [] { uint64_t s; int id; return RCPartitionConfigs(1, "/dev/sdia", &s, &id) == -1; }},
		{"SmartFirmAndSerialRead", [] { char f[64], s[64]; return SmartFirmAndSerialRead("/dev/sdia", f, sizeof f, s, sizeof s) == -1; }},
		{"SmartCommandInterfaceGet", {}}, // glob and stdio only; the container lookup has its own row
		// ebox.h
		{"VEXOEBoxIsSupported", [] { return VEXOEBoxIsSupported() == 0; }},
		{"VEXOEBoxIsHostDir", [] { return VEXOEBoxIsHostDir(kHost) == 0; }},
		{"VEXOEBoxHostInfoEnum", [] { VEXO_EBOX_HOST_INFO *l; return VEXOEBoxHostInfoEnum(&l) == -1; }},
		{"VEXOEBoxHostInfoFree", {}}, // frees only
		{"VEXOEBoxHandleGet", [] { VEXO_EBOX_HANDLE h; return VEXOEBoxHandleGet(kHost, &h, 6) == 0; }},
		{"VEXOEBoxUnitHandleGet", [] { VEXO_EBOX_UNIT_HANDLE h; return VEXOEBoxUnitHandleGet(kHost, &h, 6) == 0; }},
		{"VEXOEBoxHandleFree", {}}, // frees only
		{"VEXOEBoxHostInfoCheck", [] { VEXO_EBOX_HOST_INFO h = g_host; return VEXOEBoxHostInfoCheck(&h) == 0; }},
		{"VEXOEBoxIsMainModule", [] { return VEXOEBoxIsMainModule(&g_host) == 0; }},
		{"VEXOEBoxHostInfoSeqMerge", [] { return VEXOEBoxHostInfoSeqMerge(g_hosts) == nullptr; }},
		{"VEXOEBoxHostInfoMerge", [] { VEXO_EBOX_HOST_INFO *l = nullptr; return VEXOEBoxHostInfoMerge(&l, g_hosts, g_seq) == 0; }},
		{"VEXOEBoxHostInfoAttach", [] { VEXO_EBOX_HOST_INFO u = g_host; return VEXOEBoxHostInfoAttach(&u, &g_chip) == 0; }},
		{"VEXOEBoxVendorIdGet", [] { char b[32]; return VEXOEBoxVendorIdGet(&g_chip, b, sizeof b) == 0; }},
		{"VEXOEBoxDeviceIdGet", [] { char b[32]; return VEXOEBoxDeviceIdGet(&g_chip, b, sizeof b) == 0; }},
		{"VEXOEBoxDeviceListGet", [] { char b[128]; return VEXOEBoxDeviceListGet(&g_chip, b, sizeof b) == 0; }},
		{"VEXOEBoxDeviceListExist", [] { return VEXOEBoxDeviceListExist(&g_chip) == 0; }},
		{"VEXOEBoxHostInfoDeviceEmidGet", [] { char b[32]; return VEXOEBoxHostInfoDeviceEmidGet(&g_chip, b, sizeof b) == 0; }},
		{"VEXOEBoxHostInfoDeviceUniqueGet", [] { char b[32]; return VEXOEBoxHostInfoDeviceUniqueGet(&g_chip, b, sizeof b) == 0; }},
		{"VEXOEBoxHostInfoErrorProcessGet", [] { int p; return VEXOEBoxHostInfoErrorProcessGet(&g_chip, &p) == 0; }},
		{"VEXOEBoxDiskCountGet", [] { return VEXOEBoxDiskCountGet(&g_chip) == -1; }},
		{"VEXOEBoxFanCountGet", [] { return VEXOEBoxFanCountGet(&g_chip) == -1; }},
		{"VEXOEBoxUnitModelGet", {}}, // a table lookup
		{"VEXOEBox3xxxSemGet", [] { VEXO_EBOX_HANDLE h = g_chip; int id; return VEXOEBox3xxxSemGet(&h, &id) == 0; }},
		{"VEXOEBox3xxxWait", [] { VEXO_EBOX_HANDLE h = g_chip; return VEXOEBox3xxxWait(&h) == 0; }},
		{"VEXOEBox3xxxSignal", [] { VEXO_EBOX_HANDLE h = g_chip; return VEXOEBox3xxxSignal(&h) == 0; }},
		// ebox.h: GPIO access and unit operations
		{"VEXOEBoxIsHostDirNum", [] { return VEXOEBoxIsHostDirNum(6) == 0; }},
		{"VEXOEBoxGpioCmdWrite", {}}, // a descriptor and a formatted word
		{"VEXOEBoxGpioInfoGet", [] { int v; return VEXOEBoxGpioInfoGet(4, &g_chip, &v, 1) == 0; }},
		{"VEXOEBoxGpioInfoSet", [] { return VEXOEBoxGpioInfoSet(0, &g_chip, 0x20, 1) == 0; }},
		{"VEXOEBox3xxxAllInputInfoGet", [] { int w; return VEXOEBox3xxxAllInputInfoGet(g_eunit.chain, &w) == 0; }},
		{"VEXOEBoxUnitGpioCmdGet", {}}, // arithmetic
		{"VEXOEBoxUnitGpioRead", [] { int v; return VEXOEBoxUnitGpioRead(&g_eunit, 4, &v) == 0; }},
		{"VEXOEBoxUnitGpioWrite", [] { return VEXOEBoxUnitGpioWrite(&g_eunit, 0x20) == 0; }},
		{"VEXOEBoxUnitIsPowerOn", [] { return VEXOEBoxUnitIsPowerOn(&g_eunit, nullptr) == -1; }},
		{"VEXOEBoxUnitWhichFanErr", [] { return VEXOEBoxUnitWhichFanErr(&g_eunit, nullptr) == -1; }},
		{"VEXOEBoxUnitFanSpeedGet", [] { return VEXOEBoxUnitFanSpeedGet(&g_eunit) == 1; }},
		{"VEXOEBoxUnitPowerControl", [] { return VEXOEBoxUnitPowerControl(&g_eunit, 0) == 0; }},
		{"VEXOEBoxUnitLedRaidReadyControl", [] { return VEXOEBoxUnitLedRaidReadyControl(&g_eunit, 1) == 0; }},
		{"VEXOEBoxUnitLedDiskStatusControl", [] { return VEXOEBoxUnitLedDiskStatusControl(&g_eunit, 1, 4) == 0; }},
		{"VEXOEBoxUnitLedDiskStatusAllControl", [] { return VEXOEBoxUnitLedDiskStatusAllControl(&g_eunit, 4) == 0; }},
		{"VEXOEBoxUnitFanControl", [] { return VEXOEBoxUnitFanControl(&g_eunit, 1) == 0; }},
		{"VEXOEBoxUnitRedundantPowerStatGet", [] { int m; return VEXOEBoxUnitRedundantPowerStatGet(&g_eunit, &m) == -1; }},
		{"VEXOEBoxUnitDiskPathGet", [] { char b[256]; return VEXOEBoxUnitDiskPathGet(&g_eunit, b, sizeof b) == 0; }},
		{"VEXOEBoxUnitErrorProcessGet", [] { int p; return VEXOEBoxUnitErrorProcessGet(&g_eunit, &p) == 0; }},
		{"VEXOEBoxUnitDiskCountGet", [] { return VEXOEBoxUnitDiskCountGet(&g_eunit) == -1; }},
		{"VEXOEBoxUnitFanCountGet", [] { return VEXOEBoxUnitFanCountGet(&g_eunit) == -1; }},
		{"VEXOEBoxUnitWait", {}},   // logs only
		{"VEXOEBoxUnitSignal", {}}, // logs only
		{"VEXOEBoxUnitPsuBuzzerMute", [] { return VEXOEBoxUnitPsuBuzzerMute(&g_eunit) == -1; }},
		{"VEXOEBoxUnitPowerBtnDisableSet", [] { return VEXOEBoxUnitPowerBtnDisableSet(&g_eunit, 1) == 0; }},
		{"VEXOEBoxUnitIsPowerBtnDisabled", [] { return VEXOEBoxUnitIsPowerBtnDisabled(&g_eunit) == 0; }},
		{"VEXOEBoxUnitIsSupportPowerBtnDisable", {}}, // a table lookup
		{"VEXOEBoxUnitSwitchModeGet", [] { return VEXOEBoxUnitSwitchModeGet(&g_eunit) == -1; }},
		{"VEXOEBoxUnitDeepSleepLedCtl", [] { return VEXOEBoxUnitDeepSleepLedCtl(&g_eunit, 1) == 0; }},
		{"VEXOEBoxUnitLedDiskLight", [] { return VEXOEBoxUnitLedDiskLight(&g_eunit, 1) == 0; }},
		// gluster.h
		{"VEXOGlusterConfGet", [] { char v[64]; return VEXOGlusterConfGet("role", v, sizeof v) == -1; }},
		{"VEXOGlusterRoleGet", [] { return VEXOGlusterRoleGet() == -1; }},
		{"VEXOGlusterIdGet", [] { char v[64]; return VEXOGlusterIdGet(v, sizeof v) == -1; }},
		{"VEXOGlusterJoinedRoleGet", [] { return VEXOGlusterJoinedRoleGet() == -1; }},
		{"VEXOGlusterJoinedIdGet", [] { char v[64]; return VEXOGlusterJoinedIdGet(v, sizeof v) == -1; }},
		{"VEXOGlusterIsStorageNode", [] { return VEXOGlusterIsStorageNode() == -1; }},
		// schedule.h
		{"VEXOScheduleGet", [] { VEXOSCHEDULE s; return VEXOScheduleGet("walk_job", &s) == -1; }},
		{"VEXOScheduleSet", [] {
			 // Built inside the callable, so each repetition starts from the same values even if
			 // the call changes the struct.
			 VEXOSCHEDULE s{34, 8, 4, 20, 15, 0, "/usr/bin/walk_job --now"};
			 return VEXOScheduleSet(&s, 0) == -1;
		 }},
		{"VEXOScheduleSetNoHup", [] {
			 VEXOSCHEDULE s{127, 3, 0, 3, 30, 0, "/usr/bin/walk_job --now"};
			 return VEXOScheduleSetNoHup(&s, 0) == -1;
		 }},
		{"VEXOScheduleRemove", [] { return VEXOScheduleRemove("walk_gone") == -1; }},
		{"VEXOScheduleRemoveNoHup", [] { return VEXOScheduleRemoveNoHup("walk_gone") == -1; }},
		{"VEXOCrontabLineUpdate", [] { return VEXOCrontabLineUpdate("walk_job", "0\t1\t*\t*\t*\troot\t/usr/bin/walk_job", 1) == -1; }},
		// plugin.h: these keep the caller's error state, so the walk checks that no exception
		// escapes and nothing dies, not the code left behind.
		{"VEXOPluginSDKInit", [] {
			 // The handle starts as null and goes to VEXOPluginExit whatever the init call came
			 // to, so each repetition gives back what it made before the next one starts.
			 VEXO_PLUGIN_HANDLE *h = nullptr;
			 VEXOPluginSDKInit("user", "walk_event", &h);
			 VEXOPluginExit(h);
			 // Answering false counts the call as not having failed, so the error code is not
			 // compared. The row then passes if the call returns at all.
			 return false;
		 }},
		{"VEXOPluginInit", [] {
			 VEXO_PLUGIN_HANDLE *h = nullptr;
			 VEXOPluginInit("walk_event", g_paths, 1, 0, &h);
			 VEXOPluginExit(h);
			 return false;
		 }},
		{"VEXOPluginCollect", [] { VEXOPluginCollect("walk_event", g_paths, 1, 0, g_plugins); return false; }},
		{"VEXOPluginListGet", {}}, // reads a field
		{"VEXOPluginSetArg", [] { VEXOPluginSetArg(g_plugins, "WALK_LONGER_NAME", kDeep); return false; }},
		{"VEXOPluginSetArgInt", [] { VEXOPluginSetArgInt(g_plugins, "WALK_NUMBER", 42); return false; }},
		{"VEXOPluginAction", [] { VEXOPluginAction(SDK_PLUGIN_PRE, g_plugins); return false; }},
		{"VEXOPluginExit", {}}, // frees only
		// home.h
		{"VEXOServiceRemoteHomeCheck", [] { char s[64]; return VEXOServiceRemoteHomeCheck(VEXO_AUTH_ALL, s, sizeof s) == 0; }},
		{"VEXOServiceRemoteHomeIsSet", [] { char s[64]; return VEXOServiceRemoteHomeIsSet(s, sizeof s) == 0; }},
		// lunbkp.h
		{"VEXOiSCSIConfSectionEnum", [] { VLIBSZLIST *l = nullptr; return VEXOiSCSIConfSectionEnum(VEXO_LUNBKP_TASK_CONF, &l) == -1; }},
		{"VEXOiSCSILunBkpTaskConfigGet", [] { VEXO_LUNBKP_TASK t{}; return VEXOiSCSILunBkpTaskConfigGet("nightly", &t) == -1; }},
		{"lunbkp_taskconfig_get", [] { VEXO_LUNBKP_TASK t{}; return lunbkp_taskconfig_get("nightly", &t) == -1; }},
		// mtd.h: descriptors and requests only
		{"VEXOMTDErasePartition", {}},
		{"VEXOMTDILock", {}},
		{"VEXOMTDUnlock", {}},
		{"VEXOMTDModifyPartitionSize", {}},
		{"VEXOMTDModifyFISEntry", {}},
		{"VEXOMTDGetPartitionInfo", {}},
		{"VEXOMTDGetDeviceInfo", {}},
		// power.h
		{"VEXOExternalAutoPowerOnHwSet", [] { VEXO_AUTO_POWER_ON s{}; return VEXOExternalAutoPowerOnHwSet(&s) == -1; }},
		{"VEXOUart2Write", [] { return VEXOUart2Write(0x5301, 0, nullptr) == -1; }},
		{"VEXOBiosOpen", {}}, // one open()
		// firewall.h
		{"VEXOFwServiceEnum", [] { VEXO_FW_SERVICE *l = nullptr; const int n = VEXOFwServiceEnum(&l); VEXOFwServiceListFree(l); return n == -1; }},
		{"VEXOFwServiceFind", {}}, // a walk along the list
		{"VEXOFwServiceListFree", {}}, // frees only
		{"VEXOFwRuleGetByAdapter", [] { VEXO_FW_ADAPTER *a = nullptr; const int n = VEXOFwRuleGetByAdapter(VEXO_FW_RULE_DIR, "eth0", &a); VEXOFwRuleListFree(a); return n == -1; }},
		{"VEXOFwRuleListFree", {}}, // frees only
		{"VEXOFwRuleFree", {}}, // frees only
		{"VEXOFwBufRuleInit", [] { VEXO_FW_RULES *r = nullptr; const int rc = VEXOFwBufRuleInit(&r); VEXOFwRuleFree(r); return rc == -1; }},
		{"VEXOFwServiceCheckExist", [] { return VEXOFwServiceCheckExist("walk_web") == -1; }},
		{"VEXOFwRulesReload", [] { int flag = 0; return VEXOFwRulesReload(VEXO_FW_RULE_DIR, &flag) == -1; }},
		{"VEXOFTPDefaultPasvPortGet", [] { VEXO_FTP_PASV_RANGE r; return VEXOFTPDefaultPasvPortGet(&r) == -1; }},
		{"VEXOFwServicePortsParse", [] { VLIBSZLIST *l = nullptr; const int rc = VEXOFwServicePortsParse("137,138,139,445", &l); VLIBCSzListFree(l); return rc == -1; }},
		{"VEXOFwServicePortsFromList", [] {
			 // Nodes are declared back to front, because a links to b. The second field is 1 where
			 // both port numbers are given, as in 8080 to 8090, and 0 where there is one, as in
			 // 80. The nodes live on the stack and must not go to VEXOServiceConfPortsFree.
			 VEXO_SERVICE_CONF_PORT b{1, 0, 1, 80, 0, nullptr}, a{1, 1, 1, 8080, 8090, &b};
			 VEXO_FW_SERVICE_PORTS p{};
			 const int rc = VEXOFwServicePortsFromList(&a, &p);
			 // The list inside p is what the call made, so it is freed here whether or not the
			 // call succeeded; p itself is on the stack.
			 VLIBCSzListFree(p.pList);
			 return rc == -1;
		 }},
		{"VEXOFwProtocolMask", {}}, // a comparison
		// service_port.h
		{"VEXOServiceSSHPortGet", [] { unsigned p; return VEXOServiceSSHPortGet(&p) == -1; }},
		{"VEXOServiceComposePortInfo", [] {
			 // t is the template on the stack and l receives the composed copy.
			 // VEXOServiceConfPortsFree gets l alone.
			 VEXO_SERVICE_CONF_PORT t{1, 0, 1, 80, 0, nullptr}, *l = nullptr;
			 const int rc = VEXOServiceComposePortInfo(&t, &l);
			 VEXOServiceConfPortsFree(l);
			 return rc == -1;
		 }},
		{"VEXOServiceComposeSectionInfo", [] {
			 // A section with a two-node list, so composing it means copying the section and then
			 // each port. The allocation that fails can therefore fall in the middle of the work,
			 // when part of the copy exists.
			 VEXO_SERVICE_CONF_PORT b{1, 0, 1, 80, 0, nullptr}, a{1, 1, 1, 8080, 8090, &b};
			 VEXO_SERVICE_CONF_SECTION t{}, *l = nullptr;
			 // The section was zeroed by its braces, so the fields not set here are empty strings
			 // and null lists. The name is shorter than its array, as strcpy requires.
			 std::strcpy(t.name, "walk_web");
			 t.dstPorts = &a;
			 const int rc = VEXOServiceComposeSectionInfo(&t, &l);
			 VEXOServiceConfSectionFree(l);
			 return rc == -1;
		 }},
		{"VEXOServiceConfPortsFree", {}}, // frees only
		{"VEXOServiceConfSectionFree", {}}, // frees only
		{"VEXOServiceConfFree", {}}, // frees only
		{"VEXOServiceConfPortsToStr", [] {
			 VEXO_SERVICE_CONF_PORT b{1, 0, 3, 80, 0, nullptr}, a{1, 1, 3, 8080, 8090, &b};
			 char ports[64], protocols[16];
			 return VEXOServiceConfPortsToStr(&a, ports, sizeof ports, protocols, sizeof protocols) == -1;
		 }},
		{"VEXOServiceConfPortsGet", [] { VEXO_SERVICE_CONF_PORT *l = nullptr; const int rc = VEXOServiceConfPortsGet("80,8080:8090/tcp,udp", 1, &l); VEXOServiceConfPortsFree(l); return rc == -1; }},
		{"VEXOServiceConfProtocolGet", [] { return VEXOServiceConfProtocolGet(" TCP, udp ") == -1; }},
		{"VEXOServiceConfPortNumberCheck", {}}, // digits only
		{"VEXOServiceConfSectionGet", [] { VEXO_SERVICE_CONF_SECTION *l = nullptr; const int rc = VEXOServiceConfSectionGet(VEXO_SERVICE_CONF_DIR "/vexo_walk.sc", "walk_web", &l); VEXOServiceConfSectionFree(l); return rc == -1; }},
		{"VEXOServiceConfGet", [] { VEXO_SERVICE_CONF *l = nullptr; const int rc = VEXOServiceConfGet(VEXO_SERVICE_CONF_DIR "/vexo_walk.sc", &l); VEXOServiceConfFree(l); return rc == -1; }},
		{"VEXOServiceConfDirEnum", [] { VEXO_SERVICE_CONF *l = nullptr; const int n = VEXOServiceConfDirEnum(&l, VEXO_SERVICE_CONF_DIR); VEXOServiceConfFree(l); return n == -1; }},
		{"VEXOServiceConfEnum", [] { VEXO_SERVICE_CONF *l = nullptr; const int n = VEXOServiceConfEnum(&l, 3); VEXOServiceConfFree(l); return n == -1; }},
		{"VEXOServiceConfPortsSet", [] {
			 // Names a file and a section that the fixture laid, so the call meets existing
			 // settings. The VEXOServiceConfSectionSet row below takes the other case, a file and
			 // section that the fixture did not lay.
			 VEXO_SERVICE_CONF_REQUEST r{1, 1, 1, 12, "vexo_walk.sc", "walk_web", 1};
			 VEXO_SERVICE_CONF_PORT p{1, 1, 1, 8080, 8090, nullptr};
			 return VEXOServiceConfPortsSet(&r, &p) == -1;
		 }},
		{"VEXOServiceConfSectionSet", [] {
			 // vexo_walk2.sc is not among the laid files. The walk_new in the request and the name
			 // in the section record are given separately and must be the same.
			 VEXO_SERVICE_CONF_REQUEST r{1, 1, 1, 12, "vexo_walk2.sc", "walk_new", 1};
			 VEXO_SERVICE_CONF_PORT p{1, 1, 1, 9080, 9090, nullptr};
			 VEXO_SERVICE_CONF_SECTION s{};
			 std::strcpy(s.name, "walk_new");
			 std::strcpy(s.title, "Walk");
			 std::strcpy(s.desc, "Walk");
			 std::strcpy(s.titleSection, "walk");
			 std::strcpy(s.titleKey, "title");
			 // Points to p on the stack of this callable, which is fine as the call is over before
			 // p goes away. The source list stays null, so the section has destination ports only.
			 s.dstPorts = &p;
			 return VEXOServiceConfSectionSet(&r, &s) == -1;
		 }},
		{"VEXOServiceConfServRestart", [] { return VEXOServiceConfServRestart(4) == -1; }},
		{"VEXOServiceConfBackup", [] { VEXO_SERVICE_CONF_REQUEST r{1, 1, 1, 4, "vexo_walk.sc", "walk_web", 1}; return VEXOServiceConfBackup(&r) == -1; }},
		{"VEXOServiceConfRestore", [] { VEXO_SERVICE_CONF_REQUEST r{1, 1, 1, 4, "vexo_walk.sc", "walk_web", 2}; return VEXOServiceConfRestore(&r) == -1; }},
		{"VEXOServiceConfBackupRemove", [] { VEXO_SERVICE_CONF_REQUEST r{1, 1, 1, 4, "vexo_walk.sc", "walk_web", 2}; return VEXOServiceConfBackupRemove(&r) == -1; }},
		{"VLIBPortRangeCreate", {}}, // one calloc
		{"VLIBPortRangeDestory", {}}, // frees only
		{"VLIBPortRangeAdd", {}}, // one malloc, no C++ object
		{"VLIBPortRangeImport", [] {
			 // Creating the range is itself an allocation that can be the failing one. The test on
			 // the next line keeps a null range away from the import and turns it into the failure
			 // answer.
			 VLIB_PORT_RANGE *r = VLIBPortRangeCreate();
			 // The text mixes the forms of input: a comma and a space as separators, single ports,
			 // a range in rising order (8000:8010) and one written backwards (90:80).
			 const int rc = r ? VLIBPortRangeImport(r, "80,81 90:80,8000:8010") : -1;
			 VLIBPortRangeDestory(r);
			 return rc == -1;
		 }},
		{"VLIBPortRangeJoin", {}}, // adds only
		{"VLIBPortRangeOverlap", {}}, // adds only
		{"VLIBIsPortConflict", [] {
			 // The asked ports overlap the laid service in part: 80 and 8080:8090 are walk_web's
			 // own destination ports and 5000 is not. The conflicts found come back through c,
			 // which the row frees in each case.
			 VEXO_SERVICE_CONF_PORT *c = nullptr;
			 const int rc = VLIBIsPortConflict("walk_web,http", "80 8080:8090,5000", "tcp", 31, &c);
			 VEXOServiceConfPortsFree(c);
			 return rc == -1;
		 }},
		{"VEXOPortFwdRulePathGet", {}}, // a constant
		{"VEXOVHostPortGet", [] { int p[30]; return VEXOVHostPortGet(VEXO_VHOST_HTTP_PATH, p, 30) == -1; }},
		{"VEXOVHostInfoGet", [] { VEXO_VHOST *l = nullptr; const int n = VEXOVHostInfoGet(VEXO_VHOST_HTTP_PATH, 0, &l); VEXOVHostFree(l); return n == -1; }},
		{"VEXOVHostInfoALLGet", [] { VEXO_VHOST *l = nullptr; const int n = VEXOVHostInfoALLGet(&l); VEXOVHostFree(l); return n == -1; }},
		{"VEXOVHostCreate", {}}, // one calloc
		{"VEXOVHostAppend", {}}, // a walk along the list
		{"VEXOVHostJoin", {}}, // a walk along the list
		{"VEXOVHostFree", {}}, // frees only
		// volume.h
		{"VolumePathParse", [] { VOLUME_PATH_INFO i{}; return VolumePathParse(kDeep, &i) == 0; }},
		{"VolumePathParseEx", [] { VOLUME_PATH_INFO_EX i{}; return VolumePathParseEx("/volumeUSB1/usbshare/some/folder/within", &i) == -1; }},
		{"FSInfoGetAll", [] { FS_INFO **o = nullptr; return FSInfoGetAll(g_paths, &o) == -1; }},
		{"FSInfoGet", [] { FS_INFO *o = nullptr; return FSInfoGet(kDeep, &o) == -1; }},
		{"FSInfoFree", {}}, // frees only
		{"VEXOGetFSType", [] { return VEXOGetFSType(kDeep, 0) == -1; }},
		{"VEXOFSGetFSAvailSize", {}}, // one statfs()
		{"VEXOFSPathEnum", [] { VEXOFS_PATH_FILTER f{"/", 0}; VLIBSZLIST *l = nullptr; return VEXOFSPathEnum(&f, &l) == -1; }},
		{"VEXOFSIsInMountTable", [] { return VEXOFSIsInMountTable(kDeep) == -1; }},
		{"VEXOFSDirIsMntPoint", [] { return VEXOFSDirIsMntPoint(kDeep) == -1; }},
		{"VEXOMountVolInfoGet", [] { VEXOMOUNTVOLINFO v{}; return VEXOMountVolInfoGet(kDeep, &v) == -1; }},
		{"VEXOMountVolInfoEnum", [] { return VEXOMountVolInfoEnum(nullptr, VEXO_MOUNTVOL_WITH_BRICKS) == nullptr; }},
		{"VEXOMountVolInfoFree", {}}, // frees only
		{"VEXOVolumeTableEnum", [] { VEXOVOLTABROW *r = nullptr; return VEXOVolumeTableEnum(&r, keep_all, nullptr) == -1; }},
		{"VEXOVolumeIsUsedByGlusterfs", [] { return VEXOVolumeIsUsedByGlusterfs(kDeep) == -1; }},
		{"VEXOFSMkdirP", [] { const char *at; return VEXOFSMkdirP("/volume1/share/deeper/folder/made/here", &at, 0, 0, 0, 0755) == -1; }},
		{"VEXOFSUuidGet", [] { char u[64]; return VEXOFSUuidGet(kDeep, u, sizeof u) == -1; }},
		{"VEXOFSIsoRemoteUnmountHomeMp", [] { return VEXOFSIsoRemoteUnmountHomeMp(VEXO_HOME_LOCAL, 0) == -1; }},
		// ha.h
		{"VEXOHAIsStorageCgiCaller", [] { return VEXOHAIsStorageCgiCaller() == 0; }},
		{"VEXOHAGetPriority", {}}, // system calls only
		{"VEXOHASetPriority", {}}, // system calls only
		// The wrappers allocate nothing of their own beyond the caller test above: what the
		// cluster functions allocate, and the answers they then give, are walked with that library.
		{"VEXOHAGetHeartbeatIF", {}},
		{"VEXOHAGetRelatedIFInfo", {}},
		{"VEXOHAIsActive", {}},
		{"VEXOHAIsRunning", {}},
		{"VEXOHALogMessageSend", {}},
		{"VEXOHALogMessageWrite", {}},
		{"VEXOHANodeRoleGet", {}},
		// log.h
		{"VEXOLogSet1", [] { return VEXOLogSet1(1, 1, 0x12400018, "walk", nullptr, nullptr, nullptr) == -1; }},
		{"VEXOLogEventTextGet", [] {
			 // The id in hexadecimal, 12400018, is the key of the text laid in the events file.
			 // That text has the places @1 and @2, and the first two arguments, "walk" and "x",
			 // are there for them. The result is a heap string which the caller frees.
			 char *t = VEXOLogEventTextGet(0x12400018, "enu", "walk", "x", nullptr, nullptr);
			 std::free(t);
			 return t == nullptr;
		 }},
		{"VEXOLogTimeStr", {}}, // the C library's time functions only
		{"VEXOLogUserNameGet", [] { return VEXOLogUserNameGet()[0] == '\0'; }},
		{"VEXOLogSyslogSend", [] { return VEXOLogSyslogSend(6, 1, "walk \"event\"") == -1; }},
		{"VEXOLogSyslogSocketWrite", {}}, // formats on the stack and sends
		{"VEXOLogEscapeQuote", [] { char *e = VEXOLogEscapeQuote("a \"b\""); std::free(e); return e == nullptr; }},
		// service.h: configuration
		{"VLIBServicecfgConfigPathGet", [] { char b[128]; return VLIBServicecfgConfigPathGet(1, "svc1", b, sizeof b) == -1; }},
		{"VLIBServicecfgRootObjectGet", [] { json_object *o = VLIBServicecfgRootObjectGet("svc1", 0); json_object_put(o); return !o; }},
		{"VLIBServicecfgMergedObjectGet", [] { json_object *o = VLIBServicecfgMergedObjectGet("svc1"); json_object_put(o); return !o; }},
		{"VLIBServicecfgRootObjectSet", [] { return VLIBServicecfgRootObjectSet("/run/vexoservice/other/x.cfg", g_obj) == -1; }},
		{"VLIBServicecfgObjectSave", [] { return VLIBServicecfgObjectSave("svc2", g_obj, 1) == -1; }},
		{"VLIBServicecfgValidate", [] { return VLIBServicecfgValidate("/usr/vexo/etc/vexoservice.d/svc1.cfg", nullptr) == -1; }},
		{"VLIBServicecfgEnum", [] { return VLIBServicecfgEnum(&g_out) == -1; }},
		{"VLIBServicecfgConfigInfoGet", [] { return VLIBServicecfgConfigInfoGet("svc1", VEXO_SERVICE_INFO_UPSTART, &g_out) == -1; }},
		{"VLIBServicecfgConfigInfoSet", [] { return VLIBServicecfgConfigInfoSet("svc1", VEXO_SERVICE_INFO_SHARE, g_jobs) == -1; }},
		{"VLIBServicecfgConfigInfoFind", [] { return VLIBServicecfgConfigInfoFind("svc1", "job2", VEXO_SERVICE_INFO_UPSTART) == -1; }},
		{"VLIBServicecfgStringValueGet", [] { char b[64]; return VLIBServicecfgStringValueGet("svc1", "service_name", b, sizeof b) == -1; }},
		{"VLIBServicecfgStringValueSet", [] { return VLIBServicecfgStringValueSet("svc1", "display_name", "One", 1) == -1; }},
		{"VLIBServicecfgRunKeyGet", [] { int k; return VLIBServicecfgRunKeyGet("svc1", &k) == -1; }},
		{"VLIBServicecfgRunKeySet", [] { return VLIBServicecfgRunKeySet("svc1", VEXO_SERVICE_RUNKEY_ENABLE) == -1; }},
		{"VLIBServicecfgActionHookGet", [] { char b[64]; return VLIBServicecfgActionHookGet("svc1", 0, b, sizeof b) == -1; }},
		{"VLIBServicecfgStatusHookGet", [] { char b[64]; return VLIBServicecfgStatusHookGet("svc1", b, sizeof b) == -1; }},
		{"VLIBServicecfgGlobalConfGet", [] { return VLIBServicecfgGlobalConfGet("y", "x", &g_out) == -1; }},
		{"VLIBServiceEnum", [] { return VLIBServiceEnum(&g_out) == -1; }},
		{"VLIBServiceIsEnabled", [] { return VLIBServiceIsEnabled("svc1") == 0; }},
		// service.h: the engine
		{"VLIBServiceStart", [] { return VLIBServiceStart("svc3", 0) == -1; }},
		{"VLIBServiceStop", [] { return VLIBServiceStop("svc4", 0) == -1; }},
		{"VLIBServiceRestart", [] { return VLIBServiceRestart("svc4") == -1; }},
		{"VLIBServiceReload", [] { return VLIBServiceReload("svc4") == -1; }},
		{"VLIBServicePause", [] { return VLIBServicePause("svc1") == -1; }},
		{"VLIBServiceResume", [] { return VLIBServiceResume("svc1") == -1; }},
		{"VLIBServicePauseByReason", [] { return VLIBServicePauseByReason("svc1", "walk") == -1; }},
		{"VLIBServiceResumeByReason", [] { return VLIBServiceResumeByReason("svc1", "maintenance") == -1; }},
		{"VLIBServiceStatusGet", [] { int st; return VLIBServiceStatusGet("svc3", &st) == -1; }},
		{"VLIBServiceStatusSelect", [] { return VLIBServiceStatusSelect(g_services, 1, &g_out) == -1; }},
		{"VLIBServiceListByType", [] { return VLIBServiceListByType(VLIB_SERVICE_TYPE_FILE_PROTOCOL, &g_out) == -1; }},
		{"VLIBServiceTypeReload", [] { return VLIBServiceTypeReload(VLIB_SERVICE_TYPE_FILE_PROTOCOL) == -1; }},
		{"VLIBServiceTraversal", [] { return VLIBServiceTraversal("svc3", &g_out) == -1; }},
		{"VLIBServiceReverseTraversal", [] { return VLIBServiceReverseTraversal("svc4", &g_out) == -1; }},
		{"VLIBServiceConflictServGet", [] { return VLIBServiceConflictServGet(g_services, &g_out) == -1; }},
		{"VLIBServiceResourceTraversal", [] { return VLIBServiceResourceTraversal("svc1", 0x83, &g_out) == -1; }},
		{"VLIBServiceResourceCheck", [] { return VLIBServiceResourceCheck(VEXO_SERVICE_RESOURCE_SHARE, "music") == 0; }},
		{"VLIBServiceStatusCheck", [] { return VLIBServiceStatusCheck("svc3") == -1; }},
		{"VLIBServiceInitJobAction", [] { return VLIBServiceInitJobAction("svc4", VEXO_SERVICE_ACTION_RELOAD) == -1; }},
		{"VLIBServiceIsContainCustomReason", [] { return VLIBServiceIsContainCustomReason("svc1") == -1; }},
		{"VLIBServiceIsIpSensitive", [] { return VLIBServiceIsIpSensitive("svc3") == 0; }},
		{"VLIBServiceIsMtuSensitive", [] { return VLIBServiceIsMtuSensitive("svc3") == 0; }},
		{"VLIBServiceIsHostnameSensitive", [] { return VLIBServiceIsHostnameSensitive("svc3") == 0; }},
		{"VLIBServiceIsFileProtocol", [] { return VLIBServiceIsFileProtocol("svc3") == 0; }},
		{"VLIBServiceIsApp", [] { return VLIBServiceIsApp("svc3") == 0; }},
		{"VEXOServiceDDNSDaemonAction", [] { return VEXOServiceDDNSDaemonAction(2) == -1; }},
		// service.h: init jobs
		{"VLIBServicectlStatus", [] { int g, st; return VLIBServicectlStatus("job1", &g, &st) == -1; }},
		{"VLIBServicectlJobStart", [] { return VLIBServicectlJobStart("job1") == -1; }},
		{"VLIBServicectlJobStop", [] { return VLIBServicectlJobStop("job2") == -1; }},
		{"VLIBServicectlJobReload", [] { return VLIBServicectlJobReload("job1") == -1; }},
		{"VLIBServicectlJobEnable", [] { return VLIBServicectlJobEnable("job1") == -1; }},
		{"VLIBServicectlJobDisable", [] { return VLIBServicectlJobDisable("job2") == -1; }},
		{"VLIBServicectlIsJobEnabled", [] { return VLIBServicectlIsJobEnabled("job1") == 0; }},
		{"VLIBServicectlIsJobRunning", [] { return VLIBServicectlIsJobRunning("job1", 0) == 0; }},
		{"VLIBServicectlStart", [] { return VLIBServicectlStart("rc1") == -1; }},
		{"VLIBServicectlStop", [] { return VLIBServicectlStop("rc1") == -1; }},
		{"VLIBServicectlRestart", [] { return VLIBServicectlRestart("rc1") == -1; }},
		{"VLIBServicectlReload", [] { return VLIBServicectlReload("rc1") == -1; }},
		{"VLIBServicectlJobStartByType", [] { return VLIBServicectlJobStartByType("job1", 0) == -1; }},
		{"VLIBServicectlJobStopByType", [] { return VLIBServicectlJobStopByType("job1", 0) == -1; }},
		{"VLIBServicectlJobRestartByType", [] { return VLIBServicectlJobRestartByType("job1", 0) == -1; }},
		{"VLIBServicectlJobReloadByType", [] { return VLIBServicectlJobReloadByType("job1", 0) == -1; }},
		{"VLIBServicectlJobSetStart", [] { return VLIBServicectlJobSetStart(g_jobs, 0) == -1; }},
		{"VLIBServicectlJobSetStop", [] { return VLIBServicectlJobSetStop(g_jobs, 0) == -1; }},
		{"VLIBServicectlJobSetRestart", [] { return VLIBServicectlJobSetRestart(g_jobs, 0) == -1; }},
		{"VLIBServicectlJobSetReload", [] { return VLIBServicectlJobSetReload(g_jobs, 0) == -1; }},
		{"VLIBServicectlServiceJobModeSet", [] { return VLIBServicectlServiceJobModeSet("svc1", 1) == -1; }},
		{"VLIBServiceInitJobReferenceCount", [] { return VLIBServiceInitJobReferenceCount("job1", VEXO_SERVICE_INFO_UPSTART) == -1; }},
		{"VLIBServiceIsBrandNewStartStopJob", [] { return VLIBServiceIsBrandNewStartStopJob(g_jobs, &g_out) == -1; }},
	};
}

// Accounts, groups and the name-service switch: the account files, built indexes, and handles
// on them and on a second set of index files that the build calls write into.
VEXO_USER_DB *g_users;
// This handle and the two beside it are opened on the normal index files once the accounts are
// laid. Rows that look up names use them.
VEXO_USER_SECRET_DB *g_secrets;
VEXO_GROUP_DB *g_groups;
// This and the next two are opened with the suffix .walk and may write. The rows that build an
// index through a handle use these, so they do not overwrite the files under g_users, g_secrets
// and g_groups.
VEXO_USER_DB *g_userBuild;
VEXO_USER_SECRET_DB *g_secretBuild;
VEXO_GROUP_DB *g_groupBuild;

// Nine fields in the order of /etc/shadow: name, hash, last change, minimum, maximum, warning,
// inactivity, expiry and a reserved one. Inactivity and the last field are empty, so parsing has
// to accept empty fields. The date fields count days from the start of 1970.
const char kShadowLine[] = "Alice:$6$alice:19000:0:99999:7::20500:";
// Passed as a bare pointer with no count, so the closing 0 has to stay last. 1026 is the uid that
// the fixture gives Alice.
const uint32_t kAdmins[] = {1026, 1027, 0};

// Line callback for VEXODbBuildFromConf. It stores nothing and gives the same answer for each
// line, so the walk covers the reading of the file and not the work of a real callback.
int keep_line(VLIBBDB *, const char *, int, const char *, int, void *)
{
	return 0;
}

// Closes both sets of handles. As it is registered after release_fixture, it runs before it.
void release_account_fixture()
{
	VEXOUserDbClose(g_users);
	VEXOUserSecretDbClose(g_secrets);
	VEXOGroupDbClose(g_groups);
	VEXOUserDbClose(g_userBuild);
	VEXOUserSecretDbClose(g_secretBuild);
	VEXOGroupDbClose(g_groupBuild);
}

// The order counts: the account files first, then the settings and the admin record, and then the
// handles, which are opened on what has been laid by that time.
void lay_account_fixture()
{
	std::atexit(release_account_fixture);
	// Extends the accounts of the shared fixture with groups and one Samba entry. Thirty-two X in
	// the first hash field are Samba's way to say that there is no LM password; the second hash
	// has its full 32 digits. The group lists Alice with a capital letter, as her account does,
	// while some rows ask for ALICE or USERS to test the lookup in another case.
	vexo::test::sdk::lay_accounts(vexo::test::sdk::index_accounts()
					      .group("root", 0)
					      .group("users", 100, "Alice,bob")
					      .group("nogroup", 65534)
					      .group_desc("users", "All users")
					      .smbpasswd("Alice", 1026, std::string(32, 'X'), "0123456789ABCDEF0123456789ABCDEF",
							 "5F000000"));
	// lay replaces the file, so the present text is read back and the new line added to its end.
	// This keeps the keys laid by lay_fixture.
	vexo::test::sdk::lay("/etc/vexoinfo.conf", testkit::read_file("/etc/vexoinfo.conf") + "ldapbinded=\"yes\"\n");
	vexo::test::sdk::lay("/var/run/nslcd.pid", "4242\n");
	// The VEXOGroupExtraAdminGet row treats each answer but 1 as a failure, so the record it asks
	// for has to exist beforehand. Of the four lists just the first is given here.
	VEXOGroupExtraAdminSet("share", kAdmins, nullptr, nullptr, nullptr);
	g_users = VEXOUserDbOpen();
	g_secrets = VEXOUserSecretDbOpen();
	g_groups = VEXOGroupDbOpen();
	// O_CREAT makes the separate files on first use. The suffix is what tells them from the normal
	// indexes, so it must not be dropped.
	VEXOUserDbOpenFromFiles(&g_userBuild, O_RDWR | O_CREAT, ".walk");
	VEXOUserSecretDbOpenFromFiles(&g_secretBuild, O_RDWR | O_CREAT, ".walk");
	VEXOGroupDbOpenFromFiles(&g_groupBuild, O_RDWR | O_CREAT, ".walk");
}

// Shares: a share database with one record, and a handle on it.
VEXOSHAREDB *g_shareDb;
// The record of the share "music". Rows pass it as input or copy it to change a field. A copy
// shares its strings, so the copies are not to be freed.
VEXOSHARE *g_share;

// Runs first of the three release functions, as it was registered last.
void release_share_fixture()
{
	VEXOShareFree(g_share);
	VEXOShareDBClose(g_shareDb);
}

// Needs the database handle and one record in place for the rows, and it sets g_shareDb, which
// lay_findex_fixture uses later.
void lay_share_fixture()
{
	std::atexit(release_share_fixture);
	// Fields not named below are zero or null. The const_casts only satisfy the char * type of the
	// fields: they point to literals, so nothing may be written through t.
	VEXOSHARE t{};
	t.name = const_cast<char *>("music");
	t.comment = const_cast<char *>("songs of the house");
	t.path = const_cast<char *>("/volume1/music");
	t.rwList = const_cast<char *>("Alice,@users");
	t.keyLength = 32;
	t.browseable = 1;
	// Made before t is reused for the second share, so g_share keeps the values of "music".
	g_share = VEXOShareAlloc(&t);
	g_shareDb = VEXOShareDBOpen();
	// Stored in lower case. Rows ask for "Music" and "MUSIC" as well, so finding the record
	// depends on the lookup ignoring case.
	VEXOShareDBSet(g_shareDb, nullptr, g_share);
	// An external share, which the right map keeps.
	t.name = const_cast<char *>("usbshare1");
	// Only the name and the path change: the comment, the access list and the flags of "music"
	// carry over to this share.
	t.path = const_cast<char *>("/volumeUSB1/usbshare");
	if (VEXOSHARE *usb = VEXOShareAlloc(&t)) {
		// The database has what it needs after this call, so the record is freed straight away; no
		// row uses it through a pointer.
		VEXOShareDBSet(g_shareDb, nullptr, usb);
		VEXOShareFree(usb);
	}
	::mkdir("/volume1", 0755);
	// Has a printers section and a usbshare1 section but none for docs. The
	// VEXOShareRSectionRemove row asks for printers and docs, so it meets one section that exists
	// and one that does not.
	vexo::test::sdk::lay("/usr/vexo/etc/smb.conf", "[global]\n\tworkgroup = HOUSE\n\tsecurity = user\n[printers]\n\tpath = /var/spool\n"
					       "[usbshare1]\n\tpath = /volumeUSB1/usbshare\n\tcomment = songs\n");
}

// Share callback for VEXOShareEnumByCallback. It treats each share alike and ignores the context.
int keep_share(const VEXOSHARE *, void *)
{
	return 0;
}

std::vector<Sample> share_rows()
{
	// Success is not the same value throughout: where the sample has "!= 1", the fixture
	// guarantees a hit and 1 is the good answer, while the name checks count 0 as failure. Check
	// the meaning of a function's result before copying a neighbouring row.
	return {
		{"VEXOShareAlloc", [] { return VEXOShareAlloc(g_share) == nullptr; }},
		{"VEXOShareFree", {}}, // frees only
		{"VEXOShareRecordEqual", {}}, // compares only
		{"VEXOShareDBOpen", [] { return VEXOShareDBOpen() == nullptr; }},
		{"VEXOShareDBClose", {}}, // frees only
		{"VEXOShareDBGet", [] { VEXOSHARE *s = nullptr; return VEXOShareDBGet(g_shareDb, "Music", &s) == -1; }},
		{"VEXOShareDBSet", [] { return VEXOShareDBSet(g_shareDb, "music", g_share) == -1; }},
		{"VEXOShareDBDelete", [] { return VEXOShareDBDelete(g_shareDb, "nosuch") == -1; }},
		{"VEXOShareDBCheckExists", [] { char v[64]; return VEXOShareDBCheckExists(g_shareDb, "MUSIC", 6, v, sizeof v) != 1; }},
		{"VEXOShareDBCursorGet", [] {
			 // The cursor call takes no position argument, so the row opens a handle of its own
			 // and leaves g_shareDb as other rows expect it. The opening is part of the walk, too.
			 VEXOSHAREDB *db = VEXOShareDBOpen();
			 VEXOSHARE *s = nullptr;
			 // The order of the two tests matters: after a failed open the cursor call is skipped
			 // and the row still answers true.
			 const bool failed = !db || VEXOShareDBCursorGet(db, &s) == -1;
			 VEXOShareFree(s);
			 VEXOShareDBClose(db);
			 return failed;
		 }},
		{"VEXOShareDBPack", [] { return VEXOShareDBPack(g_share) == nullptr; }},
		{"VEXOShareDBUnPack", [] {
			 // The packed form is produced here rather than kept in the fixture, so the walk goes
			 // through packing and unpacking in one row. A failure in either half counts, and the
			 // buffer is released with free.
			 char *v = VEXOShareDBPack(g_share);
			 VEXOSHARE *s = nullptr;
			 const bool failed = !v || VEXOShareDBUnPack(v, &s) == -1;
			 VEXOShareFree(s);
			 free(v);
			 return failed;
		 }},
		{"VEXOShareDBEnumTypeMatched", [] { return VEXOShareDBEnumTypeMatched(g_share, 0x3) == -1; }},
		{"VEXOShareGet", [] { VEXOSHARE *s = nullptr; return VEXOShareGet("music", &s) == -1; }},
		{"VEXOShareEnum", [] { VLIBSZLIST *l = VLIBCSzListAlloc(512); return !l || VEXOShareEnum(&l, 0x1) == -1; }},
		{"VEXOShareEnumByCallback", [] {
			 // The list is allocated inside the walked call, so this allocation takes its turn to
			 // fail. The null test then answers for it, and the enumeration is not handed a null
			 // list.
			 VLIBSZLIST *l = VLIBCSzListAlloc(512);
			 return !l || VEXOShareEnumByCallback(&l, keep_share, nullptr) == -1;
		 }},
		{"VEXOSharePathGet", [] { char p[64]; return VEXOSharePathGet("music", p, sizeof p) == -1; }},
		{"VEXOShareEncStatusName", {}}, // writes a word into the buffer
		{"VLIBShareIsEncryptedGet", {}}, // the getters and setters read and write the status word
		{"VLIBShareIsEncryptionGet", {}},
		{"VLIBShareIsAutoDecryptGet", {}},
		{"VLIBShareIsForbiddenGet", {}},
		{"VLIBShareFileIndexStatusGet", {}},
		{"VLIBShareACLStatusGet", {}},
		{"VLIBShareRecycleStatusGet", {}},
		{"VLIBShareRecycleStatusSet", {}},
		{"VLIBShareRecycleAdminOnlyStatusGet", {}},
		{"VLIBShareRecycleAdminOnlyStatusSet", {}},
		{"VLIBShareIsWinShareGet", {}},
		{"VLIBShareIsSkipSmbPermGet", {}},
		{"VLIBShareNameGet", {}},
		{"VLIBSharePathGet", {}},
		{"VEXOShareNameIsValid", [] { return VEXOShareNameIsValid("caf\xc3\xa9") == 0; }},
		{"VEXOShareNameCheck", [] { return VEXOShareNameCheck("caf\xc3\xa9") == 0; }},
		{"VEXOShareIsDefaultShareName", {}},
		{"VEXOShareIsDefaultMediaShare", {}},
		{"IsEncryptionShareName", {}},
		{"VEXOShareNameTypeGet", [] { return VEXOShareNameTypeGet("usbshare1") == -1; }},
		{"VEXOShareSectionTypeGet", {}},
		{"VEXOShareLocTypeGet", [] { return VEXOShareLocTypeGet(kDeep) != 1; }},
		{"VEXOShareVolPathGet", [] { char v[64]; return VEXOShareVolPathGet(kDeep, v, sizeof v) == -1; }},
		{"VEXOShareBinPathGet", [] { char v[64]; return VEXOShareBinPathGet("/volume1/music", v, sizeof v) == -1; }},
		{"VEXOShareCheckFolderState", {}}, // stat() only
		{"VLIBShareEncryptPathGet", [] { char v[64]; return VLIBShareEncryptPathGet(kDeep, v, sizeof v) == -1; }},
		{"VEXOShareParseSectionName", [] { char v[64]; return VEXOShareParseSectionName("[a long section name]", v, sizeof v) == -1; }},
		{"VEXOShareGetByAttrStr", [] { VEXOSHARE *s = nullptr; return VEXOShareGetByAttrStr("/volume1/music/a", 1, &s) == -1; }},
		{"WINIQuery1", [] { char n[64]; int d = 0, w = 0; return WINIQuery1(n, sizeof n, &d, &w) == -1; }},
		{"VLIBShareGetValidUGList", [] { char *l = VLIBShareGetValidUGList("nobody,Alice,ALICE,@users,ghost"); free(l); return l == nullptr; }},
		{"VEXOShareValidUGListBuild", [] {
			 VLIBSZLIST *in = VLIBCSzListAlloc(512);
			 VLIBCSzListPush(&in, "bob");
			 // If the input list could not be made, the build is skipped and out stays null, which
			 // the last line reports as a failure.
			 VLIBSZLIST *out = in ? VEXOShareValidUGListBuild(in) : nullptr;
			 VLIBCSzListFree(in);
			 VLIBCSzListFree(out);
			 return out == nullptr;
		 }},
		{"VLIBShareAllocFromConf", [] {
			 // The keys are those of a share section in smb.conf. The write list names nobody
			 // twice around Alice, so the call meets duplicates as well as a valid user.
			 VLIBSZHASH *h = VLIBCSzHashAlloc(512);
			 VLIBCSzHashSetValue(&h, "path", "/volume1/docs");
			 VLIBCSzHashSetValue(&h, "write list", "nobody,Alice,nobody");
			 // The hash is freed before the result is looked at, so the share must not be read for
			 // strings after that; the row just compares it with null.
			 VEXOSHARE *s = h ? VLIBShareAllocFromConf("docs", h, 1) : nullptr;
			 VLIBCSzHashFree(h);
			 VEXOShareFree(s);
			 return s == nullptr;
		 }},
		{"VEXOShareNameIsExternal", [] { int b = 0; return VEXOShareNameIsExternal("docs", &b) == -1; }},
		{"VEXOShareRSectionRemove", [] { const char *n[] = {"printers", "docs"}; return VEXOShareRSectionRemove(n, 2) == -1; }},
		{"VEXOShareDBDump", [] { return VEXOShareDBDump(g_shareDb) == -1; }},
		{"RemoveSameUsers", [] { char l[] = "b,a,b,,c"; return RemoveSameUsers(l) == -1; }},
		{"VEXOShareMapSet", [] {
			 // A shallow copy: the name is redirected to a literal and the bit is set in the
			 // copy's own status word, so g_share is unchanged. The other strings still belong to
			 // g_share, so the copy is not freed.
			 VEXOSHARE usb = *g_share;
			 usb.name = const_cast<char *>("usbshare1");
			 usb.status |= 0x20;
			 return VEXOShareMapSet("usbshare1", &usb, "G-1") == -1;
		 }},
		{"VEXOShareUpdate", [] {
			 // A shallow copy again, with one string replaced. The name stays "music", so the
			 // update meets the stored record and differs from it in the comment.
			 VEXOSHARE s = *g_share;
			 s.comment = const_cast<char *>("a changed comment");
			 return VEXOShareUpdate(&s) == -1;
		 }},
		{"VEXOShareValidate", [] { return VEXOShareValidate(g_share) == -1; }},
		{"VEXOShareIsACLShare", [] { return VEXOShareIsACLShare("music", kDeep) == 0; }},
		{"VEXOShareIsACLShareByName", [] { return VEXOShareIsACLShareByName("music") == -1; }},
		{"VEXOShareIsACLShareByPath", [] { return VEXOShareIsACLShareByPath("relative/folder") == 0; }},
		{"VEXORecycleStatusSet", [] { return VEXORecycleStatusSet("music", 1) == -1; }},
		{"VEXORecycleAdminOnlyStatusSet", [] { return VEXORecycleAdminOnlyStatusSet("music", 1) == -1; }},
		{"VEXORecycleHomeShareStatusSet", [] { return VEXORecycleHomeShareStatusSet(1) == -1; }},
		{"VEXOShareSetPluginInit", [] {
			 // The handle is released on both outcomes; the result is kept in failed first, since
			 // the row returns after the clean-up.
			 VEXO_PLUGIN_HANDLE *h = nullptr;
			 const bool failed = VEXOShareSetPluginInit(&h) == -1;
			 VEXOPluginExit(h);
			 return failed;
		 }},
		{"VEXOShareSetPluginRun", [] { return VEXOShareSetPluginRun(SDK_PLUGIN_PRE, g_plugins, g_share, g_share, 0) == -1; }},
		{"VEXOShareUpdatePostAction", [] {
			 // The call returns nothing to judge, so the row answers false and the walk checks
			 // that it comes back.
			 VEXOShareUpdatePostAction(g_share, g_share);
			 return false;
		 }},
		{"VEXOBackupS2SWatchedShareUpdate", [] { return VEXOBackupS2SWatchedShareUpdate(g_share, g_share) == -1; }},
	};
}

// Access control lists: a file with an own list of two entries.
constexpr char kAclFile[] = "/volume1/acl/f";

// Builds a list of n user entries for the fixture and the VEXOACLSet row. The caller frees it with
// VEXOACLFree. It returns null if the allocation fails, and callers in the walk must test for
// that.
VEXO_ACL *acl_of(int n)
{
	VEXO_ACL *acl = VEXOACLAlloc(n);
	// Rises by one for each entry, so the entries have different ids, starting with Alice's uid.
	int id = 1026;
	// Braced values are evaluated from left to right, so id++ takes effect before id % 2 is read.
	// For n = 2 the entries are id 1026 with 1 and id 1027 with 0. Each entry is overwritten as a
	// whole, which is why e->next is passed back in: without it the list would end at the first
	// entry.
	for (VEXO_ACE *e = acl ? acl->first : nullptr; e; e = e->next)
		*e = VEXO_ACE{VEXO_ACE_USER, id++, 0x1FFF, 0x6, id % 2, 0, e->next};
	return acl;
}

// Relies on /volume1 from the earlier fixtures, since the mkdir makes a single level.
void lay_acl_fixture()
{
	::mkdir("/volume1/acl", 0755);
	// write_file is used here without lay's creation of parent folders, so it must follow the
	// mkdir. The extended-attribute rows use the same file.
	testkit::write_file(kAclFile, "x");
	VEXO_ACL *acl = acl_of(2);
	VEXOACLSet(kAclFile, -1, acl);
	// The list was only the means to write the file's own one. Rows that need a list read it back
	// or build another.
	VEXOACLFree(acl);
}

std::vector<Sample> acl_rows()
{
	// Rows with empty braces here do no allocation of their own. The others read or replace the
	// list on kAclFile, so the file must have one before the first row runs.
	return {
		{"VEXOACLErrnoMap", {}}, // a table only
		{"VEXOACLAlloc", [] { VEXO_ACL *a = VEXOACLAlloc(3); VEXOACLFree(a); return a == nullptr; }},
		{"VEXOACLFree", {}}, // frees only
		{"VEXOACLAceAppend", {}}, // links only
		{"VEXOACLAceSort", {}}, // relinks only
		{"VEXOACLIsSupport", {}}, // a system call only
		{"VEXOACLArchiveGet", {}}, // an extended stat only
		{"VEXOACLArchiveSet", {}}, // an extended stat and a system call only
		{"VEXOACLRawGetFromEA", [] {
			 // The raw value comes back as a heap block with its length in n. The row frees it on
			 // each path and takes 1 as the one good answer, which needs the list laid by the
			 // fixture.
			 void *v = nullptr;
			 int n = 0;
			 const int rc = VEXOACLRawGetFromEA(kAclFile, -1, 2, &v, &n);
			 std::free(v);
			 return rc != 1;
		 }},
		{"VEXOACLRawSetToEA", [] { return VEXOACLRawSetToEA(kAclFile, -1, "\x01\0\0\0", 4) == -1; }},
		{"VEXOACLGet", [] {
			 VEXO_ACL *a = nullptr;
			 const int rc = VEXOACLGet(kAclFile, -1, 2, &a);
			 VEXOACLFree(a);
			 return rc == -1;
		 }},
		{"VEXOACLSet", [] {
			 // Three entries instead of the fixture's two, built inside the call so that the
			 // allocations of acl_of are walked as well. A null list is turned into a failure
			 // before VEXOACLSet sees it.
			 VEXO_ACL *a = acl_of(3);
			 const bool failed = !a || VEXOACLSet(kAclFile, -1, a) == -1;
			 VEXOACLFree(a);
			 return failed;
		 }},
		{"VEXOACLAdd", [] {
			 // Gid 100 is the group "users" of the account fixture. The entry stands alone, with a
			 // null next.
			 const VEXO_ACE e{VEXO_ACE_GROUP, 100, 0x74, 0x6, 1, 0, nullptr};
			 return VEXOACLAdd(kAclFile, &e) == -1;
		 }},
		{"VEXOACLAceNameToID", [] { int id; return VEXOACLAceNameToID(VEXO_ACE_USER, "Alice", &id) == -1; }},
	};
}

// The extended-attribute store, beside the ACL fixture's file.
std::vector<Sample> ea_rows()
{
	// Static for two reasons: the callable below can use it without a capture, and it is built
	// when the table is made instead of within the walked call. The length is 13 + 300 + 5 = 318
	// characters, and the last part, with 305, is longer than the 255 bytes that Linux file
	// systems commonly allow for a name. It still fits the 512-byte buffer.
	static const std::string longName = "/volume1/acl/" + std::string(300, 'n') + ".jpeg";
	return {
		{"VEXOEAPathGet", [] { char p[512]; return VEXOEAPathGet(1, longName.c_str(), "SYNOTHUMB", p, sizeof p, 0) == -1; }},
		{"VEXOEADirPathGet", [] { char p[512]; return VEXOEADirPathGet(0, kDeep, p, sizeof p) == -1; }},
		{"VEXOEAADPathGet", [] { char p[512]; return VEXOEAADPathGet(kDeep, p, sizeof p) == -1; }},
		{"VEXOEAMkdir", [] { return VEXOEAMkdir(1, "/volume1/acl/@eaDir/f") == -1; }},
		{"VEXOEAXattrSet", [] { return VEXOEAXattrSet(kAclFile, "vexo.glusterfs.id", "abc", 3, 0) == -1; }},
		{"VEXOACLSetEADirACL", [] { return VEXOACLSetEADirACL("/volume1/acl") == -1; }},
	};
}

// File indexing: an indexed share "photo" with its store folder, on a platform that has it.
void lay_findex_fixture()
{
	// Reads the platform file back and adds one key, so the port maps from lay_fixture remain.
	// Writing the key alone would take the disk rows' maps away.
	vexo::test::sdk::lay("/etc.defaults/vexoinfo.conf",
			     testkit::read_file("/etc.defaults/vexoinfo.conf") + "supportfileindex=\"yes\"\n");
	// Unlike in the share fixture, the comment and the three access lists are set to the empty
	// string here, so none of them is null.
	VEXOSHARE t{};
	t.name = const_cast<char *>("photo");
	t.path = const_cast<char *>("/volume1/photo");
	t.comment = t.denyList = t.rwList = t.roList = const_cast<char *>("");
	// Marks the share as indexed. The findex rows ask for "photo" by name or by path and rely on
	// this flag.
	t.status = VEXO_SHARE_FILE_INDEX;
	t.keyLength = 32;
	// Uses the handle that lay_share_fixture opened, so that fixture has to run earlier. The
	// record is freed once it is stored.
	if (VEXOSHARE *s = VEXOShareAlloc(&t)) {
		VEXOShareDBSet(g_shareDb, nullptr, s);
		VEXOShareFree(s);
	}
	// Creates the share's folder as well as the file, which is the source path of the
	// VEXOFindexAdd row.
	vexo::test::sdk::lay("/volume1/photo/a.jpg", "");
	::mkdir("/volume1/@eaDir", 0777);
	::mkdir("/volume1/@eaDir/photo", 0777);
}

// Adapts a call that gives no result to the form a row needs. In spite of the name, true means
// that an error was left behind.
bool findex_added(const char *path, const char *newPath, int op)
{
	// Clears the code first, because the answer rests on the error state alone: a code left from
	// an earlier call would be taken for a failure of this one.
	VLIBCErrSet(0);
	VEXOFindexAdd(path, newPath, op);
	return VLIBCErrGet() != 0;
}

std::vector<Sample> findex_rows()
{
	return {
		{"VEXOFindexAdd", [] { return findex_added("/volume1/photo/a.jpg", "/volume1/photo/#recycle/a.jpg", 4); }},
		{"VEXOFindexNotify", {}}, // a socket and a fixed record only
		{"VEXOShareFindexSet", [] { return VEXOShareFindexSet(0, "photo") == -1; }},
		{"VEXOFindexIsSpaceEnough", [] { return VEXOFindexIsSpaceEnough("/volume1/photo") == -1; }},
		{"VEXOShareFindexDBPathGet", [] { char p[256]; return VEXOShareFindexDBPathGet("photo", p, sizeof p) == -1; }},
		{"VEXOShareFindexQueuePathGet", [] { char p[256]; return VEXOShareFindexQueuePathGet("photo", p, sizeof p) == -1; }},
		{"VEXOFindexIsSupported", [] { return VEXOFindexIsSupported() != 1; }},
		{"VEXOMediaIndexIsSupported", [] { return VEXOMediaIndexIsSupported() == -1; }},
	};
}

// Home folders: the local home service on, Alice's and bob's homes under its link.
void lay_home_fixture()
{
	// Adds to the settings file as the account fixture does, which keeps the keys laid before.
	vexo::test::sdk::lay("/etc/vexoinfo.conf", testkit::read_file("/etc/vexoinfo.conf") + "userHomeEnable=\"yes\"\n");
	::mkdir("/volume1/homes", 0755);
	::mkdir("/var/services", 0755);
	::symlink("/volume1/homes", "/var/services/homes");
}

std::vector<Sample> home_rows()
{
	// The rows follow the path from a name to its folder: /var/services/homes is a link to
	// /volume1/homes, so code that resolves a home crosses from one to the other.
	// VEXOServiceHomePathResolve is given no buffer, so that row covers the resolving without a
	// result copied out.
	return {
		{"VEXOServiceUserHomeIsEnabled", [] { const uid_t u = 1026; return VEXOServiceUserHomeIsEnabled(VEXO_AUTH_LOCAL, &u) == 0; }},
		{"VEXOServiceHomePathGet", [] { char p[256]; return VEXOServiceHomePathGet("Alice", p, sizeof p) == -1; }},
		{"VEXOServiceUserHomePathGet", [] { char p[256]; return VEXOServiceUserHomePathGet("Alice", p, sizeof p) == -1; }},
		{"VEXOServiceHomeCreate", [] { return VEXOServiceHomeCreate("Alice") == -1; }},
		{"VEXOServiceHomePathResolve", [] { return VEXOServiceHomePathResolve("bob", nullptr, 0) == -1; }},
		{"VEXOServiceHomeAclSet", [] { return VEXOServiceHomeAclSet("/volume1", 1026) == -1; }},
		{"VEXOServiceHomeWebDirSet", [] { return VEXOServiceHomeWebDirSet("/volume1/homes/walk", 1026, 100) == -1; }},
		{"VEXOServiceHomePathFix", [] { return VEXOServiceHomePathFix("/volume1/homes/walk-1") == -1; }},
		{"VEXOServiceHomeDisablePure", [] { return VEXOServiceHomeDisablePure(VEXO_AUTH_LDAP) == -1; }},
		{"VEXOServiceHomePlugin", [] { return VEXOServiceHomePlugin(SDK_PLUGIN_PRE, g_plugins, 1, VEXO_AUTH_LOCAL, -1) == -1; }},
		{"VEXOServiceHomeSmbConfTouch", [] { return VEXOServiceHomeSmbConfTouch(&g_plugins) == -1; }},
	};
}

// Files for the Windows domain rows: the advanced settings, a winbindd service, the stored domain
// information and the join state. None of the other fixtures writes these files.
void lay_wins_fixture()
{
	// eth0 is the interface that the preload provides and eth9 is not there, so the list has one
	// present and one absent name. The keys hold spaces and are indented, as in smb.conf.
	vexo::test::sdk::lay("/usr/vexo/etc/smbinfo.conf",
			     "[global]\n    follow symlinks=yes\n    veto files=/.DS_Store/\n    register nic=eth0,eth9\n");
	// Joins the service configurations laid earlier in the same folder. Functions that go through
	// the whole folder see this service together with svc1, svc3 and svc4.
	vexo::test::sdk::lay("/usr/vexo/etc/vexoservice.d/winbindd.cfg",
			     R"({"auto_start": "yes", "init_job_map": {"upstart": ["winbindd"]}})");
	// The two keys are those that the domain information rows use: one for the name of the
	// controller and one for a time. The VEXOWinDomainInfoSet row writes a new time under the
	// second.
	vexo::test::sdk::lay("/usr/vexo/etc/private/domain_info", "ads:dc_name=dc1.corp.example\nads:mtime=1\n");
	vexo::test::sdk::lay("/var/log/winlock.state", "winstate_error=\"start\"\n");
}

// A join request for the walk's calls into the join's steps.
VEXOWINJOIN walk_join()
{
	// Zeroed first, so the fields not set below, such as the list of controllers, are empty. The
	// record is returned by value: the calls take a pointer they may write through, and each row
	// gets a fresh one.
	VEXOWINJOIN j{};
	j.type = 1;
	// The domain, user and password are pointers and take literals, while the NetBIOS name and the
	// FQDN are arrays in the record and have to be copied in.
	j.szDomain = "CORP";
	j.szUser = "admin";
	j.szPassword = "pw";
	std::snprintf(j.szNetBIOS, sizeof j.szNetBIOS, "CORP");
	std::snprintf(j.szFQDN, sizeof j.szFQDN, "CORP.EXAMPLE");
	return j;
}

std::vector<Sample> wins_rows()
{
	return {
		{"VEXOWinGetAdvConf", [] { VEXOWINADVCONF c; return VEXOWinGetAdvConf(&c) == -1; }},
		{"VEXOWinSetAdvConf", [] {
			 // The mask asks for all settings to be written, but only the interface list is filled
			 // in; the others go in as the zeros of the braces.
			 VEXOWINADVCONF c{};
			 std::snprintf(c.szRegisterNic, sizeof c.szRegisterNic, "eth0,eth9");
			 return VEXOWinSetAdvConf(c, VEXO_WIN_ADVCONF_ALL) == -1;
		 }},
		{"VEXOWinCheckNIC", [] {
			 VLIBSZLIST *l = VLIBCSzListAlloc(512);
			 VLIBCSzListPush(&l, "eth0");
			 // Short-cuts to -1 if the list could not be made, so that its failed allocation is
			 // reported like a failure of the check.
			 const int n = l ? VEXOWinCheckNIC(l) : -1;
			 VLIBCSzListFree(l);
			 return n == -1;
		 }},
		{"VEXOWinDomainJoinedSet", [] { return VEXOWinDomainJoinedSet(1) == -1; }},
		{"VEXOWinState1Set", [] { return VEXOWinState1Set("WINIAdsJoin", "join domain fail") == -1; }},
		{"VEXOWinTrimMarkElements", [] {
			 // A key that starts with a hash sign, the kind of element that the trim is asked to
			 // deal with. The table is local, so trimming it affects no other row.
			 VLIBSZHASH *h = VLIBCSzHashAlloc(512);
			 VLIBCSzHashSetValue(&h, "#note", "x");
			 const int r = h ? VEXOWinTrimMarkElements(h) : -1;
			 VLIBCSzHashFree(h);
			 return r == -1;
		 }},
		{"VEXOWinIsAds", [] { return VEXOWinIsAds() == 0; }},
		{"VEXOWinWorkgroupGet", [] { char w[64]; return VEXOWinWorkgroupGet(w, sizeof w) == -1; }},
		{"VEXOWinDomainInfoGet", [] { char v[64]; return VEXOWinDomainInfoGet("ads:dc_name", v, sizeof v) == -1; }},
		{"VEXOWinDomainInfoSet", [] { return VEXOWinDomainInfoSet("ads:mtime", "%d", 1700000000) == -1; }},
		{"VEXOWinJoin1", [] {
			 // A request of type 0 with an empty user and password, unlike the one from walk_join.
			 // The slash in the domain is a character that a NetBIOS name may not contain, so the
			 // request also goes through the handling of names.
			 VEXOWINJOIN j{};
			 j.type = 0;
			 j.szDomain = "HO/USE";
			 j.szUser = "";
			 j.szPassword = "";
			 return VEXOWinJoin1(&j) == -1;
		 }},
		{"VEXOWinDomSidGetByName", [] { char v[64]; return VEXOWinDomSidGetByName("CORP", v, sizeof v) == -1; }},
		{"VEXOWinDomSidGet", [] { char v[64]; return VEXOWinDomSidGet(v, sizeof v) == -1; }},
		{"VEXOWinIGetKDCIP", [] { char v[64]; return VEXOWinIGetKDCIP(v, sizeof v) == -1; }},
		{"VEXOWinISearchLDAP", [] { return VEXOWinISearchLDAP("corp.example") == 0; }},
		{"WINIReadADSWorkgroup", [] { char v[64]; return WINIReadADSWorkgroup(v, sizeof v) == -1; }},
		{"GetWorkgroupFromNmblookup", [] { char v[64]; return GetWorkgroupFromNmblookup(v, sizeof v, "*,dc1") == -1; }},
		{"VEXOWinWorkgroupByAdsInfo", [] { char v[64]; return VEXOWinWorkgroupByAdsInfo("dc1", v, sizeof v) == -1; }},
		{"VEXOWinWorkgroupByNmblookup", [] { char v[64]; return VEXOWinWorkgroupByNmblookup("dc1", v, sizeof v) == -1; }},
		{"VEXOWinHostNameGet", [] { char v[64]; return VEXOWinHostNameGet(v) == -1; }},
		{"VEXOWinHostIsDcName", [] { return VEXOWinHostIsDcName("VEXO") == 0; }},
		{"CheckDNSHostConflict", [] { return CheckDNSHostConflict("corp.invalid") == -1; }},
		{"WINIGetRealm", [] { VEXOWINJOIN j{}; std::snprintf(j.szDCList, sizeof j.szDCList, "dc1"); return WINIGetRealm(&j) == -1; }},
		{"VEXOWinAdsInfoByIPList", [] { return VEXOWinAdsInfoByIPList("dc1,*") == -1; }},
		{"VEXOWinCreateKrb5Conf", [] {
			 VEXOWINJOIN j{};
			 std::snprintf(j.szFQDN, sizeof j.szFQDN, "CORP.EXAMPLE");
			 // One controller with a port, 88, which is the usual one for Kerberos, and the entry
			 // "*" that stands for no particular host. Writing the file has to deal with both
			 // forms.
			 std::snprintf(j.szDCList, sizeof j.szDCList, "dc1:88,*");
			 return VEXOWinCreateKrb5Conf(&j, 1, 0) == -1;
		 }},
		{"WINIDoKrb5Login", [] { VEXOWINJOIN j = walk_join(); return WINIDoKrb5Login(&j, 0) == -1; }},
		{"WINICheckAndJoinDomain", [] { VEXOWINJOIN j = walk_join(); return WINICheckAndJoinDomain(&j, 0, 0) == -1; }},
		{"ErrWINISmbConfModify1", [] { VEXOWINJOIN j = walk_join(); return ErrWINISmbConfModify1(&j, 0, 0) == -1; }},
		{"WINIAdsJoinSetConf", [] { VEXOWINJOIN j = walk_join(); return WINIAdsJoinSetConf(&j, 0) == -1; }},
		{"VEXOWinSetWbinfoAuthUser", [] { return VEXOWinSetWbinfoAuthUser("CORP", "admin", "pw") == -1; }},
		{"VEXOWinDomainInfoServerRecent", [] {
			 // Both keys are in the laid domain information; the value of the first is what the
			 // buffer is for.
			 char v[64];
			 return VEXOWinDomainInfoServerRecent("ads:dc_name", "ads:mtime", v, sizeof v) == -1;
		 }},
	};
}

// The order is part of the set-up. The base comes first, since later fixtures add to its settings
// files and use its folders; shares come before file indexing, which stores into g_shareDb. A new
// fixture that appends to a file goes after the one that lays it.
void lay_all_fixtures()
{
	lay_fixture();
	lay_account_fixture();
	// Opens the share database, so it must stay ahead of lay_findex_fixture.
	lay_share_fixture();
	lay_acl_fixture();
	lay_findex_fixture();
	lay_home_fixture();
	lay_wins_fixture();
}

// Rows for groups, name-service switch and users. Lookups go through the handles on the normal
// indexes and the build calls through the .walk ones, apart from the rebuild rows, which take no
// handle.
std::vector<Sample> account_rows()
{
	return {
		// group.h
		{"VEXOGroupDbOpen", [] { return VEXOGroupDbOpen() == nullptr; }},
		{"VEXOGroupDbOpenFromFiles", [] { VEXO_GROUP_DB *d = nullptr; return VEXOGroupDbOpenFromFiles(&d, O_RDONLY, nullptr) == -1; }},
		{"VEXOGroupDbClose", {}}, // frees only
		{"VEXOGroupDbRebuild", [] { return VEXOGroupDbRebuild() == -1; }},
		{"VEXOGroupDbCheckAndRebuild", [] { VEXO_GROUP_DB *d = g_groups; return VEXOGroupDbCheckAndRebuild(&d) == -1; }},
		{"VEXOGroupDbBuild", [] { return VEXOGroupDbBuild(g_groupBuild) == -1; }},
		{"VEXOGroupDbSyncTimeSet", [] { return VEXOGroupDbSyncTimeSet(g_groupBuild) == -1; }},
		{"VEXOGroupDbCheckExist", [] { char n[64]; return VEXOGroupDbCheckExist(g_groups, "USERS", n, sizeof n) != 1; }},
		{"VEXOGroupExtraAdminGet", [] {
			 // Just the first list has content in the fixture's record. The row needs the answer
			 // 1, so it depends on the VEXOGroupExtraAdminSet call made there.
			 uint32_t *lu = nullptr, *lg = nullptr, *du = nullptr, *dg = nullptr;
			 return VEXOGroupExtraAdminGet("share", &lu, &lg, &du, &dg) != 1;
		 }},
		{"VEXOGroupExtraAdminSet", [] { return VEXOGroupExtraAdminSet("share", kAdmins, kAdmins, nullptr, nullptr) == -1; }},
		// nss.h
		{"VEXOLDAPNssSet", [] { return VEXOLDAPNssSet("passwd", "ldap", 1) == -1; }},
		{"VEXOWinNssSwitch", [] { return VEXOWinNssSwitch(1) == -1; }},
		{"VEXOLDAPNssSwitch", [] { return VEXOLDAPNssSwitch(0) == -1; }},
		{"VEXOLDAPIsBinded", [] { int pid; return VEXOLDAPIsBinded(&pid) == 0; }},
		// service.h
		// user.h
		{"VEXOGetAuthType", {}}, // looks at the name only
		{"VEXOUserGet", [] { VEXOUSER *u = nullptr; return VEXOUserGet("Alice", &u) == -1; }},
		{"VEXOUserGetByUID", [] { VEXOUSER *u = nullptr; return VEXOUserGetByUID(1026, &u) == -1; }},
		{"VEXOUserFree", {}}, // frees only
		{"VEXOUserGetFromDb", [] { VEXOUSER *u = nullptr; return VEXOUserGetFromDb("Alice", &u) == -1; }},
		{"VEXOUserGetFromNss", [] { VEXOUSER *u = nullptr; return VEXOUserGetFromNss("CORP\\dave", &u) == -1; }},
		{"VEXOUserGetByUIDFromDb", [] { VEXOUSER *u = nullptr; return VEXOUserGetByUIDFromDb(1026, &u) == -1; }},
		{"VEXOUserShadowGet", [] { char *buf = nullptr; return VEXOUserShadowGet("Alice", nullptr, &buf) == nullptr; }},
		{"VEXOUserAlloc", [] {
			 // The arguments up to the shell follow the order of an /etc/passwd line, with the
			 // extra account data after them. Several strings have to be stored, so the failing
			 // allocation can fall between them.
			 VEXOUSER *u = nullptr;
			 return VEXOUserAlloc(&u, "Alice", "x", 1026, 100, "Alice", "/var/services/homes/Alice", "/bin/sh", -1, 0,
					      "alice@example.com") == -1;
		 }},
		{"VEXOUserUnpackPasswd", [] { return VEXOUserUnpackPasswd("Alice:x:1026:100:Alice:/var/services/homes/Alice:/bin/sh") == nullptr; }},
		{"VEXOUserUnpackShadow", [] { return VEXOUserUnpackShadow(kShadowLine) == nullptr; }},
		{"VEXOUserUnpackSmbpasswd", [] {
			 // A line in the smbpasswd layout with shortened hash fields: name, uid, two hashes,
			 // flags in brackets and the time of the last change. The flags are padded with spaces
			 // to 11 characters inside the brackets, as Samba writes them.
			 return VEXOUserUnpackSmbpasswd("Alice:1026:XXXX:0123456789ABCDEF:[U          ]:LCT-5F000000:") == nullptr;
		 }},
		{"VEXOUserDbOpen", [] { return VEXOUserDbOpen() == nullptr; }},
		{"VEXOUserSecretDbOpen", [] { return VEXOUserSecretDbOpen() == nullptr; }},
		{"VEXOUserDbClose", {}}, // frees only
		{"VEXOUserSecretDbClose", {}}, // frees only
		{"VEXOUserDbOpenFromFiles", [] { VEXO_USER_DB *d = nullptr; return VEXOUserDbOpenFromFiles(&d, O_RDONLY, nullptr) == -1; }},
		{"VEXOUserSecretDbOpenFromFiles", [] {
			 VEXO_USER_SECRET_DB *d = nullptr;
			 return VEXOUserSecretDbOpenFromFiles(&d, O_RDONLY, nullptr) == -1;
		 }},
		{"VEXOUserDbGet", [] { VEXOUSER *u = nullptr; return VEXOUserDbGet(g_users, "ALICE", &u, 1) == -1; }},
		{"VEXOUserDbCheckExist", [] { char n[64]; return VEXOUserDbCheckExist(g_users, "ALICE", n, sizeof n) != 1; }},
		{"VEXOUserDbBuild", [] { return VEXOUserDbBuild(g_userBuild) == -1; }},
		{"VEXOUserSecretDbBuild", [] { return VEXOUserSecretDbBuild(g_secretBuild) == -1; }},
		{"VEXODbBuildFromConf", [] { return VEXODbBuildFromConf(g_userBuild->pdbMisc, "/etc/passwd", 7, keep_line, nullptr) == -1; }},
		{"VEXOUserInsertShadow", [] {
			 // Both sizes include the closing zero: "ALICE" is five letters, so the key length is
			 // 6, and sizeof of the array counts its end as well. The key is in upper case while
			 // the line itself has "Alice".
			 return VEXOUserInsertShadow(g_userBuild->pdbShadow, "ALICE", 6, kShadowLine, sizeof kShadowLine) == -1;
		 }},
		{"VEXOUserDbClearPassword", [] { return VEXOUserDbClearPassword(g_userBuild->pdbShadow) == -1; }},
		{"VEXOUserDbRebuild", [] { return VEXOUserDbRebuild() == -1; }},
		{"VEXOUserSecretDbRebuild", [] { return VEXOUserSecretDbRebuild() == -1; }},
		{"VEXOUserDbCheckAndRebuild", [] { VEXO_USER_DB *d = g_users; return VEXOUserDbCheckAndRebuild(&d) == -1; }},
		{"VEXOUserSecretDbCheckAndRebuild", [] {
			 // The call takes the address of a handle, so it gets that of a local copy and the
			 // global pointer is not written to.
			 VEXO_USER_SECRET_DB *d = g_secrets;
			 return VEXOUserSecretDbCheckAndRebuild(&d) == -1;
		 }},
		{"VEXOUserDbHealthCheck", {}}, // lstat() only
		{"VEXOUserDbSyncTimeCompare", [] { return VEXOUserDbSyncTimeCompare(g_users->pdbName, "/etc/passwd") == -1; }},
		{"VEXOUserDbSyncTimeSet", [] { return VEXOUserDbSyncTimeSet(g_userBuild) == -1; }},
		{"VEXOUserSecretDbSyncTimeSet", [] { return VEXOUserSecretDbSyncTimeSet(g_secretBuild) == -1; }},
		{"VEXOFileReplace", {}}, // chmod() and rename() only
	};
}

std::vector<Sample> net_rows()
{
	return {
		// net.h: interfaces
		{"VLIBNetGetInterfaceInfo", [] { IFREC r[4]; return VLIBNetGetInterfaceInfo(r, 4, VEXO_NET_KIND_ADDRESSABLE) == -1; }},
		{"VEXONetGetIfInfo", [] { IFREC r; NETINFO i; return VEXONetGetIfInfo("eth0", &r, &i) == -1; }},
		{"VEXONetGetIfInfoHA", [] { IFREC r; NETINFO i; return VEXONetGetIfInfoHA("eth0", &r, &i) == -1; }},
		{"VEXONetGetIfIPConfig", [] { NETINFO i{}; return VEXONetGetIfIPConfig("eth0", &i) == -1; }},
		{"VEXONetGetCard1", [] { NETINFO i{}; return VEXONetGetCard1(&i, 0, nullptr) == -1; }},
		{"VEXONetGetCard1HA", [] { NETINFO i{}; return VEXONetGetCard1HA(&i, 0, "10.0.0.1") == -1; }},
		{"BlVEXOLnxIsDHCP", [] { return BlVEXOLnxIsDHCP("eth0") == -1; }},
		{"VEXONetIfIsStaticIP", [] { return VEXONetIfIsStaticIP("eth0") != 1; }},
		{"VEXOILnxGetIP", [] { IFREC r{}; std::strcpy(r.szName, "eth0"); char ip[20]; return VEXOILnxGetIP(&r, ip, sizeof ip) == -1; }},
		// 0 is also the answer "not of that kind", told apart by its code.
		{"VEXONetIsDevTypeMatch", [] {
			 // Zeroed before the name is set, so no other field of the record holds leftover data
			 // when the call reads it.
			 IFREC r{};
			 std::strcpy(r.szName, "eth0");
			 // Two conditions, since 0 alone proves nothing: 0 with VLIBC_ERR_IFACE_KIND is a
			 // valid answer, and 0 with any other code is the failure that the walk looks for.
			 return VEXONetIsDevTypeMatch(&r, VEXO_NET_KIND_ADDRESSABLE) == 0 && VLIBCErrGet() != VLIBC_ERR_IFACE_KIND;
		 }},
		{"VEXOLnxGetHostname", [] { char h[64]; return VEXOLnxGetHostname(h) == -1; }},
		{"VEXONetSepIP", {}},       // arithmetic
		{"VEXONetIsIPAddr", {}},    // arithmetic
		{"VEXONetCalMask", {}},     // arithmetic
		{"VEXONetIsIPMask", {}},    // arithmetic
		{"VEXONetIPFamilyGet", {}}, // inet_pton only
		{"VEXONetIsSameSubnet", {}}, // inet_pton only
		{"VEXONetSetBridgeConfig", [] { BRREQ r{VEXO_BR_MEMBER, "eth0", "br0"}; return VEXONetSetBridgeConfig(&r, nullptr) == -1; }},
		{"VEXONetStatInit", [] { NETSTAT *s = VEXONetStatInit(4); VEXONetStatFree(s); return s == nullptr; }},
		{"VEXONetStatGetAll", [] { NETSTAT s[4]; return VEXONetStatGetAll(s, 4) == -1; }},
		{"VEXONetStatFree", {}}, // frees only
		// net.h: resolver, lookups, ports, DHCP server
		{"VEXONetDNSListGet", [] {
			 // The list is made within the walked call and may itself be the allocation that
			 // fails; rc is then -1 and the resolver function is not called.
			 VLIBSZLIST *l = VLIBCSzListAlloc(512);
			 const int rc = l ? VEXONetDNSListGet(&l) : -1;
			 VLIBCSzListFree(l);
			 return rc == -1;
		 }},
		{"VEXONetDNSGet", [] { char d[64]; return VEXONetDNSGet(d, sizeof d) == -1; }},
		{"VEXONetDNSSet", [] { return VEXONetDNSSet("192.168.1.1") == -1; }},
		{"VEXONetDNSListSet", [] {
			 VLIBSZLIST *l = VLIBCSzListAlloc(512);
			 // The push is tested too, so the setter is not called with a list that lacks its
			 // entry. The address is the IPv6 loopback, while the row above sets an IPv4 one.
			 const int rc = l && VLIBCSzListPush(&l, "::1") >= 0 ? VEXONetDNSListSet(l) : -1;
			 VLIBCSzListFree(l);
			 return rc == -1;
		 }},
		{"VEXONetDNSModeSet", [] { return VEXONetDNSModeSet("auto") == -1; }},
		{"VEXONetDNSUpdate", [] { return VEXONetDNSUpdate() == -1; }},
		{"VEXONetHostAddrGetEx", [] { ADDRTEXT a[2]; return VEXONetHostAddrGetEx("127.0.0.1", 445, a, 2, 1) == -1; }},
		{"VEXONetHostAddrGet", [] { ADDRTEXT a[2]; return VEXONetHostAddrGet("localhost", a, 2, 0) == -1; }},
		// 0 is also the answer "no connection", told apart by an error.
		{"VEXONetIsConnected", [] {
			 // The error state must be cleared here, because the second half of the test on the
			 // next line reads it: an old code would turn a plain "no connection" into a failure.
			 VLIBCErrSet(0);
			 return VEXONetIsConnected("127.0.0.1", 1, 1) == 0 && VLIBCErrGet() != 0;
		 }},
		{"VEXONetGetPortUsedInRange", [] { int p[4]; int n = 4; return VEXONetGetPortUsedInRange(p, &n, 1, 65535, 1) == -1; }},
		{"VEXONetSetDhcpdConfigFiles", [] {
			 static DHCPDCONF c{{0, 0}, 86400, "192.168.1.100", "192.168.1.200", "eth0", "example.com", "192.168.1.1",
					    "", "255.255.255.0", "192.168.1.1", "lan"};
			 // This function reports failure as 0, unlike its neighbours with -1.
			 return VEXONetSetDhcpdConfigFiles(&c, 1) == 0;
		 }},
		// ddns.h
		{"VEXODDNSConfigGet", [] { VEXO_DDNS_CONF c; return VEXODDNSConfigGet("dynu", &c) == -1; }},
		{"VEXODDNSEnumSection", [] {
			 // The file has the two sections dynu and noip, so the list is built in more than one
			 // step. What was collected is freed by the row whatever the result.
			 VEXO_DDNS_SECTION *l = nullptr;
			 const int rc = VEXODDNSEnumSection(VEXO_DDNS_CONF_FILE, &l);
			 VEXODDNSSectionListFree(l);
			 return rc == -1;
		 }},
		{"VEXODDNSSectionListFree", {}}, // frees only
		{"VEXODDNSIpGet", [] { char ip[40]; return VEXODDNSIpGet("IPv6", ip, sizeof ip) == -1; }},
		{"VEXODDNSConfigDel", [] { return VEXODDNSConfigDel("noip") == -1; }},
		// datetime.h
		{"VEXODateGet", {}}, // the C library's clock only
		{"VEXONTPGet", [] { VEXONTPCONF c; return VEXONTPGet(&c) == -1; }},
		{"VEXONTPConfigSet", [] {
			 VEXONTPCONF c{1, "daily", "pool.ntp.org", "time.example.com", 0};
			 // Here each value other than 0 is a failure, so the test is wider than the -1 of the
			 // VEXONTPSet row.
			 return VEXONTPConfigSet(&c) != 0;
		 }},
		{"VEXONTPSet", [] { VEXONTPCONF c{0, "", "time.example.com", "", 1}; return VEXONTPSet(&c) == -1; }},
		{"VEXONTPConfLineUpdate", [] { return VEXONTPConfLineUpdate("driftfile", "driftfile /volume1/drift") == -1; }},
		{"VEXOZoneGet", [] { char z[32]; int n; return VEXOZoneGet(z, sizeof z, &n) == -1; }},
		{"VEXOZoneIsDayLightSaving", [] { int d; return VEXOZoneIsDayLightSaving(&d) == -1; }},
		{"VEXOZoneSet", [] { return VEXOZoneSet("UTC") == -1; }},
	};
}

// Every row of the library.
std::vector<Sample> all_rows()
{
	auto rows = table();
	// The vector is a temporary, but the range-based for keeps it alive until its loop ends, so
	// the references are valid while they are copied.
	for (auto &row : account_rows())
		rows.push_back(row);
	for (auto &row : share_rows())
		rows.push_back(row);
	for (auto &row : acl_rows())
		rows.push_back(row);
	for (auto &row : ea_rows())
		rows.push_back(row);
	for (auto &row : findex_rows())
		rows.push_back(row);
	for (auto &row : net_rows())
		rows.push_back(row);
	for (auto &row : home_rows())
		rows.push_back(row);
	for (auto &row : wins_rows())
		rows.push_back(row);
	return rows;
}

// Tells the walk how to read the library's error state, how to clear it between calls, and which
// code a failed call has to leave. The plug-in rows answer false, so they are not held to that
// code.
const testkit::alloc_walk::ErrorState kError{VLIBCErrGet, [] { VLIBCErrSet(0); }, VLIBC_ERR_NO_MEMORY};

// Ties the parts together: the shared library to load, the rows, the fixtures and the error state.
// Both all_rows and lay_all_fixtures are passed as functions and not called here, so the walk
// decides when they run.
TESTKIT_ALLOC_WALK_TESTS(SdkGuard, SDK_LIBRARY, all_rows, lay_all_fixtures, kError);

} // namespace
