// The LDAP client in the backup: its export, its reading back with the profile's filters and
// attribute map, and the client flag the restore order asks for.
#include <cstring>
#include <string>

#include "domain/domain_int.hpp"
#include "util/util.hpp"
#include "vexo/guard.hpp"
#include "vexobackup/confbkp_domain.h"
#include "vexobackup/confbkp_util.h"
#include "vexocore/file.h"
#include "vexocore/str.h"
#include "vexocore/szlist.h"
#include "vexoos/ldap.h"
#include "vexosdk/nss.h"

using vexo::confbkp::domain::Pair;

namespace {

// Saves the LDAP client's settings as rows and reads them back into a CONFBKP_LDAP. The export
// fills a Client and two hashes from the live configuration, then writes the plain "LDAP_" rows,
// the filters and the attribute map, in that order. The query reads the plain rows first, because
// the profile name found there decides where the filters and the map come from: a profile file on
// this system, or the prefixed rows. The caller owns a successfully queried record and releases it
// with VEXOConfbkpLDAPDestory.
constexpr char kStandardProfile[] = "/usr/vexo/etc.defaults/nslcd.conf.template";
constexpr char kDominoProfile[] = "/usr/vexo/etc/nslcd.profile/domino";
constexpr char kFilterPrefix[] = "LDAPFILTER_";
constexpr char kMapPrefix[] = "LDAPMAP_";

// Owns one hash for the length of the export. The allocation may fail, so p is tested before use,
// and the destructor frees whatever p holds at the end, also after its address has been handed to
// read_client.
struct Hash {
	VLIBSZHASH *p = VLIBCSzHashAlloc(1024);
	~Hash() { VLIBCSzHashFree(p); }
};

// One row per pair of the hash, key prefixed; executed one by one. False at the first failure.
bool insert_hash(VEXO_CONFBKP *ctx, const char *prefix, const VLIBSZHASH *hash)
{
	VLIBSZLIST *keys = VLIBCSzListAlloc(1024);
	if (!keys || VLIBCSzHashEnumKey(hash, &keys) < 0) {
		CONFBKP_ERR("Failed to enum keys in profile " VERR_FMT, VERR_ARGS);
		VLIBCSzListFree(keys);
		return false;
	}
	// The flag is part of the loop condition, so the first failure ends the loop and the key list
	// is still freed below.
	bool ok = true;
	for (int i = 0; ok && i < keys->nItem; i++) {
		const char *key = VLIBCSzListGet(keys, i);
		const char *value = VLIBCSzHashGetValue(hash, key);
		if (!value) {
			CONFBKP_ERR("Failed to get key-value pair " VERR_FMT, VERR_ARGS);
			ok = false;
		} else {
			// The prefix keeps filters and map apart in one table: a filter key "passwd" is stored
			// as "LDAPFILTER_passwd", the map key of that name as "LDAPMAP_passwd".
			ok = vexo::confbkp::domain::insert_rows(ctx, {{std::string(prefix) + key, value}}, VEXO_SRC_FILE,
								__LINE__);
		}
	}
	VLIBCSzListFree(keys);
	return ok;
}

// The settings of the client configuration, or of none. -1 after logging what failed.
struct Client {
	// These defaults are what the backup gets when there is no client configuration: empty texts,
	// encryption "no" and four zero bounds.
	char uri[1024] = "", base[1024] = "", ssl[1024] = "no", binddn[1024] = "", profile[1024] = "";
	char server[1024] = "";
	unsigned maps[4] = {0, 0, 0, 0};
	std::string passwd;
};

// Fills c and the two hashes, returning 0 or -1. The flag enabled matters only for the password,
// which a bound client must have.
int read_client(Client &c, VLIBSZHASH **filters, VLIBSZHASH **map, int enabled)
{
	// A client that was never configured is a valid state: the defaults are saved and the export
	// succeeds.
	if (!VLIBCFileExist(VEXO_LDAP_CONF))
		return 0;
	struct Key {
		const char *key;
		char *buf;
		const char *failure;
	};
	const Key texts[] = {{"uri", c.uri, "Fail to get SZ_LDAP_CONF_URI"},
			     {"base", c.base, "Fail to get SZ_LDAP_CONF_BASEDN"},
			     {"ssl", c.ssl, "Fail to get SZ_LDAP_CONF_SSL"},
			     {"binddn", c.binddn, "Fail to get SZ_LDAP_CONF_BINDDN"}};
	for (const Key &k : texts)
		if (VEXOLDAPInfoGetFromConf(VEXO_LDAP_CONF, k.key, k.buf, 1024) < 0) {
			CONFBKP_ERR("%s", k.failure);
			return -1;
		}
	// The buffer pointer is unused in this table: each number passes through a local text in the
	// loop below. The order fixes the slots, so maps[2] is the lower gid bound, and the export
	// relies on it.
	const Key nums[] = {{"uidmap_min", nullptr, "Fail to get SZK_UIDMAP_MIN"},
			    {"uidmap_max", nullptr, "Fail to get SZK_UIDMAP_MAX"},
			    {"gidmap_min", nullptr, "Fail to get SZK_GIDMAP_MIN"},
			    {"gidmap_max", nullptr, "Fail to get SZK_GIDMAP_MAX"}};
	for (int i = 0; i < 4; i++) {
		char num[32] = "";
		if (VEXOLDAPInfoGetFromConf(VEXO_LDAP_CONF, nums[i].key, num, sizeof num) < 0) {
			CONFBKP_ERR("%s", nums[i].failure);
			return -1;
		}
		c.maps[i] = vexo::confbkp::domain::to_uint(num);
	}
	if (VEXOLDAPInfoGetFromConf(VEXO_LDAP_CONF, "profile", c.profile, sizeof c.profile) < 0) {
		CONFBKP_ERR("Fail to get SZ_LDAP_CONF_PROFILE");
		return -1;
	}
	// The filters and the map are taken for every profile, the ready-made ones included, though
	// the query reads their rows back for a customized profile alone.
	if (VEXOLDAPNslcdProfileGet(VEXO_LDAP_CONF, filters, map) < 0) {
		CONFBKP_ERR("Failed to get mapping of nslcd from %s " VERR_FMT, VEXO_LDAP_CONF, VERR_ARGS);
		return -1;
	}
	char secret[1024] = "";
	if (VEXOLDAPSecretGet(secret, sizeof secret) >= 0) {
		if (!vexo::confbkp::domain::scramble(secret, c.passwd)) {
			CONFBKP_ERR("Fail to encrypt passwd");
			// A password that cannot be scrambled is saved as empty, and the other settings are
			// still exported.
			c.passwd.clear();
		}
	} else if (enabled) {
		explicit_bzero(secret, sizeof secret);
		CONFBKP_ERR("Fail to get passwd");
		return -1;
	}
	explicit_bzero(secret, sizeof secret);
	if (VLIBCStrDelete(c.uri, "ldap://", c.server, sizeof c.server) == 0 &&
	    VLIBCStrDelete(c.uri, "ldaps://", c.server, sizeof c.server) == 0)
		std::strcpy(c.server, c.uri);
	return 0;
}

// Reduces the stored name to the three that profile_fill accepts. An empty name becomes
// "standard", and one such as "other" becomes "customized".
int to_profile(const char *value, std::string &out)
{
	out = std::strcmp(value, "domino") == 0                   ? "domino"
	      : (!*value || std::strcmp(value, "standard") == 0) ? "standard"
								   : "customized";
	return 0;
}

// The filters and map of the backed-up profile.
int profile_fill(VEXO_CONFBKP *ctx, CONFBKP_LDAP *l)
{
	// The query must have set szProfile before this call, as it is compared without a null test.
	const char *file = std::strcmp(l->szProfile, "standard") == 0 ? kStandardProfile
			   : std::strcmp(l->szProfile, "domino") == 0  ? kDominoProfile
								       : nullptr;
	// A known profile is read from the file on this system, so its saved filter and map rows are
	// ignored.
	if (file) {
		if (VEXOLDAPNslcdProfileGet(file, &l->pFilters, &l->pMap) < 0) {
			CONFBKP_ERR("Failed to get mapping of nslcd from %s " VERR_FMT, file, VERR_ARGS);
			return -1;
		}
		return 0;
	}
	if (std::strcmp(l->szProfile, "customized") != 0) {
		CONFBKP_ERR("Unknown profile=[%s]", l->szProfile);
		return -1;
	}
	// The two passes differ in the prefix and the target hash. An empty set of rows leaves its
	// hash empty.
	for (const auto &part : {std::pair{kFilterPrefix, &l->pFilters}, std::pair{kMapPrefix, &l->pMap}}) {
		// Plain names rather than a structured binding, which the lambda below could not capture
		// with clang before 16.
		const char *const prefix = part.first;
		VLIBSZHASH **const hash = part.second;
		const int rc = vexo::confbkp::domain::for_rows(
			ctx, prefix,
			[&](const char *key, const char *value) {
				// Drops the prefix that the export added: "LDAPMAP_uid" goes back to "uid".
				if (VLIBCSzHashSetValue(hash, key + std::strlen(prefix), value) < 0) {
					CONFBKP_ERR("Set \"%s\" failed " VERR_FMT, key, VERR_ARGS);
					return -1;
				}
				return 0;
			},
			VEXO_SRC_FILE, __LINE__);
		if (rc != 0) {
			CONFBKP_ERR("Failt to query LDAP profile filter");
			return -1;
		}
	}
	return 0;
}

} // namespace

