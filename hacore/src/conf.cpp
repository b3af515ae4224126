// The cluster settings file: the only reader and writer of ha.conf in the library.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

#include "hacore_internal.h"
#include "vexo/guard.hpp"
#include "vexocore/diag.h"
#include "vexocore/file.h"
#include "vexocore/szhash.h"
#include "vexocore/szlist.h"
#include "vexohacore/ha_conf.h"
#include "vexohacore/ha_crm.h"
#include "vexohacore/ha_node.h"
#include "vexo/sz.hpp"

// Settings live in one text file as key="value" lines and are addressed by item number. Items 0 to
// 22 map straight to a key, 23 to 32 take an interface number behind the key, and 33 to 40 mean
// "this node" or "the peer" and are resolved to a plain item by comparing the local host name with
// host0. The exported calls check their arguments, then go through get_conf or set_conf; reading
// and setting the whole record walks the same two key tables. The interface and host name helpers
// further down are built on VEXOHAGetConf and VEXOHASetConf.
static_assert(sizeof(HA_CONF_STRUCT) == 2608, "HA_CONF_STRUCT is the fixed record of ha.conf");
static_assert(sizeof(HA_NETINFO) == 60, "HA_NETINFO is one fixed row");

namespace {

constexpr char kConf[] = HA_CONF_PATH;
constexpr char kFormat[] = "%s=\"%s\"\n";

// Ties a key to the bytes of the record that hold its value, so HAConfStructGet and
// HAConfStructSet can walk the tables instead of naming each member. Row n of a per-interface item
// starts at off + n * width: with a 16-byte row, interface 2 starts at off + 32.
struct Field {
	const char *key;
	size_t off;   // offset in HA_CONF_STRUCT (of row 0 for the per-interface items)
	size_t width; // bytes of one field
};

// Offset and width both come from the member itself, so a changed array size in the record is
// followed here without editing the table.
#define HA_FIELD(key, member) {key, offsetof(HA_CONF_STRUCT, member), sizeof(HA_CONF_STRUCT::member)}
// The width is that of one row, not of the whole array; using the array's size would make the row
// arithmetic step over the other interfaces.
#define HA_ROW(key, member) {key, offsetof(HA_CONF_STRUCT, member), sizeof(HA_CONF_STRUCT::member[0])}

// Items 0..22.
constexpr Field kFixed[] = {
	HA_FIELD("drbd_if", szDrbdIf),
	HA_FIELD("drbd_ip0", szDrbdIp0),
	HA_FIELD("drbd_ip1", szDrbdIp1),
	HA_FIELD("drbd_netmask", szDrbdNetmask),
	HA_FIELD("drbd_bond_mode_origin", szDrbdBondModeOrigin),
	HA_FIELD("drbd_mtu_origin", szDrbdMtuOrigin),
	HA_FIELD("host0", szHost0),
	HA_FIELD("host1", szHost1),
	HA_FIELD("ip0", szIp0),
	HA_FIELD("ip1", szIp1),
	HA_FIELD("corosync_key", szCorosyncKey),
	HA_FIELD("ha_mac", szHaMac),
	HA_FIELD("ha_sn", szHaSn),
	HA_FIELD("ha_sn_custom", szHaSnCustom),
	HA_FIELD("ha_hostname", szHaHostname),
	HA_FIELD("ha_if_main", szHaIfMain),
	HA_FIELD("ha_gateway", szHaGateway),
	HA_FIELD("begin_time", szBeginTime),
	HA_FIELD("is_hybrid", szIsHybrid),
	HA_FIELD("model_group", szModelGroup),
	HA_FIELD("model0", szModel0),
	HA_FIELD("model1", szModel1),
	HA_FIELD("lan_num", szLanNum),
};
// The position in the table is the item number, as get_conf and set_conf index it directly. The
// check catches a missing or extra entry but not two swapped ones, which would exchange their keys
// silently.
static_assert(std::size(kFixed) == 23);

// Items 23..32: the key takes the interface number behind it.
constexpr Field kPerIf[] = {
	HA_ROW("ha_if", szHaIf),
	HA_ROW("ha_ip", szHaIp),
	HA_ROW("ha_netmask", szHaNetmask),
	HA_ROW("ha_if_enabled", szHaIfEnabled),
	HA_ROW("ha_bond_if", szHaBondIf),
	HA_ROW("ha_bond_ip", szHaBondIp),
	HA_ROW("ha_bond_netmask", szHaBondNetmask),
	HA_ROW("ha_bond_if_enabled", szHaBondIfEnabled),
	HA_ROW("mac0_", szMac0),
	HA_ROW("mac1_", szMac1),
};
// Indexed by item - HA_CONF_HA_IF. The order name, address, netmask, enabled, first for eth and
// then for bond, is also relied on by the functions that add 1, 2 or 3 to a base item.
static_assert(std::size(kPerIf) == 10);

bool valid_n(int n)
{
	return n >= 0 && n < HA_CONF_IF_MAX;
}

void log_einval()
{
	VLOG_ERR("%s", std::strerror(EINVAL));
}

// The item must already be in 23..32, since nothing is checked here. Item 23 with n = 2 gives
// "ha_if2", and the MAC keys end in an underscore, so they become "mac0_2".
std::string if_key(int item, int n)
{
	return kPerIf[item - HA_CONF_HA_IF].key + std::to_string(n);
}

// Kept apart because HAConfStructGet reports an absent key at a priority chosen by its caller but
// passes over an unreadable one without a message of its own.
enum class Read { Found, Absent, Unreadable };

// The whole value of key. A read that ran out of memory throws: it is neither "absent" nor
// "unreadable" to the callers that go on without the key.
Read read_raw(const std::string &key, std::string &value)
{
	// The first call passes no buffer and only asks for the length; the second fills a string of
	// that size. This is why values of any length are read whole here and cut only later, in
	// copy_out.
	const int len = vexo::across([&] { return VLIBCFileGetKeyValue(kConf, key.c_str(), nullptr, 0, 0); });
	if (len == 0)
		return Read::Absent;
	if (len < 0)
		return Read::Unreadable;
	value.assign(static_cast<size_t>(len), '\0');
	const int got = vexo::across([&] { return VLIBCFileGetKeyValue(kConf, key.c_str(), value.data(), len, 0); });
	// Checked again because the file may have changed between the two calls.
	if (got == 0)
		return Read::Absent;
	if (got < 0)
		return Read::Unreadable;
	// Drops everything from the first zero byte on, so that size() is the length of the text.
	// copy_out and the comparison with the host name depend on that.
	value.resize(std::strlen(value.c_str()));
	return Read::Found;
}

// read_raw with the reader's messages at debug level; true when found.
bool read_key(const std::string &key, std::string &value)
{
	// Folds "absent" and "unreadable" into one false, as the single-item callers fail either way;
	// only the debug message tells them apart.
	switch (read_raw(key, value)) {
	case Read::Found:
		return true;
	case Read::Absent:
		VLOG(LOG_DEBUG, "There is no key:%s", key.c_str());
		return false;
	default:
		VLOG(LOG_DEBUG, "Failed to get key: %s", key.c_str());
		return false;
	}
}

// value cut to size - 1 characters and terminated.
void copy_out(const std::string &value, char *buf, size_t size)
{
	// size must be at least 1, because size - 1 would wrap around at 0; VEXOHAGetConf refuses such
	// sizes beforehand. With size 4, "eth10" becomes "eth" and its terminator.
	const size_t n = value.size() < size - 1 ? value.size() : size - 1;
	std::memcpy(buf, value.data(), n);
	buf[n] = '\0';
}

// A field of the caller's record, which may fill it to the last byte.
std::string field_text(const char *field, size_t width)
{
	// strnlen stops at the field's end, so a field without a terminator does not run on into the
	// next member of the record.
	return std::string(field, ::strnlen(field, width));
}

bool write_key(const std::string &key, const char *value)
{
	// Only a return of exactly 1 counts as written.
	return VLIBCFileSetKeyValue(kConf, key.c_str(), value, kFormat) == 1;
}

// Whether this node is host0, for the items 33..40. Reads host0 (and host1 into host1 when
// wanted); false after the message when a name is missing.
bool local_is_host0(bool want_host1, std::string &host0, std::string &host1, bool &is0)
{
	// host0 is needed for each of these items, because it decides which half of the settings
	// belongs to this node.
	if (!read_key("host0", host0))
		return false;
	if (want_host1 && !read_key("host1", host1))
		return false;
	char local[64] = "";
	if (GetLocalHostname(local) != 1) {
		VLOG_ERR("Failed to get host name");
		return false;
	}
	// Only an exact match makes this node host0; any other local name is treated as host1.
	is0 = host0 == local;
	return true;
}

// The underlying item of 33..40 on this node.
int local_item(int item, bool is0)
{
	// The remote items are the local ones with the two sides exchanged: on host1, HA_CONF_LOCAL_IP
	// gives ip1 and HA_CONF_REMOTE_IP gives ip0. Callers pass 33..40 only, so the default branch
	// stands for HA_CONF_REMOTE_MAC.
	switch (item) {
	case HA_CONF_LOCAL_DRBD_IP: return is0 ? HA_CONF_DRBD_IP0 : HA_CONF_DRBD_IP1;
	case HA_CONF_REMOTE_DRBD_IP: return is0 ? HA_CONF_DRBD_IP1 : HA_CONF_DRBD_IP0;
	case HA_CONF_LOCAL_HOST: return is0 ? HA_CONF_HOST0 : HA_CONF_HOST1;
	case HA_CONF_REMOTE_HOST: return is0 ? HA_CONF_HOST1 : HA_CONF_HOST0;
	case HA_CONF_LOCAL_IP: return is0 ? HA_CONF_IP0 : HA_CONF_IP1;
	case HA_CONF_REMOTE_IP: return is0 ? HA_CONF_IP1 : HA_CONF_IP0;
	case HA_CONF_LOCAL_MAC: return is0 ? HA_CONF_MAC0 : HA_CONF_MAC1;
	default: return is0 ? HA_CONF_MAC1 : HA_CONF_MAC0;
	}
}

// Expects arguments already checked by VEXOHAGetConf. Each branch copies to buf only after its
// reads have succeeded, so a failure leaves the caller's buffer as it was.
int get_conf(int item, int n, char *buf, int size)
{
	std::string value;
	// HA_CONF_HA_MAC has a fixed key too, but reading it depends on n and on which node owns the
	// address, so it gets its own branch below.
	if (item <= HA_CONF_LAN_NUM && item != HA_CONF_HA_MAC) {
		if (!read_key(kFixed[item].key, value))
			return -1;
		if (item == HA_CONF_HA_SN_CUSTOM && size == 31) {
			// The custom serial's 31-byte form: the bytes as they stand, with no room for
			// a terminator when the value fills them.
			std::strncpy(buf, value.c_str(), 31);
			return 0;
		}
		copy_out(value, buf, static_cast<size_t>(size));
		return 0;
	}
	if (item >= HA_CONF_HA_IF && item <= HA_CONF_MAC1) {
		if (!valid_n(n)) {
			log_einval();
			return -1;
		}
		if (!read_key(if_key(item, n), value))
			return -1;
		copy_out(value, buf, static_cast<size_t>(size));
		return 0;
	}
	if (item == HA_CONF_HA_MAC) {
		// The MAC of interface n of the node whose interface 0 carries the cluster MAC.
		if (!valid_n(n)) {
			log_einval();
			return -1;
		}
		std::string mac, mac00;
		if (!read_key("ha_mac", mac) || !read_key("mac0_0", mac00))
			return -1;
		// Only the first 17 characters are compared, the length of a MAC address written as six
		// hex pairs with separators; anything after them in ha_mac is ignored. A match with mac0_0
		// selects the mac0_ keys, anything else the mac1_ keys.
		const bool on0 = mac.substr(0, 17) == mac00;
		if (!read_key((on0 ? "mac0_" : "mac1_") + std::to_string(n), value))
			return -1;
		copy_out(value, buf, static_cast<size_t>(size));
		return 0;
	}
	// 33..40: this node's or the peer's value.
	if ((item == HA_CONF_LOCAL_MAC || item == HA_CONF_REMOTE_MAC) && !valid_n(n)) {
		// Among these items only the two MAC items use n; for the others it is ignored and may
		// hold any value.
		log_einval();
		return -1;
	}
	// The host items may have to return host1's text. For the MAC items the name itself is not
	// used, but the call fails if host1 cannot be read.
	const bool want_host1 = item == HA_CONF_LOCAL_HOST || item == HA_CONF_REMOTE_HOST ||
				item == HA_CONF_LOCAL_MAC || item == HA_CONF_REMOTE_MAC;
	std::string host0, host1;
	bool is0 = false;
	if (!local_is_host0(want_host1, host0, host1, is0))
		return -1;
	const int under = local_item(item, is0);
	// Both names were read while finding out which node this is, so they are returned without
	// going to the file again.
	if (under == HA_CONF_HOST0 || under == HA_CONF_HOST1) {
		copy_out(under == HA_CONF_HOST0 ? host0 : host1, buf, static_cast<size_t>(size));
		return 0;
	}
	// The MAC items resolve to per-interface keys, the address items to fixed ones.
	const std::string key = under >= HA_CONF_HA_IF ? if_key(under, n) : std::string(kFixed[under].key);
	if (!read_key(key, value))
		return -1;
	copy_out(value, buf, static_cast<size_t>(size));
	return 0;
}

int set_conf(int item, int n, const char *value)
{
	// Resolved first, so that the code below sees plain items only. host1 is not asked for, which
	// lets host0 write the peer's name while none is stored yet.
	if (item >= HA_CONF_LOCAL_DRBD_IP) {
		std::string host0, host1;
		bool is0 = false;
		if (!local_is_host0(false, host0, host1, is0))
			return -1;
		item = local_item(item, is0);
	}
	std::string key;
	// Tested after the resolution because a local or remote MAC item has by now become
	// HA_CONF_MAC0 or HA_CONF_MAC1 and needs a valid n as well.
	if (item >= HA_CONF_HA_IF) {
		if (!valid_n(n)) {
			log_einval();
			return -1;
		}
		key = if_key(item, n);
	} else {
		key = kFixed[item].key;
	}
	if (!write_key(key, value)) {
		VLOG_ERR("Failed to set key: %s", key.c_str());
		return -1;
	}
	return 0;
}

// Parses "bondN" (bond true) or "ethN"; false when neither.
bool parse_if(const char *ifname, bool &bond, int &n)
{
	// Whatever does not start with "bond" is tried as "ethN". Text behind the number is ignored,
	// so "eth0:1" yields 0, and the range of n is left to the get and set calls, which refuse it.
	bond = std::strncmp(ifname, "bond", 4) == 0;
	return std::sscanf(ifname, bond ? "bond%d" : "eth%d", &n) == 1;
}

// The first item (23 or 27) and the number of the cluster interface "ethN" or "bondN".
bool if_items(const char *ifname, int &base, int &n)
{
	bool bond = false;
	if (!parse_if(ifname, bond, n)) {
		VLOG_ERR("failed to parse IF: [%s]", ifname);
		return false;
	}
	base = bond ? HA_CONF_HA_BOND_IF : HA_CONF_HA_IF;
	return true;
}

} // namespace

