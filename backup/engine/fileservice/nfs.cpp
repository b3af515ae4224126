// The NFS service's settings: whether it serves, its version 4, sizes and ports, the id mapping
// and the Kerberos key table, which travels packed beside the database.
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/stat.h>

#include "util/config_rows.hpp"
#include "util/sqlite.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_fileservice.h"
#include "vexobackup/confbkp_util.h"
#include "vexocore/error.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexosdk/service.h"
#include "service_record.hpp"

namespace {

namespace config = vexo::confbkp::config;

constexpr char kIdMapTable[] = "confbkp_nfs_idmap_tb";
constexpr char kKeytab[] = "/etc/nfs/krb5.keytab";
constexpr char kKeytabName[] = "krb5.keytab";

// Pairs a database key with a member pointer, so VEXOConfbkpNFSQuery can fill the integers in one
// loop instead of a branch for each.
struct IntKey {
	const char *key;
	int CONFBKP_NFS::*field;
};
// Only reading goes through this table. VEXOConfbkpNFSExport writes the same keys by hand and
// VEXOConfbkpNFSImport copies the fields by hand, so a new number has to be added in all three
// places.
constexpr IntKey kInts[] = {
	{"NFS_isEnableNFS", &CONFBKP_NFS::isEnableNFS},   {"NFS_V4Enable", &CONFBKP_NFS::v4Enable},
	{"NFS_DefUnixEnable", &CONFBKP_NFS::defUnixEnable}, {"NFS_ReadSize", &CONFBKP_NFS::readSize},
	{"NFS_WriteSize", &CONFBKP_NFS::writeSize},       {"NFS_StatdPort", &CONFBKP_NFS::statdPort},
	{"NFS_NlmPort", &CONFBKP_NFS::nlmPort},           {"NFS_CustomPortEnable", &CONFBKP_NFS::customPortEnable},
};

// The id mapping's texts, by key, with what a backup without the key restores.
struct TextKey {
	const char *key;
	char *VEXONFS_IDMAP::*field;
	// Applied after the whole table is read, and only to a field that is still null, so a stored
	// empty text is kept as it is.
	const char *fallback;
};
// Export, query and the plain-text check all walk this table, so a text added here is saved,
// restored and checked together.
constexpr TextKey kTexts[] = {
	{"NFS_Domain", &VEXONFS_IDMAP::szDomain, ""},
	{"NFS_NobodyUser", &VEXONFS_IDMAP::szNobodyUser, "guest"},
	{"NFS_NobodyGroup", &VEXONFS_IDMAP::szNobodyGroup, "users"},
	{"NFS_MapMethod", &VEXONFS_IDMAP::szMapMethod, "nsswitch"},
	{"NFS_GSSMapMethod", &VEXONFS_IDMAP::szGSSMapMethod, "static,vexomap"},
};

// Releases the mapping on every way out of export_idmap, including a throw from entry_keys.
struct MapFree {
	VEXONFS_IDMAP *m;
	~MapFree() { VEXONFSIDMapFree(m); }
};

struct ListFree {
	VLIBSZLIST *l;
	~ListFree() { VLIBCSzListFree(l); }
};

// Takes the copy before freeing the old text, so a failed allocation leaves the slot valid. A key
// that occurs twice therefore ends with its last value and no leak. The value must not be null.
void set_text(char *&slot, const char *value)
{
	char *copy = ::strdup(value);
	if (!copy)
		throw std::bad_alloc();
	std::free(slot);
	slot = copy;
}

// The entries of the mapping's hash, sorted by key, for a walk in a stable order.
VLIBSZLIST *entry_keys(const VLIBSZHASH *hash)
{
	VLIBSZLIST *keys = VLIBCSzListAlloc(1024);
	// A null hash is accepted and gives an empty list. A failed enumeration is thrown as bad_alloc
	// too, so callers never see a partial key list.
	if (!keys || (hash && VLIBCSzHashEnumKey(hash, &keys) < 0)) {
		VLIBCSzListFree(keys);
		throw std::bad_alloc();
	}
	VLIBCSzListSortItems(keys, VLIBC_SZLIST_SORT_BYTES);
	return keys;
}

// Whether the mapping holds only texts that make no lines of their own in "/etc/idmapd.conf".
bool plain_map(const VEXONFS_IDMAP *map)
{
	for (const TextKey &t : kTexts)
		if (!config::plain_text(map->*t.field))
			return false;
	ListFree keys{entry_keys(map->pEntries)};
	for (int i = 0; i < keys.l->nItem; i++) {
		const char *k = VLIBCSzListGet(keys.l, i);
		// Both halves of an entry are checked, because key and value each end up as text in the
		// configuration file.
		if (!config::plain_text(k) || !config::plain_text(VLIBCSzHashGetValue(map->pEntries, k)))
			return false;
	}
	return true;
}

// Saves the live mapping in two sets of rows: the fixed texts go in with the other settings, while
// the free-form entries get a table of their own, where their keys cannot collide with the NFS_
// names.
int export_idmap(VEXO_CONFBKP *pConfbkp)
{
	MapFree map{vexo::across([] { return VEXONFSIDMapGet(); })};
	if (!map.m) {
		CONFBKP_ERR("VEXONFSIDMapGet failed");
		return -1;
	}
	// The number itself is not used; a negative result shows an unusable hash before anything is
	// written.
	if (VLIBCSzHashPairNum(map.m->pEntries) < 0) {
		CONFBKP_ERR("VLIBCSzHashPairNum failed when get number of nfs idmap entry");
		return -1;
	}
	config::Rows texts, entries;
	for (const TextKey &t : kTexts)
		texts.add(t.key, map.m->*t.field);
	ListFree keys{entry_keys(map.m->pEntries)};
	for (int i = 0; i < keys.l->nItem; i++) {
		const char *k = VLIBCSzListGet(keys.l, i);
		const char *v = VLIBCSzHashGetValue(map.m->pEntries, k);
		if (k && v)
			entries.add(k, v);
	}
	if (texts.exec(pConfbkp) != 0 || entries.exec(pConfbkp, kIdMapTable) != 0) {
		CONFBKP_ERR("Fail to write into db");
		return -1;
	}
	return 0;
}

// "nfsBackupInfo" of the backup folder into buf; false when the path does not fit.
bool keytab_archive(const VEXO_CONFBKP *pConfbkp, char *buf, std::size_t size)
{
	const char *dir = ConfBkpDirPathGet(pConfbkp);
	// snprintf returns the length it wanted to write, so a result equal to size is already cut
	// off: a buffer of 4096 holds at most 4095 characters and the terminator.
	return dir && std::snprintf(buf, size, "%s/%s", dir, VEXO_CONFBKP_NFS_KEYTAB_NAME) < static_cast<int>(size);
}

// Returns nothing on purpose of its caller: a key table that cannot be restored is logged, and the
// import of the other settings still counts as done.
void import_keytab(VEXO_CONFBKP *pConfbkp)
{
	char archive[4096];
	if (!keytab_archive(pConfbkp, archive, sizeof archive)) {
		CONFBKP_ERR("Bad backup folder");
		return;
	}
	struct stat st {};
	if (::lstat(archive, &st) != 0) {
		// A backup without the archive came from a machine that had no key table to save, so the
		// local one is removed to match.
		if (vexo::across([] { return VEXONFSKeytabRemove(); }) < 0)
			CONFBKP_ERR("VEXONFSKeytabRemove failed");
		return;
	}
	// lstat does not follow links, so a symbolic link in the archive's place is refused here as
	// well.
	if (!S_ISREG(st.st_mode)) {
		CONFBKP_ERR("%s is not a file", archive);
		return;
	}
	// Unpacks into the backup folder first; the live key table changes only through
	// VEXONFSKeytabImport, once the unpacked file has been checked.
	if (ConfBkpUntarDir(archive, ConfBkpDirPathGet(pConfbkp)) != 0) {
		CONFBKP_ERR("unTar %s failed.", archive);
		return;
	}
	char keytab[4096];
	if (std::snprintf(keytab, sizeof keytab, "%s/%s", ConfBkpDirPathGet(pConfbkp), kKeytabName) >=
	    static_cast<int>(sizeof keytab))
		return;
	// Only a file is installed: a link or anything else unpacked from the backup is not.
	if (::lstat(keytab, &st) != 0 || !S_ISREG(st.st_mode)) {
		CONFBKP_ERR("VEXONFSKeytabImport file %s failed.", keytab);
		return;
	}
	if (vexo::across([&] { return VEXONFSKeytabImport(keytab); }) < 0)
		CONFBKP_ERR("VEXONFSKeytabImport file %s failed.", keytab);
}

} // namespace