extern "C" int VEXOConfbkpLDAPExport(VEXO_CONFBKP *pConfbkp)
{
	if (!pConfbkp || !pConfbkp->pDb) {
		CONFBKP_ERR("Bad parameter");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		// Reduced to 0 or 1 so the row holds a plain flag; any answer other than 1 counts as not
		// bound.
		const int enabled = VEXOLDAPIsBinded(nullptr) == 1 ? 1 : 0;
		const int cifs = VEXOLDAPIsSMBSupportEnable() != 0 ? 1 : 0;
		Hash filters, map;
		Client c;
		// The order of the tests matters: the settings are read only once both hashes exist.
		if (!filters.p || !map.p || read_client(c, &filters.p, &map.p, enabled) != 0) {
			CONFBKP_ERR("Fail to get info!");
			return -1;
		}
		const auto num = [](unsigned v) { return std::to_string(v); };
		const std::vector<Pair> rows = {
			{"LDAP_isEnableLDAP", num(enabled)},   {"LDAP_isEnableCIFSsp", num(cifs)},
			{"LDAP_szServerAddr", c.server},       {"LDAP_szEncrypt", c.ssl},
			{"LDAP_szBaseDN", c.base},             {"LDAP_szBindDN", c.binddn},
			{"LDAP_szPasswd", c.passwd},           {"LDAP_szProfile", c.profile},
			{"LDAP_szUidmapMin", num(c.maps[0])}, {"LDAP_szUidmapMax", num(c.maps[1])},
			{"LDAP_szGidmapMin", num(c.maps[2])}, {"LDAP_szGidmapMax", num(c.maps[3])},
		};
		if (!vexo::confbkp::domain::insert_rows(pConfbkp, rows, VEXO_SRC_FILE, __LINE__)) {
			CONFBKP_ERR("Fail to write into db");
			CONFBKP_ERR("Fail to VEXOConfbkpLDAPInsertDb!");
			return -1;
		}
		// Written after the plain rows, one insert per pair. A failure here makes the whole export
		// return -1.
		if (!insert_hash(pConfbkp, kFilterPrefix, filters.p)) {
			CONFBKP_ERR("Fail to insert LDAP profile filter");
			CONFBKP_ERR("Fail to VEXOConfbkpLDAPInsertDb!");
			return -1;
		}
		if (!insert_hash(pConfbkp, kMapPrefix, map.p)) {
			CONFBKP_ERR("Fail to insert LDAP profile map");
			CONFBKP_ERR("Fail to VEXOConfbkpLDAPInsertDb!");
			return -1;
		}
		return 0;
	});
}

