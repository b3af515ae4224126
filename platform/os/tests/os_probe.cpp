// Runs one stand-in inside a sandbox and prints what it answered:
//   os_probe join SEP [ITEM...]        VLIBCStrJoin ("null" as SEP: a NULL separator)
//   os_probe locations                 VEXOVolumeSupportLocGet
//   os_probe tmp SHAREBIN SIZE         VEXOShareTmpPathGet
//   os_probe volumes MASK [first]      VEXOMountVolAllEnum
//   os_probe b64 TEXT                  SzBase64EncodeBuffer
//   os_probe copy SRC DST              VEXOFileCopy
//   os_probe keys FILE SEP             VLIBCFileGetKeys (the pairs in key order)
//   os_probe search MNT|- LOC          VEXOMountVolInfoSearch over every mounted volume
//   os_probe count FLAGS               VEXOMountVolInfoCount over every mounted volume
//   os_probe unit BYTES UNIT           VEXOUnitTrans
//   os_probe dlist ITEM...             a record list of the items, walked until "stop"
//   os_probe mresult NAME CODE NAME    VLIBCMResultSet, then VLIBCMResultGet of the second name
//   os_probe service get|decide ID | set ID PATH
//   os_probe ports TEXT                VLIBPortRangeImport of the text, then VLIBPortRangeExport
//   os_probe remote PATH BITS          VEXOFSHasMountPointType
//   os_probe nfsrules PATH [HOST=FLAGS...]  VEXONFSRuleExtSetAll with the rules (FLAGS: privilege,
//                                      root_squash, sync, insecure, sys, krb5, krb5i, krb5p as
//                                      eight digits), then VEXONFSRuleExtGet of the path
//   os_probe share NAME PATH STATUS    VEXOShareCreate
//   os_probe rename OLD NEW            VEXOShareRename
//   os_probe smbadv get | set GROUP    VEXOSMBAdvConfGet, or VEXOSMBAdvConfSet of a record with
//                                      every member on
//   os_probe wins get SIZE | set TEXT | key SECTION KEY VALUE
//   os_probe afp get | set ENABLED SHARE
//   os_probe nfs get | set READ WRITE PRINCIPAL | krb | import PATH | remove
//   os_probe idmap get | set PATH DOMAIN [KEY=VALUE...]   (VEXONFSIDMapSet of what Get gave,
//                                       the domain and static entries replaced)
//   os_probe home disable | enable PATH | domain ON | ldap ON | recycle
//   os_probe ldap profile FILE NAME=VALUE... | one KEY VALUE | bind PASSWORD | workgroup NAME
//                                      (VEXOLDAPNslcdProfileSet with "filter:" and "map:" names
//                                      and then ProfileGet of the file; ConfSetOne; VEXOLDAPBind
//                                      to "dir" with the password; VEXOWorkgroupSet)
//   os_probe pwrule APPLIED EXCLUDE MINLEN_ON NUMERIC MIXED SPECIAL MINLEN
//   os_probe relookup NAME UID FILE TEXT   the NT hash of NAME and the name of UID, then FILE
//                                      written in place with TEXT, then both again
//   os_probe spacebuild                VEXOSpaceBuildFileGet (the marker's text)
//   os_probe imgdebug                  Protocol::DebugHelper::DebugEnable (1 or 0, the argument)
// Each prints "rc=<result>", with " err=0x<code>" after a failure, then what it produced.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "vexoos/debug_helper.hpp"
#include "vexoos/storage.h"

#include "vexocore/error.h"
#include "vexocore/szlist.h"
#include "vexocore/szhash.h"
#include "vexoos/account.h"
#include "vexoos/afp.h"
#include "vexoos/file.h"
#include "vexoos/home.h"
#include "vexoos/domain.h"
#include "vexoos/ldap.h"
#include "vexoos/list.h"
#include "vexoos/nfs.h"
#include "vexoos/port_range.h"
#include "vexoos/service.h"
#include "vexoos/share.h"
#include "vexoos/smb.h"
#include "vexoos/str.h"
#include "vexoos/volume.h"

