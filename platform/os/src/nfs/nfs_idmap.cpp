// The id mapping of the NFS server, the file "/etc/idmapd.conf".
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "journal/journal.h"
#include "text/text.h"
#include "vexo/guard.hpp"
#include "vexo/rewrite.hpp"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexoos/nfs.h"

namespace {

constexpr char kIdmapd[] = "/etc/idmapd.conf";

// Ties a section and key of the file to a string member; the getter, the setter and the free all
// walk the table of these.
struct Text {
	const char *section;
	const char *key;
	char *VEXONFS_IDMAP::*field;
};
// Rows of one section must stay together: VEXONFSIDMapSet opens a new header whenever the section
// differs from that of the last row written.
constexpr Text kTexts[] = {
	{"General", "Domain", &VEXONFS_IDMAP::szDomain},
	{"Mapping", "Nobody-User", &VEXONFS_IDMAP::szNobodyUser},
	{"Mapping", "Nobody-Group", &VEXONFS_IDMAP::szNobodyGroup},
	{"Translation", "Method", &VEXONFS_IDMAP::szMapMethod},
	{"Translation", "GSS-Methods", &VEXONFS_IDMAP::szGSSMapMethod},
};

// Lets a unique_ptr release a half-built map through the same function that callers use.
struct MapFree {
	void operator()(VEXONFS_IDMAP *m) const { VEXONFSIDMapFree(m); }
};

// A hash or list that the core may replace as it grows, freed at the end of the scope.
struct OwnedHash {
	VLIBSZHASH *p = VLIBCSzHashAlloc(1024);
	~OwnedHash() { VLIBCSzHashFree(p); }
};
struct OwnedList {
	VLIBSZLIST *p = VLIBCSzListAlloc(1024);
	~OwnedList() { VLIBCSzListFree(p); }
};

} // namespace

extern "C" void VEXONFSIDMapFree(VEXONFS_IDMAP *pMap)
{
	if (!pMap)
		return;
	// Fields never filled are null, which std::free accepts, so a partly loaded map can be freed
	// too.
	for (const Text &t : kTexts)
		std::free(pMap->*t.field);
	VLIBCSzHashFree(pMap->pEntries);
	std::free(pMap);
}

extern "C" VEXONFS_IDMAP *VEXONFSIDMapGet(void)
{
	return vexo::guard(static_cast<VEXONFS_IDMAP *>(nullptr), [&]() -> VEXONFS_IDMAP * {
		if (const int code = vexo::os::enter("VEXONFSIDMapGet", {})) {
			VERR(code);
			return nullptr;
		}
		// Zeroed memory keeps the string fields null until they are loaded, which the cleanup on
		// an early return relies on.
		std::unique_ptr<VEXONFS_IDMAP, MapFree> map(
			static_cast<VEXONFS_IDMAP *>(std::calloc(1, sizeof(VEXONFS_IDMAP))));
		if (!map || !(map->pEntries = VLIBCSzHashAlloc(1024)))
			throw std::bad_alloc();
		struct stat st;
		// No file is not a failure: the caller gets a map with null texts and an empty entry hash.
		if (::stat(kIdmapd, &st) != 0)
			return map.release();
		for (const Text &t : kTexts) {
			// A fresh hash for each row keeps keys of one section from being found under another.
			// The price is that "Mapping" is read twice, for the user and for the group.
			OwnedHash section;
			if (!section.p)
				throw std::bad_alloc();
			if (VLIBCFileGetSection(kIdmapd, t.section, &section.p) < 0)
				return nullptr;
			// A missing key leaves the field null, and VEXONFSIDMapSet then writes no line for it.
			if (const char *v = VLIBCSzHashGetValue(section.p, t.key))
				if (!(map.get()->*t.field = ::strdup(v)))
					throw std::bad_alloc();
		}
		// The whole section becomes the entry hash, as its keys are free names and not a fixed
		// set.
		if (VLIBCFileGetSection(kIdmapd, "Static", &map->pEntries) < 0)
			return nullptr;
		// Ownership passes to the caller, who must free the map with VEXONFSIDMapFree.
		return map.release();
	});
}

extern "C" int VEXONFSIDMapSet(const char *szPath, const VEXONFS_IDMAP *pMap)
{
	return vexo::guard(-1, [&] {
		if (const int code = vexo::os::enter("VEXONFSIDMapSet", {vexo::os::arg(szPath)})) {
			VERR(code);
			return -1;
		}
		VCHECK_PARAM(szPath && pMap, -1);
		// Texts and entries are checked in full before the rewrite begins, so a bad value never
		// leaves a partly written file.
		for (const Text &t : kTexts)
			VCHECK_PARAM(!(pMap->*t.field) || vexo::os::plain_text(pMap->*t.field), -1);
		OwnedList keys;
		// A map without an entry hash is allowed and gives an empty key list.
		if (!keys.p || (pMap->pEntries && VLIBCSzHashEnumKey(pMap->pEntries, &keys.p) < 0))
			throw std::bad_alloc();
		// Sorting makes the output independent of the order in which the hash yields its keys.
		VLIBCSzListSortItems(keys.p, VLIBC_SZLIST_SORT_BYTES);
		for (int i = 0; i < keys.p->nItem; i++) {
			const char *k = VLIBCSzListGet(keys.p, i);
			const char *v = VLIBCSzHashGetValue(pMap->pEntries, k);
			// A key with "=" would be split in the wrong place when read back, and one with "["
			// could pass for a section header.
			VCHECK_PARAM(*k && vexo::os::plain_text(k) && !std::strpbrk(k, "=[") && v && vexo::os::plain_text(v),
				     -1);
		}
		vexo::Rewrite out;
		const char *section = nullptr;
		bool ok = out.begin(szPath);
		for (const Text &t : kTexts) {
			if (!(pMap->*t.field))
				continue;
			// With only Domain and Nobody-Group set, this writes "[General]" and its line, then a
			// blank line, "[Mapping]" and its line. Rows with a null field are skipped above, so a
			// section without values gets no header.
			if (!section || std::strcmp(section, t.section) != 0)
				ok = ok && out.print("%s[%s]\n", section ? "\n" : "", t.section);
			section = t.section;
			ok = ok && out.print("%s = %s\n", t.key, pMap->*t.field);
		}
		// The static entries come last, and the header is left out when there are none.
		if (keys.p->nItem > 0)
			ok = ok && out.print("%s[Static]\n", section ? "\n" : "");
		for (int i = 0; i < keys.p->nItem && ok; i++) {
			const char *k = VLIBCSzListGet(keys.p, i);
			ok = out.print("%s = %s\n", k, VLIBCSzHashGetValue(pMap->pEntries, k));
		}
		// commit is reached only if the prints above succeeded.
		if (!ok || !out.commit(::getuid(), ::getgid(), 0644)) {
			VERR(out.error() ? out.error() : VLIBC_ERR_WRITE);
			return -1;
		}
		return 0;
	});
}