// Returns 0 or -1. On -1 buf keeps its old content, which callers use by presetting it to an empty
// string.
extern "C" int VEXOHAGetConf(int item, int n, char *buf, int size)
{
	// Negative items and sizes are refused as well: they would index before the tables and
	// write before the buffer.
	if (buf == nullptr || size <= 0 || item < 0 || item > HA_CONF_MAX) {
		log_einval();
		return -1;
	}
	return vexo::guard(-1, [&] { return get_conf(item, n, buf, size); });
}

// An empty value is accepted and is how a setting is cleared; only null is refused. Items 33 to 40
// are written to the key of the node they resolve to.
extern "C" int VEXOHASetConf(int item, int n, const char *value)
{
	if (value == nullptr || item < 0 || item > HA_CONF_MAX) {
		log_einval();
		return -1;
	}
	return vexo::guard(-1, [&] { return set_conf(item, n, value); });
}

// Reads as much as it can: a missing or unreadable key leaves its field untouched, so the caller
// should clear the record first. One key found is enough for 0; -1 means that none was.
extern "C" int HAConfStructGet(HA_CONF_STRUCT *conf)
{
	if (conf == nullptr) {
		log_einval();
		return -1;
	}
	return vexo::guard(-1, [&] {
		char *base = reinterpret_cast<char *>(conf);
		int nRead = 0;
		std::string value;
		// absent_prio is the log level for a missing key: debug for the fixed items, error for the
		// per-interface ones.
		auto fill = [&](const std::string &key, char *field, size_t width, int absent_prio) {
			switch (read_raw(key, value)) {
			case Read::Found:
				copy_out(value, field, width);
				nRead++;
				break;
			case Read::Absent:
				VLOG(absent_prio, "There is no key:%s", key.c_str());
				break;
			default: // unreadable: skipped
				break;
			}
		};
		for (const Field &f : kFixed)
			fill(f.key, base + f.off, f.width, LOG_DEBUG);
		for (int n = 0; n < HA_CONF_IF_MAX; n++)
			for (int item = HA_CONF_HA_IF; item <= HA_CONF_HA_BOND_IF_ENABLED; item++) {
				const Field &f = kPerIf[item - HA_CONF_HA_IF];
				fill(if_key(item, n), base + f.off + n * f.width, f.width, LOG_ERR);
			}
		for (int n = 0; n < HA_CONF_IF_MAX; n++)
			for (int item : {HA_CONF_MAC0, HA_CONF_MAC1}) {
				const Field &f = kPerIf[item - HA_CONF_HA_IF];
				fill(if_key(item, n), base + f.off + n * f.width, f.width, LOG_ERR);
			}
		return nRead > 0 ? 0 : -1;
	});
}

