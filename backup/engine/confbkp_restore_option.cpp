// The option tree of a configuration backup. Each service's list function is named in the
// tree's table when it lands with its service; until then the service shows no summary.
#include "vexobackup/restore_option.hpp"

#include <string>

#include "util/util.hpp"
#include "vexobackup/confbkp_domain.h"
#include "vexo/guard.hpp"
#include "vexocore/info.h"

namespace VEXO::Backup {

namespace {

struct Leaf {
	const char *key;
	const char *text;
	ServiceListFunc list;
};

std::string text_of(const char *s)
{
	return s ? s : "";
}

} // namespace

ServiceNode::ServiceNode(Json::Value *children) : children_(children) {}

void ServiceNode::appendJson(const Json::Value &info)
{
	vexo::guard_void([&] {
		if (children_)
			children_->append(info);
	});
}

Json::Value ServiceNode::createInfo(const char *szLabel)
{
	Json::Value info(Json::objectValue);
	info["type"] = "info";
	info["text"] = text_of(szLabel);
	return info;
}

void ServiceNode::appendOnOff(const char *szLabel, int on)
{
	appendMultiLan(szLabel, on ? "common:enabled" : "common:disabled");
}

void ServiceNode::appendInt(const char *szLabel, int value)
{
	vexo::guard_void([&] {
		Json::Value info = createInfo(szLabel);
		info["value"] = value;
		appendJson(info);
	});
}

void ServiceNode::appendStr(const char *szLabel, const char *szText)
{
	vexo::guard_void([&] {
		Json::Value info = createInfo(szLabel);
		info["value"] = text_of(szText);
		appendJson(info);
	});
}

void ServiceNode::appendMultiLan(const char *szLabel, const char *szTextId)
{
	vexo::guard_void([&] {
		Json::Value info = createInfo(szLabel);
		info["value_multi"] = text_of(szTextId);
		appendJson(info);
	});
}

Json::Value OptionTree::NodeCategoryCreate(const char *szText)
{
	Json::Value node(Json::objectValue);
	node["type"] = "category";
	node["text"] = text_of(szText);
	node["children"] = Json::Value(Json::arrayValue);
	return node;
}

Json::Value OptionTree::NodeServiceCreate(const char *szKey, const char *szText, ServiceListFunc list) const
{
	Json::Value node(Json::objectValue);
	node["type"] = "service";
	node["id"] = text_of(szKey);
	node["text"] = text_of(szText);
	if (confbkp_ && list) {
		Json::Value children(Json::arrayValue);
		ServiceNode lines(&children);
		if (list(confbkp_, lines) != 0)
			confbkp_message(1, "%s:%d the summary of [%s] failed", VEXO_SRC_FILE, __LINE__, text_of(szKey).c_str());
		node["children"] = children.empty() ? Json::Value() : children;
	}
	return node;
}

void OptionTree::CategoryIdSetByChildren(Json::Value &category)
{
	std::string ids;
	for (const Json::Value &child : category["children"]) {
		if (!ids.empty())
			ids += ",";
		ids += child["id"].asString();
	}
	category["id"] = ids;
}

OptionTree::OptionTree(_tag_vexo_confbkp *pConfbkp, bool showShares) : confbkp_(pConfbkp)
{
	vexo::guard_void([&] {
		root_ = NodeCategoryCreate("confbackup:confbkp_all");
		Json::Value &top = root_["children"];
		auto category = [&](const char *text, std::initializer_list<Leaf> leaves) {
			Json::Value node = NodeCategoryCreate(text);
			for (const Leaf &leaf : leaves)
				if (leaf.key)
					node["children"].append(NodeServiceCreate(leaf.key, leaf.text, leaf.list));
			CategoryIdSetByChildren(node);
			top.append(node);
		};
		const Leaf kNone{nullptr, nullptr, nullptr};

		category(showShares ? "confbackup:confbkp_user_group_share" : "confbackup:confbkp_user_group",
			 {{"user", "controlpanel:leaf_user", nullptr},
			  {"group", "controlpanel:leaf_group", nullptr},
			  showShares ? Leaf{"share", "tree:leaf_sharefolder", nullptr} : kNone});

		if (VLIBCSupportGet("supportdomain") && VLIBCSupportGet("supportldap"))
			top.append(NodeServiceCreate("workgroup_domain_ldap", "confbackup:confbkp_domain_ldap",
						     VEXOConfbkpAdLdapList));
		else if (!confbkp_ || !VEXOConfbkpIsEnableDomain(confbkp_))
			top.append(NodeServiceCreate("workgroup", "network:wnds_group", VEXOConfbkpAdList));

		category("confbackup:confbkp_data_service",
			 {{"cifs", "network:wnds_file_service", VEXOConfbkpCIFSList},
			  {"afp", "network:apple_subject", VEXOConfbkpAFPList},
			  {"nfs", "tree:leaf_nfs", VEXOConfbkpNFSList},
			  {"ftp", "tree:leaf_ftp", VEXOConfbkpFTPList},
			  VLIBCSupportGet("netbkp") ? Leaf{"netbkp", "tree:leaf_netbkpservice", VEXOConfbkpNetBkpList} : kNone,
			  {"webdav", "tree:leaf_webdav", VEXOConfbkpWebDAVList},
			  {"webservice", "controlpanel:leaf_service", VEXOConfbkpWebServiceList},
			  {"snmp", "tree:leaf_snmp", VEXOConfbkpSNMPList}});

		category("confbackup:confbkp_other",
			 {{"homeservice", "confbackup:confbkp_home_service", VEXOConfbkpHomeServiceList},
			  {"passwdstrength", "passwd:passwd_strength_title", VEXOConfbkpPasswdStrengthList},
			  {"scheduler", "confbackup:confbkp_task_scheduler", nullptr},
			  {"diskreport", "confbackup:confbkp_disk_report", nullptr}});
	});
}

void OptionTree::RestoreTreeGet(Json::Value &out) const
{
	vexo::guard_void([&] { out = root_["children"]; });
}

int OptionTree::ServiceAdd(const Json::Value &node, VLIBSZLIST **ppKeys, VLIBSZLIST **ppTexts)
{
	if (!node.isObject() || !node.isMember("children"))
		return 0;
	for (const Json::Value &child : node["children"]) {
		if (child["type"].asString() != "service") {
			if (ServiceAdd(child, ppKeys, ppTexts) != 0)
				return -1;
			continue;
		}
		if (VLIBCSzListPush(ppKeys, child["id"].asString().c_str()) < 0)
			return -1;
		if (ppTexts && VLIBCSzListPush(ppTexts, child["text"].asString().c_str()) < 0)
			return -1;
	}
	return 0;
}

int OptionTree::BackupServiceList(VLIBSZLIST **ppKeys, VLIBSZLIST **ppTexts) const
{
	if (!ppKeys || !*ppKeys || (ppTexts && !*ppTexts)) {
		VERR(VLIBC_ERR_BAD_PARAM);
		return -1;
	}
	return vexo::guard(-1, [&] {
		if (ServiceAdd(root_, ppKeys, ppTexts) != 0) {
			CONFBKP_ERR("ServiceAdd() failed");
			return -1;
		}
		return 0;
	});
}

} // namespace VEXO::Backup