namespace {

void *copy_text(const void *item)
{
	return strdup(static_cast<const char *>(item));
}

int print_item(void *item, void *arg)
{
	if (std::strcmp(static_cast<char *>(item), "stop") == 0)
		return -1;
	std::printf("%s%s\n", static_cast<const char *>(arg), static_cast<char *>(item));
	return 0;
}

void print_rc(int rc)
{
	std::printf("rc=%d", rc);
	if (rc < 0)
		std::printf(" err=0x%04X", VLIBCErrGet());
	std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
	if (argc < 2)
		return 2;
	const std::string op = argv[1];
	if (op == "join" && argc >= 3) {
		VLIBSZLIST *list = VLIBCSzListAlloc(512);
		for (int i = 3; i < argc; i++)
			VLIBCSzListPush(&list, argv[i]);
		char *out = nullptr;
		const int rc = VLIBCStrJoin(list, std::strcmp(argv[2], "null") ? argv[2] : nullptr, &out);
		print_rc(rc);
		if (out)
			std::printf("[%s]\n", out);
		std::free(out);
		VLIBCSzListFree(list);
		return 0;
	}
	if (op == "ports" && argc == 3) {
		VLIB_PORT_RANGE *range = VLIBPortRangeCreate();
		VLIBPortRangeImport(range, argv[2]);
		char *out = nullptr;
		print_rc(VLIBPortRangeExport(range, &out));
		if (out)
			std::printf("[%s]\n", out);
		std::free(out);
		VLIBPortRangeDestory(range);
		return 0;
	}
	if (op == "remote" && argc == 4) {
		print_rc(VEXOFSHasMountPointType(argv[2], std::atoi(argv[3])));
		return 0;
	}
	if (op == "nfsrules" && argc >= 3) {
		NFS_RULE_EXT block{};
		NFS_OPTION_EXTEND rules[8]{};
		for (int i = 3; i < argc && i - 3 < 8; i++) {
			NFS_OPTION_EXTEND &r = rules[i - 3];
			const char *eq = std::strchr(argv[i], '=');
			std::snprintf(r.szHost, sizeof r.szHost, "%.*s", static_cast<int>(eq - argv[i]), argv[i]);
			int *f[] = {&r.privilege, &r.rootSquash, &r.sync, &r.insecure, &r.sys, &r.krb5, &r.krb5i, &r.krb5p};
			for (int k = 0; k < 8; k++)
				*f[k] = eq[1 + k] - '0';
			r.next = i + 1 < argc ? &rules[i - 2] : nullptr;
		}
		block.pOptions = argc > 3 ? rules : nullptr;
		print_rc(VEXONFSRuleExtSetAll(argv[2], &block));
		NFS_RULE_EXT *got = nullptr;
		print_rc(VEXONFSRuleExtGet(VEXOOS_NFS_EXPORTS, argv[2], &got));
		for (const NFS_OPTION_EXTEND *r = got ? got->pOptions : nullptr; r; r = r->next)
			std::printf("%s=%d%d%d%d%d%d%d%d\n", r->szHost, r->privilege, r->rootSquash, r->sync, r->insecure, r->sys,
				    r->krb5, r->krb5i, r->krb5p);
		VEXONFSRuleExtFree(got);
		return 0;
	}
	if (op == "share" && argc == 5) {
		char empty[] = "";
		VEXOSHARE t{argv[2], empty, argv[3], empty, empty, empty, 2, 1, 0, std::atoi(argv[4]), 0, 32};
		print_rc(VEXOShareCreate(&t));
		return 0;
	}
	if (op == "rename" && argc == 4) {
		print_rc(VEXOShareRename(argv[2], argv[3]));
		return 0;
	}
	if (op == "locations") {
		std::printf("%d\n", VEXOVolumeSupportLocGet());
		return 0;
	}
	if (op == "tmp" && argc == 4) {
		char buf[4096] = "";
		const int rc = VEXOShareTmpPathGet(argv[2], buf, std::atoi(argv[3]));
		print_rc(rc);
		if (rc == 0)
			std::printf("%s\n", buf);
		return 0;
	}
	if (op == "volumes" && argc >= 3) {
		VEXOMOUNTVOLINFO *list = VEXOMountVolAllEnum(argc > 3 ? "first" : nullptr,
							     static_cast<int>(std::strtol(argv[2], nullptr, 0)), 0);
		for (const VEXOMOUNTVOLINFO *v = list; v; v = v->next)
			std::printf("%s loc=%d\n", v->mountPoint, v->location);
		VEXOMountVolInfoFree(list);
		return 0;
	}
	if (op == "b64" && argc == 3) {
		char *text = SzBase64EncodeBuffer(argv[2], static_cast<int>(std::strlen(argv[2])));
		std::printf("%s\n", text ? text : "null");
		std::free(text);
		return 0;
	}
	if (op == "copy" && argc == 4) {
		print_rc(VEXOFileCopy(argv[2], argv[3]));
		return 0;
	}
	if (op == "keys" && argc == 4) {
		VLIBSZHASH *hash = nullptr;
		const int rc = VLIBCFileGetKeys(argv[2], argv[3], &hash);
		print_rc(rc);
		VLIBSZLIST *keys = VLIBCSzListAlloc(512);
		if (rc >= 0 && VLIBCSzHashEnumKey(hash, &keys) >= 0) {
			VLIBCSzListSortItems(keys, 1);
			for (int i = 0; i < keys->nItem; i++)
				std::printf("%s=[%s]\n", VLIBCSzListGet(keys, i), VLIBCSzHashGetValue(hash, VLIBCSzListGet(keys, i)));
		}
		VLIBCSzListFree(keys);
		VLIBCSzHashFree(hash);
		return 0;
	}
	if ((op == "search" && argc == 4) || (op == "count" && argc == 3)) {
		VEXOMOUNTVOLINFO *list = VEXOMountVolAllEnum(nullptr, 0xFF, 0);
		if (op == "count") {
			print_rc(VEXOMountVolInfoCount(list, std::atoi(argv[2])));
		} else {
			const VEXOMOUNTVOL_CRITERIA c = {std::strcmp(argv[2], "-") ? argv[2] : nullptr, std::atoi(argv[3])};
			const VEXOMOUNTVOLINFO *found = nullptr;
			print_rc(VEXOMountVolInfoSearch(list, &c, &found));
			std::printf("%s\n", found ? found->mountPoint : "none");
		}
		VEXOMountVolInfoFree(list);
		return 0;
	}
	if (op == "unit" && argc == 4) {
		std::printf("%.2f\n", VEXOUnitTrans(std::strtoull(argv[2], nullptr, 0), std::atoi(argv[3])));
		return 0;
	}
	if (op == "dlist") {
		VLIBCDLIST *list = VLIBCDListAlloc(copy_text, free);
		for (int i = 2; i < argc; i++)
			VLIBCDListAppend(list, argv[i]);
		char prefix[] = "- ";
		print_rc(VLIBCDListForEach(list, print_item, prefix));
		std::printf("count=%d\n", list ? list->count : -1);
		VLIBCDListFree(list);
		return 0;
	}
	if (op == "mresult" && argc == 5) {
		VLIBCMRESULT *r = VLIBCMResultAlloc();
		print_rc(VLIBCMResultSet(r, argv[2], std::atoi(argv[3])));
		int code = 0;
		const int got = VLIBCMResultGet(r, argv[4], &code);
		std::printf("got=%d code=%d\n", got, got == 1 ? code : 0);
		VLIBCMResultFree(r);
		return 0;
	}
	if (op == "service" && argc >= 4) {
		const std::string what = argv[2];
		const int id = std::atoi(argv[3]);
		VEXO_SERVICE_SETTING s{};
		if (what == "get") {
			print_rc(VEXOServiceSettingGet(id, &s));
			std::printf("volume=%d path=%s\n", s.volume, s.szVolumePath);
		} else if (what == "decide") {
			char path[52] = "";
			print_rc(VEXOServiceNewVolumeDecide(&s, path, sizeof path));
			std::printf("path=%s\n", path);
		} else if (what == "set" && argc == 5) {
			print_rc(VEXOServiceSet(id, argv[4]));
		}
		return 0;
	}
	if (op == "smbadv" && argc >= 3) {
		VEXOSMBADVCONF c{};
		if (std::strcmp(argv[2], "set") == 0 && argc == 4) {
			c.bFollowSymlinks = c.bWideLinks = c.bMsdfsRoot = c.bEnableVetoFiles = c.bDirsort = 1;
			c.bResetOnZeroVc = c.bMasks = c.bDisableShadowCopy = c.bServerSigning = c.bEnableNt4Enum = 1;
			c.bAdvancedDomainOption = c.bDisableDomainAdmins = 1;
			c.logLevel = 3;
			c.winbindExpandGroups = 7;
			std::snprintf(c.szVetoFiles, sizeof c.szVetoFiles, "/*.tmp/");
			print_rc(VEXOSMBAdvConfSet(&c, std::atoi(argv[3])));
			return 0;
		}
		print_rc(VEXOSMBAdvConfGet(std::strcmp(argv[2], "null") ? &c : nullptr));
		std::printf("files: symlinks=%d widelinks=%d msdfs=%d level=%d veto=%d [%s] dirsort=%d reset=%d "
			    "masks=%d shadow=%d\n",
			    c.bFollowSymlinks, c.bWideLinks, c.bMsdfsRoot, c.logLevel, c.bEnableVetoFiles, c.szVetoFiles,
			    c.bDirsort, c.bResetOnZeroVc, c.bMasks, c.bDisableShadowCopy);
		std::printf("domain: signing=%d nt4=%d adv=%d expand=%d nic=[%s] admins=%d\n", c.bServerSigning,
			    c.bEnableNt4Enum, c.bAdvancedDomainOption, c.winbindExpandGroups, c.szRegisterNic,
			    c.bDisableDomainAdmins);
		return 0;
	}
	if (op == "wins" && argc >= 3) {
		const std::string what = argv[2];
		if (what == "get" && argc == 4) {
			char buf[256] = "";
			print_rc(VEXOWinsGet(buf, std::atoi(argv[3])));
			std::printf("[%s]\n", buf);
		} else if (what == "set" && argc == 4) {
			print_rc(VEXOWinsSet(argv[3]));
		} else if (what == "key" && argc == 6) {
			print_rc(VEXOWinsSetSectionKey(argv[3], argv[4], argv[5]));
		}
		return 0;
	}
	if (op == "afp" && argc >= 3) {
		if (std::strcmp(argv[2], "set") == 0 && argc == 5) {
			print_rc(VEXOUISetAFP(std::atoi(argv[3]), argv[4], 0));
		} else {
			char buf[492] = "";
			print_rc(VEXOAFPTimeMachineGet(buf, sizeof buf));
			std::printf("[%s]\n", buf);
		}
		return 0;
	}
	if (op == "nfs" && argc >= 3) {
		const std::string what = argv[2];
		VEXONFS_CONF c{};
		if (what == "get") {
			print_rc(VEXONFSConfGet(&c));
			std::printf("read=%d write=%d principal=[%s] v4=%d unix=%d statd=%d nlm=%d custom=%d\n", c.readSize,
				    c.writeSize, c.szPrincipal, c.v4Enable, c.defUnixEnable, c.statdPort, c.nlmPort,
				    c.customPortEnable);
		} else if (what == "set" && argc == 6) {
			c.readSize = std::atoi(argv[3]);
			c.writeSize = std::atoi(argv[4]);
			std::snprintf(c.szPrincipal, sizeof c.szPrincipal, "%s", argv[5]);
			c.v4Enable = c.statdPort = 1;
			print_rc(VEXONFSConfSet(&c));
		} else if (what == "krb") {
			std::printf("%d\n", VEXONFSSupportKerberos());
		} else if (what == "import" && argc == 4) {
			print_rc(VEXONFSKeytabImport(argv[3]));
		} else if (what == "remove") {
			print_rc(VEXONFSKeytabRemove());
		}
		return 0;
	}
	if (op == "idmap" && argc >= 3) {
		VEXONFS_IDMAP *m = VEXONFSIDMapGet();
		if (!m) {
			print_rc(-1);
			return 0;
		}
		if (std::strcmp(argv[2], "set") == 0 && argc >= 5) {
			std::free(m->szDomain);
			m->szDomain = strdup(argv[4]);
			VLIBCSzHashFree(m->pEntries);
			m->pEntries = VLIBCSzHashAlloc(1024);
			for (int i = 5; i < argc; i++) {
				std::string kv = argv[i];
				const std::size_t eq = kv.find('=');
				VLIBCSzHashSetValue(&m->pEntries, kv.substr(0, eq).c_str(), kv.substr(eq + 1).c_str());
			}
			print_rc(VEXONFSIDMapSet(argv[3], m));
		} else {
			auto text = [](const char *t) { return t ? t : "(null)"; };
			std::printf("domain=%s user=%s group=%s method=%s gss=%s entries=%d\n", text(m->szDomain),
				    text(m->szNobodyUser), text(m->szNobodyGroup), text(m->szMapMethod),
				    text(m->szGSSMapMethod), VLIBCSzHashPairCount(m->pEntries));
		}
		VEXONFSIDMapFree(m);
		return 0;
	}
	if (op == "home" && argc >= 3) {
		const std::string what = argv[2];
		if (what == "disable")
			print_rc(VEXOHomeDisable());
		else if (what == "enable" && argc == 4)
			print_rc(VEXOUserHomeEnable(argv[3], 0));
		else if (what == "domain" && argc == 4)
			print_rc(VEXOUpdateDomainUserHome(std::atoi(argv[3])));
		else if (what == "ldap" && argc == 4)
			print_rc(VEXOUpdateLdapUserHome(std::atoi(argv[3])));
		else if (what == "recycle")
			print_rc(VEXORecycleHomeShareStatusGet());
		return 0;
	}
	if (op == "ldap" && argc >= 4) {
		const std::string what = argv[2];
		if (what == "profile" && argc >= 4) {
			VLIBSZHASH *filters = VLIBCSzHashAlloc(64), *map = VLIBCSzHashAlloc(64);
			for (int i = 4; i < argc; i++) {
				const std::string pair = argv[i];
				const auto colon = pair.find(':'), eq = pair.find('=');
				VLIBCSzHashSetValue(pair.substr(0, colon) == "filter" ? &filters : &map,
						    pair.substr(colon + 1, eq - colon - 1).c_str(), pair.substr(eq + 1).c_str());
			}
			print_rc(VEXOLDAPNslcdProfileSet(argv[3], filters, map));
			VLIBCSzHashFree(filters);
			VLIBCSzHashFree(map);
			filters = VLIBCSzHashAlloc(64);
			map = VLIBCSzHashAlloc(64);
			print_rc(VEXOLDAPNslcdProfileGet(argv[3], &filters, &map));
			std::printf("filter passwd=[%s] map passwd uid=[%s]\n", VLIBCSzHashGetValue(filters, "passwd"),
				    VLIBCSzHashGetValue(map, "passwd uid"));
			VLIBCSzHashFree(filters);
			VLIBCSzHashFree(map);
		} else if (what == "one" && argc == 5) {
			print_rc(VEXOLDAPNslcdConfSetOne(argv[3], argv[4], 0));
		} else if (what == "bind" && argc == 4) {
			print_rc(VEXOLDAPBind("yes", "dir", "dc=x", "cn=a", argv[3]));
		} else if (what == "workgroup" && argc == 4) {
			print_rc(VEXOWorkgroupSet(argv[3]));
		}
		return 0;
	}
	if (op == "spacebuild" && argc == 2) {
		VEXO_SPACE_BUILD_FILE *marker = nullptr;
		print_rc(VEXOSpaceBuildFileGet(&marker));
		if (marker)
			std::printf("[%s]\n", marker->szContent);
		VEXOSpaceBuildFileObjFree(marker);
		return 0;
	}
	if (op == "imgdebug" && argc == 2) {
		std::string text = "unset";
		const bool on = Protocol::DebugHelper::DebugEnable(text);
		std::printf("%d [%s]\n", on ? 1 : 0, text.c_str());
		return 0;
	}
	if (op == "relookup" && argc == 6) {
		auto lookups = [&] {
			char lm[33] = "", nt[33] = "";
			VEXOUSER *u = nullptr;
			const int rc = VLIBUserSmbPasswdGet(argv[2], lm, sizeof lm, nt, sizeof nt);
			const int rcUid = VEXOUserGetLocalByUID(static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)), &u);
			std::printf("%d %s %d %s\n", rc, nt, rcUid, rcUid == 0 ? u->name : "");
			VEXOUserFree(u);
		};
		lookups();
		FILE *fp = std::fopen(argv[4], "r+");
		if (!fp || std::fputs(argv[5], fp) < 0 || std::fclose(fp) != 0)
			return 1;
		lookups();
		return 0;
	}
	if (op == "adduser" && argc >= 3) {
		// Each name created in its own call with the uid left to the system; the uid each got.
		for (int i = 2; i < argc; i++) {
			VEXOUSER u{};
			u.name = argv[i];
			u.uid = static_cast<uint32_t>(-1);
			u.gid = 100;
			u.expire = -1;
			VEXOUSER *const one[] = {&u};
			uint32_t uid = 0, gid = 0;
			const int rc = VEXOUserSet(nullptr, one, 1, nullptr);
			if (rc != 0 || VEXOUserGetUGID(argv[i], &uid, &gid) != 0)
				std::printf("%s err=0x%04X\n", argv[i], VLIBCErrGet());
			else
				std::printf("%s uid=%u\n", argv[i], uid);
		}
		return 0;
	}
	if (op == "pwrule" && argc == 9) {
		const VEXO_PASSWD_RULE r = {std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
					    std::atoi(argv[6]), std::atoi(argv[7]), std::atoi(argv[8])};
		print_rc(VLIBUserPasswordRuleSet(&r));
		return 0;
	}
	return 2;
}