// Stops at the first key that cannot be written; keys written before it keep their new values.
extern "C" int HAConfStructSet(const HA_CONF_STRUCT *conf)
{
	if (conf == nullptr) {
		log_einval();
		return -1;
	}
	return vexo::guard(-1, [&] {
		const char *base = reinterpret_cast<const char *>(conf);
		// Items 4, 5, 10, 11, 12 and 13 belong to their own writers.
		for (int item : {0, 1, 2, 3, 6, 7, 8, 9, 14, 15, 16, 17, 18, 19, 20, 21, 22}) {
			const Field &f = kFixed[item];
			// The copy is needed because the writer takes a terminated string, which a completely
			// filled field is not.
			if (!write_key(f.key, field_text(base + f.off, f.width).c_str())) {
				VLOG_ERR("Failed to set key: %s.", f.key);
				return -1;
			}
		}
		auto put = [&](int item, int n) {
			const Field &f = kPerIf[item - HA_CONF_HA_IF];
			const std::string key = if_key(item, n);
			if (write_key(key, field_text(base + f.off + n * f.width, f.width).c_str()))
				return true;
			VLOG_ERR("Failed to set key: %s", key.c_str());
			return false;
		};
		for (int n = 0; n < HA_CONF_IF_MAX; n++)
			for (int item = HA_CONF_HA_IF; item <= HA_CONF_HA_BOND_IF_ENABLED; item++)
				if (!put(item, n))
					return -1;
		for (int n = 0; n < HA_CONF_IF_MAX; n++)
			for (int item : {HA_CONF_MAC0, HA_CONF_MAC1})
				if (!put(item, n))
					return -1;
		return 0;
	});
}

