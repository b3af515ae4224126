// The option tree of a configuration backup, laid out from the services' records: each group
// of the tree holds its services in the order of the routine table.
#include "vexobackup/restore_option.hpp"

#include <string>

#include "service_record.hpp"
#include "util/util.hpp"
#include "vexobackup/confbkp_domain.h"
#include "vexo/guard.hpp"
#include "vexocore/info.h"

namespace VEXO::Backup {

namespace {

using vexo::confbkp::ConfbkpService;
using vexo::confbkp::TreeGroup;

// A std::string must not be built from a null pointer, so a missing text becomes an empty one.
std::string text_of(const char *s)
{
	return s ? s : "";
}

} // namespace

// The array is borrowed and must outlive the node; with a null pointer the appended lines are
// dropped.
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

// Stores a text id under "value_multi" instead of finished text under "value". appendOnOff goes
// through here, with any nonzero state shown as enabled.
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

// Without a context or a summary function the node gets no "children" member at all.
Json::Value OptionTree::NodeServiceCreate(const char *szKey, const char *szText, ServiceListFunc list) const
{
	Json::Value node(Json::objectValue);
	node["type"] = "service";
	node["id"] = text_of(szKey);
	node["text"] = text_of(szText);
	if (confbkp_ && list) {
		Json::Value children(Json::arrayValue);
		ServiceNode lines(&children);
		// A failed summary is only logged: the service stays in the tree with the lines it had
		// added by then.
		if (list(confbkp_, lines) != 0)
			CONFBKP_ERR("the summary of [%s] failed", text_of(szKey).c_str());
		// A summary without lines becomes null, not an empty array.
		node["children"] = children.empty() ? Json::Value() : children;
	}
	return node;
}

// Children "ftp" and "webdav" give the id "ftp,webdav", and no children give an empty id. It has
// to run after the last child is appended.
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
		// This reference points into root_, so root_ must not be assigned again while it is in
		// use.
		Json::Value &top = root_["children"];
		const vexo::confbkp::Services all = vexo::confbkp::services();
		auto category = [&](const char *text, TreeGroup group) {
			Json::Value node = NodeCategoryCreate(text);
			// A share service also needs showShares. A group left without services is still
			// appended, with an empty id.
			for (const ConfbkpService *s : all)
				if (s->tree == group && (!s->shareImport || showShares) && vexo::confbkp::service_supported(*s))
					node["children"].append(NodeServiceCreate(s->key, s->text, s->list));
			CategoryIdSetByChildren(node);
			top.append(node);
		};

		category(showShares ? "confbackup:confbkp_user_group_share" : "confbackup:confbkp_user_group",
			 TreeGroup::Accounts);
		// The directory service the platform supports; the workgroup alone, which needs no
		// support, only where the backup holds no domain.
		if (const ConfbkpService *d = vexo::confbkp::directory_service(all))
			if (d->support[0] || !confbkp_ || !VEXOConfbkpIsEnableDomain(confbkp_))
				top.append(NodeServiceCreate(d->key, d->text, d->list));
		category("confbackup:confbkp_data_service", TreeGroup::Data);
		category("confbackup:confbkp_other", TreeGroup::Other);
	});
}

// Gives a copy of the top-level nodes, without the root that holds them.
void OptionTree::RestoreTreeGet(Json::Value &out) const
{
	vexo::guard_void([&] { out = root_["children"]; });
}

// Walks depth first, so the keys come out in tree order, whether a service hangs from a category
// or directly from the root as the directory service does. Key and text are pushed in turn, so one
// index serves both lists. After -1 the lists may be partly filled, with one key more than texts.
int OptionTree::ServiceAdd(const Json::Value &node, VLIBSZLIST **ppKeys, VLIBSZLIST **ppTexts)
{
	if (!node.isObject() || !node.isMember("children"))
		return 0;
	for (const Json::Value &child : node["children"]) {
		// A service is not entered: its children are summary lines, not services.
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
	// The caller allocates the lists. Texts may be left out with a null ppTexts, but a pointer to
	// a null list is refused.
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
