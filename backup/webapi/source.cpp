// The folder tree from which the user picks backup sources: the shared folders at the top
// ("fm_root"), the sub-folders of a folder below them.
#include <memory>
#include <string>
#include <vector>

#include <json/value.h>

#include "error.h"
#include "handlers.h"
#include "param.h"
#include "vexobackup/appbkp.h"
#include "vexocore/diag.h"
#include "vexocore/error.h"
#include "vexocore/szlist.h"
#include "vexoos/fs.h"
#include "vexoos/share.h"
#include "vexoos/ui_text.hpp"
#include "vexoos/wfm.hpp"
#include "vexosdk/share.h"
#include "vexosdk/volume.h"

namespace {

// The answer is one level of a tree at a time, chosen by the request's "node". For the top, the
// system's shares are merged with those of the surveillance application, sorted, and filtered by
// file system before each becomes a node. For any other node, the path is resolved for the
// logged-in user and checked, and then its sub-folders are listed. A share that cannot be read is
// left out of the top level, while a folder that cannot be resolved or listed fails the request.
constexpr int kListSize = 1024;
constexpr unsigned kShareKinds = VEXO_SHARE_TYPE_INTERNAL | VEXO_SHARE_TYPE_ENC_LOCKED | VEXO_SHARE_TYPE_ENC_UNLOCKED;
constexpr int kPathSize = 4096;

struct ListFree {
	void operator()(VLIBSZLIST *l) const { VLIBCSzListFree(l); }
};
using List = std::unique_ptr<VLIBSZLIST, ListFree>;

struct ShareFree {
	void operator()(VEXOSHARE *s) const { VEXOShareFree(s); }
};

bool encrypted(const VEXOSHARE &share)
{
	// Either bit is enough. A share with only VEXO_SHARE_ENCRYPTED set gets encryptedShare true
	// but dataEncrypted false in share_node, which tests the lock bit alone.
	return (share.status & (VEXO_SHARE_LOCKED | VEXO_SHARE_ENCRYPTED)) != 0;
}

// Shares on a disc image or reached over the network are no backup source.
bool source_file_system(int kind)
{
	// GlusterFS is accepted before the other tests, so neither the range nor the remote test can
	// refuse it. The range below relies on the order of the VEXO_FSTYPE constants.
	if (kind == VEXO_FSTYPE_GLUSTERFS)
		return true;
	return kind >= VEXO_FSTYPE_EXT3 && kind <= VEXO_FSTYPE_ZFS && !VEXOFSIsImageFS(kind) && !VEXOFSIsRemoteFS(kind);
}

Json::Value share_node(const VEXOSHARE &share, bool onlyApp)
{
	Json::Value node;
	const std::string name = share.name;
	node["id"] = "/" + name;
	node["qtip"] = name;
	node["text"] = name;
	// A share known only through the application is shown but cannot be picked, unless it is
	// encrypted.
	node["disabled"] = onlyApp && !encrypted(share);
	node["encryptedShare"] = encrypted(share);
	node["dataEncrypted"] = (share.status & VEXO_SHARE_LOCKED) != 0;
	node["leaf"] = false;
	node["path"] = share.path;
	char volume[kPathSize] = "";
	if (VEXOShareVolPathGet(share.path, volume, sizeof volume) < 0) {
		VLOG_ERR("share volume path get failed " VERR_FMT, VERR_ARGS);
		// The share stays in the tree without a volume; the buffer is cleared in case the failed
		// call wrote part of a path.
		volume[0] = '\0';
	}
	node["volume"] = volume;
	node["display_vol_name"] = Volume::ToUIUsbSataVolumeStr(volume);
	node["checked"] = false;
	return node;
}

// The share level into out: the ordinary and encrypted shares and those the surveillance
// application adds, sorted without case. False when the lists cannot be made.
bool ShareRootNodesGet(Json::Value &out)
{
	List names(VLIBCSzListAlloc(kListSize));
	if (!names) {
		VLOG_ERR("VLIBCSzListAlloc() failed, vexoerr=" VERR_FMT, VERR_ARGS);
		return false;
	}
	List appShares(VLIBCSzListAlloc(kListSize));
	if (!appShares) {
		VLOG_ERR("out of memory!!");
		return false;
	}
	VLIBSZLIST *raw = names.release();
	const int enumerated = VEXOShareEnum(&raw, kShareKinds);
	names.reset(raw);
	if (enumerated < 0) {
		VLOG_ERR("share enum failed " VERR_FMT, VERR_ARGS);
		return false;
	}
	// Without the application appShares stays empty, so no share is later marked as coming only
	// from it.
	if (VEXOBkpIsAppExist(VEXO_APPBKP_SURVEILLANCE)) {
		raw = appShares.release();
		const int got = VEXOBackupAppShareGet(VEXO_APPBKP_SURVEILLANCE, &raw);
		appShares.reset(raw);
		if (got < 0) {
			VLOG_ERR("VEXOBackupAppShareGet() failed");
			return false;
		}
		// The index moves on only when an item is kept, because a removal shifts the next one into
		// its place: if "a" of [a, b] is already in names, "b" is then at 0 and i must still be 0.
		// What remains in appShares are the shares that the enumeration did not return, which the
		// last lookup below depends on.
		for (int i = 0; i < appShares->nItem;) {
			const std::string name = VLIBCSzListGet(appShares.get(), i);
			if (VLIBCSzListFind(names.get(), name.c_str()) >= 0) {
				VLIBCSzListRemove(appShares.get(), i);
				continue;
			}
			raw = names.release();
			// A failed push costs only this share, which is then missing from the tree.
			if (VLIBCSzListPush(&raw, name.c_str()) < 0)
				VLOG_ERR("VLIBCSzListPush() failed, vexoerr=" VERR_FMT, VERR_ARGS);
			names.reset(raw);
			++i;
		}
	}
	VLIBCSzListSortItems(names.get(), VLIBC_SZLIST_SORT_CASELESS);

	std::unique_ptr<VEXOSHARE, ShareFree> share;
	for (int i = 0; i < names->nItem; ++i) {
		const char *name = VLIBCSzListGet(names.get(), i);
		// The record of the previous round is handed in again and the pointer that comes back is
		// owned from then on, also when the call fails.
		VEXOSHARE *record = share.release();
		const int got = VEXOShareGet(name, &record);
		share.reset(record);
		if (got < 0 || !share) {
			VLOG_ERR("share get [%s] failed " VERR_FMT, name, VERR_ARGS);
			continue;
		}
		std::string folder = share->path;
		// For an encrypted share the file system is judged at the path of its encrypted store, not
		// at the share's own path.
		if (encrypted(*share)) {
			char store[kPathSize] = "";
			if (VLIBShareEncryptPathGet(share->path, store, sizeof store) < 0)
				continue;
			folder = store;
		}
		if (folder.empty() || !source_file_system(VEXOGetFSType(folder.c_str(), 0)))
			continue;
		out.append(share_node(*share, VLIBCSzListFind(appShares.get(), name) >= 0));
	}
	return true;
}

Json::Value folder_node(const std::string &node, const std::string &fullPath, const std::string &name)
{
	// Two paths are kept apart: with node "/photo", fullPath "/volume1/photo" and name "a", the id
	// is "/photo/a" and the path "/volume1/photo/a". Only the texts for display are HTML-encoded;
	// ids and paths keep the raw name so that they can be sent back and resolved.
	const std::string path = fullPath + "/" + name;
	Json::Value entry;
	entry["id"] = node + "/" + name;
	entry["qtip"] = WebUtils::EncodeHtml(name, false);
	entry["text"] = entry["qtip"];
	entry["path"] = path;
	entry["folderPath"] = node + "/" + name;
	entry["fullPath"] = path;
	entry["recycle"] = VEXOShareIsShareRecycle(path.c_str()) == 1;
	const int kind = VEXOGetFSType(path.c_str(), 0);
	entry["fileSystem"] = VEXOFSIsImageFS(kind) ? "image" : VEXOFSIsRemoteFS(kind) ? "remote" : "internal";
	entry["checked"] = false;
	return entry;
}

} // namespace