// Empties the value of each key found in the file rather than removing the lines. The keys are
// gathered before the first write, so the loop does not walk a file it is changing.
extern "C" int VEXOHAResetConf(void)
{
	return vexo::guard(-1, [&] {
		vexo::SzHashPtr hash(VLIBCSzHashAlloc(1024));
		vexo::SzListPtr keys(VLIBCSzListAlloc(1024));
		if (!hash || !keys) {
			VLOG_ERR("Failed to alloc.\n");
			return -1;
		}
		// The call receives the address of the pointer and may replace it, so the smart pointer
		// gives up ownership for its duration. Taking it back before the result is checked frees
		// the table on the error path too.
		VLIBSZHASH *h = hash.release();
		const int pairs = VLIBCFileGetPair(kConf, &h);
		hash.reset(h);
		if (pairs < 0) {
			VLOG_ERR("Failed to get pair.\n");
			return -1;
		}
		VLIBSZLIST *l = keys.release();
		const int nKeys = VLIBCSzHashEnumKey(hash.get(), &l);
		keys.reset(l);
		if (nKeys < 0) {
			VLOG_ERR("Failed to enum key.\n");
			return -1;
		}
		for (int i = 0; i < keys->nItem; i++) {
			const char *key = VLIBCSzListGet(keys.get(), i);
			// A failed write is logged and the loop goes on; the function still returns 0.
			if (!write_key(key, ""))
				VLOG_ERR("Failed to set key: %s.\n", key);
		}
		return 0;
	});
}