// Each step runs only while rc is 0, and a single exit releases the half-filled record. On success
// the five texts, the profile and both hashes are set.
extern "C" int VEXOConfbkpLDAPQuery(VEXO_CONFBKP *pConfbkp, CONFBKP_LDAP *pLdap)
{
	if (!pConfbkp || !pLdap) {
		CONFBKP_ERR("Bad parameter");
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	// Needed before the allocations, so that the release on failure meets nulls and not stack
	// content in the fields not yet filled.
	std::memset(pLdap, 0, sizeof *pLdap);
	return vexo::guard(-1, [&] {
		using namespace vexo::confbkp::domain;
		CONFBKP_LDAP *l = pLdap;
		l->pFilters = VLIBCSzHashAlloc(1024);
		l->pMap = VLIBCSzHashAlloc(1024);
		// Tells a missing profile row from one that was read, for the default below.
		bool profileSeen = false;
		int rc = (l->pFilters && l->pMap) ? 0 : -1;
		if (rc == 0)
			rc = for_rows(
				pConfbkp, "LDAP_",
				[&](const char *key, const char *value) {
					const int set = set_field(
						key, value,
						{{"LDAP_szServerAddr", &l->szServerAddr},
						 {"LDAP_szEncrypt", &l->szEncrypt},
						 {"LDAP_szBaseDN", &l->szBaseDN},
						 {"LDAP_szBindDN", &l->szBindDN}},
						{{"LDAP_isEnableLDAP", &l->isEnableLDAP}, {"LDAP_isEnableCIFSsp", &l->isEnableCIFSsp}},
						{{"LDAP_szUidmapMin", &l->uidmapMin},
						 {"LDAP_szUidmapMax", &l->uidmapMax},
						 {"LDAP_szGidmapMin", &l->gidmapMin},
						 {"LDAP_szGidmapMax", &l->gidmapMax}});
					// A key from one of the tables is finished here, with -1 if its value could
					// not be stored.
					if (set != 0)
						return set < 0 ? -1 : 0;
					if (std::strcmp(key, "LDAP_szProfile") == 0) {
						std::string profile;
						to_profile(value, profile);
						profileSeen = true;
						return ConfbkpStrDup(&l->szProfile, profile.c_str()) ? 0 : -1;
					} else if (std::strcmp(key, "LDAP_szPasswd") == 0) {
						// An empty password is kept empty: it was never scrambled.
						std::string plain;
						if (*value && !unscramble(value, plain)) {
							CONFBKP_ERR("Fail to decrpty");
							return -1;
						}
						const bool ok = ConfbkpStrDup(&l->szPasswd, plain.c_str()) != nullptr;
						explicit_bzero(plain.data(), plain.size());
						return ok ? 0 : -1;
					}
					// Keys not known here are passed over.
					return 0;
				},
				VEXO_SRC_FILE, __LINE__);
		// Missing rows become empty texts, which lets readers use them without a null test. The
		// test of rc keeps a failed record from being filled further.
		for (char **slot : {&l->szServerAddr, &l->szEncrypt, &l->szBaseDN, &l->szBindDN, &l->szPasswd})
			if (rc == 0 && !*slot && !ConfbkpStrDup(slot, ""))
				rc = -1;
		if (rc == 0 && !profileSeen && !ConfbkpStrDup(&l->szProfile, "standard"))
			rc = -1;
		// Comes last because it needs the profile name, either read from a row or set to the
		// default just above.
		if (rc == 0)
			rc = profile_fill(pConfbkp, l);
		if (rc != 0)
			VEXOConfbkpLDAPDestory(l);
		return rc;
	});
}

// Wipes the password while its length can still be read, then frees the texts and both hashes. The
// final clearing leaves no pointer to freed memory behind.
extern "C" void VEXOConfbkpLDAPDestory(CONFBKP_LDAP *pLdap)
{
	if (!pLdap)
		return;
	if (pLdap->szPasswd)
		explicit_bzero(pLdap->szPasswd, std::strlen(pLdap->szPasswd));
	for (char *text : {pLdap->szServerAddr, pLdap->szEncrypt, pLdap->szBaseDN, pLdap->szBindDN, pLdap->szPasswd,
			   pLdap->szProfile})
		std::free(text);
	VLIBCSzHashFree(pLdap->pFilters);
	VLIBCSzHashFree(pLdap->pMap);
	std::memset(pLdap, 0, sizeof *pLdap);
}

// Gives the saved client flag, or 0 when the record cannot be read. The query loads the filters
// and the map as well, so a profile file that cannot be read also leads to 0.
extern "C" int CheckBkpLdap(VEXO_CONFBKP *pConfbkp)
{
	return vexo::guard(0, [&] {
		CONFBKP_LDAP ldap;
		if (VEXOConfbkpLDAPQuery(pConfbkp, &ldap) != 0)
			return 0;
		// Taken before the release, which sets the field to 0.
		const int enabled = ldap.isEnableLDAP;
		VEXOConfbkpLDAPDestory(&ldap);
		return enabled;
	});
}