// Frees the mapping but not the struct, which callers keep on the stack. Clearing the pointer lets
// Import's Release run after a failed query has already cleaned up.
extern "C" int VEXOConfbkpNFSDestory(CONFBKP_NFS *pNfs)
{
	if (!pNfs) {
		CONFBKP_ERR("Input bad parameter!");
		return -1;
	}
	VEXONFSIDMapFree(pNfs->pIdMap);
	pNfs->pIdMap = nullptr;
	return 0;
}

// pIdMap must be null or point to a valid mapping on entry, because a mapping already there is
// reused; a caller with a fresh struct has to zero it first. On success the caller owns the
// mapping and gives it back through VEXOConfbkpNFSDestory.
extern "C" int VEXOConfbkpNFSQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_NFS *pNfs)
{
	CONFBKP_REQUIRE(pConfbkp && pNfs, "Paremeter error!");
	return vexo::guard(-1, [&] {
		// Saved before the reset below, which would otherwise lose the caller's mapping.
		VEXONFS_IDMAP *map = pNfs->pIdMap;
		*pNfs = CONFBKP_NFS{};
		// These values stand when the backup has no such keys; the other numbers start at 0.
		pNfs->defUnixEnable = 1;
		pNfs->readSize = pNfs->writeSize = 8192;
		if (!map) {
			if (!(map = static_cast<VEXONFS_IDMAP *>(std::calloc(1, sizeof *map))))
				throw std::bad_alloc();
			// Attached before its hash is allocated, so if that allocation throws, the caller's
			// VEXOConfbkpNFSDestory can still reach the mapping.
			pNfs->pIdMap = map;
			if (!(map->pEntries = VLIBCSzHashAlloc(1024)))
				throw std::bad_alloc();
		}
		pNfs->pIdMap = map;
		// Emptying the texts makes null mean "key not in the backup" for the fallback step at the
		// end. Entries of a reused mapping are not cleared; the backup's are added to them.
		for (const TextKey &t : kTexts) {
			std::free(map->*t.field);
			map->*t.field = nullptr;
		}
		const int rc = CONFBKP_CONFIG_READ(pConfbkp, config::kTable, "NFS_", [&](const char *key, const char *value) {
			if (!key || !value) {
				CONFBKP_ERR("Got a bad key %s & value %s", key ? key : "(null)", value ? value : "(null)");
				return false;
			}
			// The principal is a fixed array rather than a heap text, so it needs a bounded copy,
			// and a value that copy_field refuses fails the query.
			if (!std::strcmp(key, "NFS_Principal")) {
				if (!vexo::confbkp::copy_field(pNfs->szPrincipal, sizeof pNfs->szPrincipal, value)) {
					CONFBKP_ERR("Got a bad key %s & value %s", key, value);
					return false;
				}
				return true;
			}
			// A key found in neither table is ignored, so an unknown NFS_ setting does not stop
			// the restore.
			for (const IntKey &k : kInts)
				if (!std::strcmp(key, k.key))
					pNfs->*k.field = config::to_int(value);
			for (const TextKey &t : kTexts)
				if (!std::strcmp(key, t.key))
					set_text(map->*t.field, value);
			return true;
		});
		bool ok = rc == 0;
		if (ok) {
			const int entries = CONFBKP_CONFIG_READ(pConfbkp, kIdMapTable, nullptr, [&](const char *key, const char *value) {
				if (!key || !value)
					return false;
				if (VLIBCSzHashSetValue(&map->pEntries, key, value) < 0) {
					CONFBKP_ERR("VLIBCSzHashSetValue Failed");
					return false;
				}
				return true;
			});
			if (entries == -2) { // a failing query leaves the entries as they are
				CONFBKP_ERR("Failed to ConfbkpNFSIdMapQuery!");
				ok = false;
			}
		}
		if (!ok) {
			// This also frees a mapping the caller passed in; pIdMap is null afterwards.
			VEXOConfbkpNFSDestory(pNfs);
			return -1;
		}
		for (const TextKey &t : kTexts)
			if (!(map->*t.field))
				set_text(map->*t.field, t.fallback);
		return 0;
	});
}