// Clears the peer's half and leaves this node's: on host0 that empties host1, ip1 and the mac1_
// keys. It stops at the first failure.
extern "C" int VEXOHACleanConfRemote(void)
{
	if (VEXOHASetConf(HA_CONF_IS_HYBRID, 0, "false") != 0) {
		VLOG_ERR("failed to clean is_hybrid.");
		return -1;
	}
	if (VEXOHASetConf(HA_CONF_REMOTE_HOST, 0, "") != 0) {
		VLOG_ERR("failed to clean remote host.");
		return -1;
	}
	if (VEXOHASetConf(HA_CONF_REMOTE_IP, 0, "") != 0) {
		VLOG_ERR("failed to clean remote ip.");
		return -1;
	}
	for (int n = 0; n < HA_CONF_IF_MAX; n++)
		if (VEXOHASetConf(HA_CONF_REMOTE_MAC, n, "") != 0) {
			VLOG_ERR("failed to clean remote mac.");
			return -1;
		}
	return 0;
}

// nodeType is a set of bits tested in this order, so with several set the first match wins, for
// example host0 over local. With none of them it logs and returns HA_CONF_NONE.
extern "C" int VEXOHANodeTypeToConfType(int nodeType)
{
	if (nodeType & HA_NODE_HOST0)
		return HA_CONF_HOST0;
	if (nodeType & HA_NODE_HOST1)
		return HA_CONF_HOST1;
	if (nodeType & HA_NODE_LOCAL)
		return HA_CONF_LOCAL_HOST;
	if (nodeType & HA_NODE_REMOTE)
		return HA_CONF_REMOTE_HOST;
	log_einval();
	return HA_CONF_NONE;
}