WEBAPI_DEFINE_HANDLER(SourceFolderList_v1, .required = {"node"}, .failure = WEBAPI_ERR_SYSTEM)
{
	const std::string node = ParamString(request, "node", "");
	Json::Value out(Json::arrayValue);
	if (node == "fm_root") {
		if (!ShareRootNodesGet(out)) {
			response->SetError(WEBAPI_ERR_SYSTEM, Json::Value());
			return;
		}
		response->SetSuccess(out);
		return;
	}
	std::string fullPath;
	// The check works on the path that the first call fills in, so the order matters, and both
	// must succeed before the folder is read.
	if (WfmFullPathGet(node, fullPath, request->GetLoginUserName()) < 0 || WfmCheckPath(fullPath) != 0) {
		response->SetError(WEBAPI_ERR_SYSTEM, Json::Value());
		return;
	}
	std::vector<std::string> names;
	// Reaching the listing limit is no failure: the names gathered are answered as they are.
	if (WfmLibEnumSubDir(fullPath, names) < 0 && WfmLibGetErr() != WFM_ERR_LIMIT) {
		response->SetError(WEBAPI_ERR_SYSTEM, Json::Value());
		return;
	}
	for (const std::string &name : names)
		out.append(folder_node(node, fullPath, name));
	response->SetSuccess(out);
}