// Writes the settings, then the id mapping, then the key table archive. A failure returns -1 at
// once and leaves the rows already written in the database.
extern "C" int VEXOConfbkpNFSExport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_REQUIRE(pConfbkp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		const int enabled = vexo::across([] { return VLIBServiceIsEnabled("nfsd"); });
		VEXONFS_CONF conf{};
		if (vexo::across([&] { return VEXONFSConfGet(&conf); }) < 0) {
			CONFBKP_ERR("VEXONFSConfGet failed");
			return -1;
		}
		config::Rows rows;
		rows.add("NFS_isEnableNFS", enabled);
		rows.add("NFS_ReadSize", conf.readSize);
		rows.add("NFS_WriteSize", conf.writeSize);
		rows.add("NFS_Principal", conf.szPrincipal);
		rows.add("NFS_V4Enable", conf.v4Enable ? 1 : 0);
		rows.add("NFS_DefUnixEnable", conf.defUnixEnable ? 1 : 0);
		rows.add("NFS_CustomPortEnable", conf.customPortEnable ? 1 : 0);
		rows.add("NFS_StatdPort", conf.statdPort);
		rows.add("NFS_NlmPort", conf.nlmPort);
		if (rows.exec(pConfbkp) != 0) {
			CONFBKP_ERR("Fail to write into db");
			return -1;
		}
		if (export_idmap(pConfbkp) != 0) {
			CONFBKP_ERR("ConfbkpNFSExportIDMap failed");
			return -1;
		}
		struct stat st {};
		// No key table, or no Kerberos support, is a success without an archive, which
		// import_keytab later reads as "remove the local one".
		if (::stat(kKeytab, &st) != 0 || !vexo::across([] { return VEXONFSSupportKerberos(); }))
			return 0;
		char archive[4096];
		if (!keytab_archive(pConfbkp, archive, sizeof archive) || ConfBkpTarDir(kKeytab, archive) != 0) {
			CONFBKP_ERR("ConfBkpTarDir() %s failed.", kKeytab);
			CONFBKP_ERR("VEXOBackupNFSKerberosKeyBkp Failed!");
			return -1;
		}
		return 0;
	});
}