extern "C" int VEXOHAGenDrbdIP(void)
{
	if (VEXOHASetConf(HA_CONF_DRBD_IP0, 0, "169.254.1.1") != 0) {
		VLOG_ERR("Failed to set key ip0 " VERR_FMT, VERR_ARGS);
		return -1;
	}
	if (VEXOHASetConf(HA_CONF_DRBD_IP1, 0, "169.254.1.2") != 0) {
		VLOG_ERR("Failed to set key ip1 " VERR_FMT, VERR_ARGS);
		return -1;
	}
	if (VEXOHASetConf(HA_CONF_DRBD_NETMASK, 0, "255.255.255.252") != 0) {
		VLOG_ERR("Failed to set key netmask " VERR_FMT, VERR_ARGS);
		return -1;
	}
	return 0;
}

extern "C" int HAGetHeartbeatIF(char *buf, int size)
{
	if (buf == nullptr || size <= 0) {
		VLOG_ERR("Error parameter.");
		return -1;
	}
	if (VEXOHAGetConf(HA_CONF_DRBD_IF, 0, buf, size) != 0) {
		VLOG_ERR("Failed to get heartbeat interface.");
		return -1;
	}
	return 0;
}

extern "C" int HAGetHAHostname(char *buf, int size)
{
	if (VEXOHAGetConf(HA_CONF_HA_HOSTNAME, 0, buf, size) != 0) {
		VLOG_ERR("Failed to get host from conf.");
		return -1;
	}
	return 0;
}

