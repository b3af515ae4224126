// The tree of what a configuration backup holds, as JSON for the web interface: categories and
// services, and, when the tree is built on an opened backup, each service's summary lines.
//
//   category: {"type": "category", "text": label, "id": the children's ids joined with ","
//              (not on the root), "children": [...]}
//   service:  {"type": "service", "id": service key, "text": label, "children": [info...]}
//             ("children" only with a backup and a list function; null when it listed nothing)
//   info:     {"type": "info", "text": label, "value": int or text | "value_multi": label}
#pragma once

#include <json/value.h>

#include "vexobackup/confbkp.h"
#include "vexocore/szlist.h"

namespace VEXO::Backup {

// Appends the summary lines of one service to its node's "children" array.
class ServiceNode {
public:
	explicit ServiceNode(Json::Value *children);

	void appendJson(const Json::Value &info);
	// {"type": "info", "text": label} (a NULL label: an empty text).
	static Json::Value createInfo(const char *szLabel);
	// "value_multi" "common:enabled" when on is non-zero, else "common:disabled".
	void appendOnOff(const char *szLabel, int on);
	void appendInt(const char *szLabel, int value);
	void appendStr(const char *szLabel, const char *szText);
	void appendMultiLan(const char *szLabel, const char *szTextId);

private:
	Json::Value *children_;
};

// A service's summary: 0, or -1 when the service's settings cannot be read from the backup.
typedef int (*ServiceListFunc)(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);

// The summaries of the services (each runs its service's query on the backup).
int VEXOConfbkpCIFSList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
int VEXOConfbkpAFPList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
int VEXOConfbkpNFSList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
int VEXOConfbkpHomeServiceList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
int VEXOConfbkpPasswdStrengthList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
int VEXOConfbkpFTPList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
int VEXOConfbkpNetBkpList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
int VEXOConfbkpWebDAVList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
int VEXOConfbkpWebServiceList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
int VEXOConfbkpSNMPList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
// The directory services (the combined list always gives 0).
int VEXOConfbkpAdList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
int VEXOConfbkpLdapList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
int VEXOConfbkpAdLdapList(_tag_vexo_confbkp *pConfbkp, ServiceNode &node);
// Whether the backup holds a domain.
bool VEXOConfbkpIsEnableDomain(_tag_vexo_confbkp *pConfbkp);

class OptionTree {
public:
	// The tree on the opened backup pConfbkp (NULL: categories and services only).
	OptionTree(_tag_vexo_confbkp *pConfbkp, bool showShares);

	// out = the root's children.
	void RestoreTreeGet(Json::Value &out) const;
	// Pushes the key of every service, depth first in tree order, onto *ppKeys, and its label
	// onto *ppTexts when ppTexts is not NULL. 0 or -1.
	int BackupServiceList(VLIBSZLIST **ppKeys, VLIBSZLIST **ppTexts) const;
	// The walk behind it. 0 or -1.
	static int ServiceAdd(const Json::Value &node, VLIBSZLIST **ppKeys, VLIBSZLIST **ppTexts);

	static Json::Value NodeCategoryCreate(const char *szText);
	// A service node; with a backup and a list function, its summary lines.
	Json::Value NodeServiceCreate(const char *szKey, const char *szText, ServiceListFunc list) const;
	static void CategoryIdSetByChildren(Json::Value &category);

private:
	_tag_vexo_confbkp *confbkp_;
	Json::Value root_;
};

} // namespace VEXO::Backup