// Reads and checks the whole backup before the first change to the system. From the run key
// onwards steps are not rolled back, so a later failure leaves the earlier ones applied.
extern "C" int VEXOConfbkpNFSImport(VEXO_CONFBKP *pConfbkp)
{
	CONFBKP_REQUIRE(pConfbkp, "Paremeter error!");
	return vexo::guard(-1, [&] {
		CONFBKP_NFS nfs{};
		// Covers every return and any throw after this point, so the mapping is freed without a
		// call at each exit.
		struct Release {
			CONFBKP_NFS &r;
			~Release() { VEXOConfbkpNFSDestory(&r); }
		} release{nfs};
		if (VEXOConfbkpNFSQuery(pConfbkp, &nfs) != 0) {
			CONFBKP_ERR("Failed to VEXOConfbkpNFSQuery!");
			return -1;
		}
		// The mapping becomes lines of "/etc/idmapd.conf": a text that would add lines of its
		// own restores nothing of the service.
		CONFBKP_REQUIRE(plain_map(nfs.pIdMap), "Refused the backup's NFS id mapping");
		VEXONFS_CONF conf{};
		conf.readSize = nfs.readSize;
		conf.writeSize = nfs.writeSize;
		conf.v4Enable = nfs.v4Enable ? 1 : 0;
		conf.defUnixEnable = nfs.defUnixEnable ? 1 : 0;
		conf.customPortEnable = nfs.customPortEnable ? 1 : 0;
		conf.statdPort = nfs.statdPort;
		conf.nlmPort = nfs.nlmPort;
		if (vexo::across([&] { return VLIBServicecfgRunKeySet("nfsd", nfs.isEnableNFS ? 1 : 2); }) < 0) {
			CONFBKP_ERR("Failed set NFS");
			return -1;
		}
		if (vexo::across([&] { return VEXONFSConfSet(&conf); }) < 0 ||
		    vexo::across([&] { return VEXONFSIDMapSet("/etc/idmapd.conf", nfs.pIdMap); }) < 0) {
			CONFBKP_ERR("VEXONFSConfSet failed");
			return -1;
		}
		// The target machine's Kerberos support decides, whatever the backup holds.
		if (vexo::across([] { return VEXONFSSupportKerberos(); }))
			import_keytab(pConfbkp);
		return 0;
	});
}

namespace {

// Hands the export, import and summary functions to the service registry under the key "nfs".
constexpr vexo::confbkp::ConfbkpService kNfs = {
	.key = "nfs",
	.text = "tree:leaf_nfs",
	.rank = 130,
	.exportFn = VEXOConfbkpNFSExport,
	.importFn = VEXOConfbkpNFSImport,
	.logEvent = 0x1210011c,
	.importRank = 90,
	.tree = vexo::confbkp::TreeGroup::Data,
	.list = VEXO::Backup::VEXOConfbkpNFSList,
};
CONFBKP_SERVICE(kNfs);

} // namespace