// Nonzero local asks for this node's own name, zero for the peer's, as opposed to the shared name
// that HAGetHAHostname returns.
extern "C" int HAGetOriginalHostname(char *buf, int size, int local)
{
	if (VEXOHAGetConf(local ? HA_CONF_LOCAL_HOST : HA_CONF_REMOTE_HOST, 0, buf, size) != 0) {
		VLOG_ERR("Failed to get host from conf.");
		return -1;
	}
	return 0;
}

extern "C" int HASetHAHostname(const char *name)
{
	if (VEXOHASetConf(HA_CONF_HA_HOSTNAME, 0, name) != 0) {
		VLOG_ERR("Failed to set host to conf");
		return -1;
	}
	return 0;
}

extern "C" int VEXOHAGetConfByIF(int kind, const char *ifname, char *buf, int size)
{
	if (kind < 0 || kind > 3 || ifname == nullptr || buf == nullptr || size <= 0) {
		log_einval();
		return -1;
	}
	bool bond = false;
	int n = 0;
	if (!parse_if(ifname, bond, n)) {
		VLOG_ERR("Failed to get interface index");
		return -1;
	}
	// kind 0 is the name, 1 the address, 2 the netmask and 3 the enabled flag. "bond1" with kind 2
	// gives item 27 + 2 = 29, key "ha_bond_netmask1".
	return VEXOHAGetConf((bond ? HA_CONF_HA_BOND_IF : HA_CONF_HA_IF) + kind, n, buf, size);
}

extern "C" int HAGetIFConfInfo(const char *ifname, char *ip, int ipLen, char *mask, int maskLen, int *enabled)
{
	if (ifname == nullptr || ip == nullptr || mask == nullptr || enabled == nullptr || ipLen <= 0 || maskLen <= 0) {
		log_einval();
		return -1;
	}
	if (!HAIsRunning())
		return -1;
	int base = 0, n = 0;
	if (!if_items(ifname, base, n))
		return -1;
	// Cleared up front, so that after a failed read the outputs hold empty strings instead of the
	// caller's old data. enabled is set only once all three reads have succeeded.
	std::memset(ip, 0, static_cast<size_t>(ipLen));
	std::memset(mask, 0, static_cast<size_t>(maskLen));
	if (VEXOHAGetConf(base + 1, n, ip, ipLen) != 0) {
		VLOG_ERR("Failed to get ip from conf. [%s] %d.", ifname, n);
		return -1;
	}
	if (VEXOHAGetConf(base + 2, n, mask, maskLen) != 0) {
		VLOG_ERR("Failed to get netmask from conf. [%s] %d.", ifname, n);
		return -1;
	}
	// Eight bytes hold "true" and "false". Only the exact text "true" counts as enabled.
	char flag[8] = "";
	if (VEXOHAGetConf(base + 3, n, flag, sizeof flag) != 0) {
		VLOG_ERR("Failed to get if enabled from conf. [%s] %d.", ifname, n);
		return -1;
	}
	*enabled = std::strcmp(flag, "true") == 0 ? 1 : 0;
	return 0;
}

extern "C" int HASetIFConfInfo(const char *ifname, const char *ip, const char *mask, int enable)
{
	if (ifname == nullptr || ip == nullptr || mask == nullptr) {
		log_einval();
		return -1;
	}
	if (!HAIsRunning()) {
		VLOG_ERR("ha not runnign");
		return -1;
	}
	int base = 0, n = 0;
	if (!if_items(ifname, base, n))
		return -1;
	// A failed write is only logged; the remaining items and the restart still follow, and the
	// return value reflects the restart alone.
	auto set = [&](int item, const char *value) {
		if (VEXOHASetConf(item, n, value) != 0)
			VLOG_ERR("Failed to set config:%d. idx:%d.", item, n);
	};
	// Any value other than 1 disables the interface and touches just the flag, so its name,
	// address and netmask stay stored.
	if (enable == 1) {
		set(base, ifname);
		set(base + 1, ip);
		set(base + 2, mask);
	}
	set(base + 3, enable == 1 ? "true" : "false");
	if (HACrmRestartIP() != 0) {
		VLOG_ERR("Failed to restart ip.");
		return -1;
	}
	return 0;
}
